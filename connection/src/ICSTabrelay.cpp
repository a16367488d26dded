#include <Linkhouse/ICSTabrelay.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Linkhouse/ILinkhouse.h>

#include <Bedrock/OMWarn.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Event.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <Tabrelay/ITabIPCMsgWrapper.h>

#include <map>

#include "LinkLog.h"
#include "vlqv_msg.pb.h"

namespace {

constexpr unsigned kServerTimeTick = 3038;

class CCSTabrelay : public EventideReceiver {
public:
    ~CCSTabrelay() override {
        ITabIPCMsgDispatch::UnBind(this);
        IMgr_Event::RemoveHandler(kServerTimeTick, this);
    }

    void Bind() {
        for (unsigned id : {1u, 2u, 18u, 19u, 20u, 22u, 23u}) {
            ITabIPCMsgDispatch::Bind(
                id, [this](unsigned msgId, TabMsgBody body, TabMsgBody*) { return Handle(msgId, body); },
                this);
        }
        if (ITabIPCMgr::IsMain()) IMgr_Event::AddHandler(kServerTimeTick, this);
    }

    bool Handle(unsigned msgId, const TabMsgBody& b) {
        if (!b) return true;
        const int type = int(std::int64_t(b->p1()));
        switch (msgId) {
        case 1: OnT2MLogin(std::uint32_t(b->wparam())); break;
        case 2: {
            const auto cmd = std::uint16_t(b->p2());
            const auto tabSession = std::uint32_t(b->p3());
            const std::string& body = b->exdata();
            const std::string& route = b->exparam();
            std::uint32_t session = 0;
            auto send = [&](auto facade) {
                session = facade(cmd, body.data(), std::uint32_t(body.size()), route.data(),
                                 std::uint32_t(route.size()));
            };
            switch (type) {
            case 1: send(&ICS_LoginProtocolInterface::SendData); break;
            case 2: send(&ICS_TradeProtocolInterface::SendData); break;
            case 3: send(&ICS_DataProtocolInterface::SendData); break;
            case 4: send(&ICS_QuoteProtocolInterface::SendData); break;
            default: break;
            }
            m_sessions[{type, session}] = {std::uint32_t(b->wparam()), tabSession};
            break;
        }
        case 18: {
            const bool login = b->p2() != 0;
            LINKLOG(3, "TABIPC") << "CCSTabrelay::OnTabIPC_M2TLoginInfo nConnectType = " << type
                                 << " bIsLogin = " << login;
            m_login[type] = login;
            ForType(type, [&](auto facade) { facade->OnM2TIPCLoginData(b->exdata()); });
            break;
        }
        case 19:
            m_login[type] = false;
            ForType(type, [&](auto facade) { facade->OnM2TConnClose(int(std::int64_t(b->p2()))); });
            break;
        case 20: {
            const std::string& body = b->exdata();
            ForType(type, [&](auto facade) {
                facade->OnCmdCallback(std::uint32_t(b->p2()), std::uint16_t(b->p3()), int(b->p4()),
                                      int(std::int64_t(b->p5())), body.empty() ? nullptr : body.data(),
                                      std::uint32_t(body.size()));
            });
            break;
        }
        case 22:
            if (b->p1()) ICS_LoginProtocolInterface::SetServerTime(b->p1());
            break;
        case 23:
            if (b->p1())
                ILinkhouse::SetAutoServerAddr();
            else
                ILinkhouse::SetFixedServerAddr(b->exdata().c_str(), nullptr);
            break;
        default:
            break;
        }
        return true;
    }

    bool TakeSession(int type, std::uint32_t session, std::uint32_t* pid, std::uint32_t* tabSession) {
        auto it = m_sessions.find({type, session});
        if (it == m_sessions.end()) return false;
        *pid = it->second.first;
        *tabSession = it->second.second;
        m_sessions.erase(it);
        return true;
    }

    bool IsLogin(int type) const {
        auto it = m_login.find(type);
        return it != m_login.end() && it->second;
    }

    void EventideProc(unsigned eventId, unsigned, const OMLParam*) override {
        if (eventId != kServerTimeTick || !m_timePending) return;
        // Repeated once a little later: a tab that just logged in may have
        // missed the first.
        static unsigned ticks = 0;
        if (++ticks % 10 == 0) {
            ITabIPCMsgWrapper::M2TSetServerTime(IData_ServerInfo::GetServerTime());
            m_timePending = false;
        }
    }

private:
    // The facade of a connection type, when it is made: its statics reach
    // the connection (a facade without one is a failed check there).
    template <class Fn>
    static void ForType(int type, Fn&& fn) {
        switch (type) {
        case 1:
            if (auto* f = ICS_LoginProtocolInterface::GetInstanceIfMade()) fn(f);
            break;
        case 2:
            if (auto* f = ICS_TradeProtocolInterface::GetInstanceIfMade()) fn(f);
            break;
        case 3:
            if (auto* f = ICS_DataProtocolInterface::GetInstanceIfMade()) fn(f);
            break;
        case 4:
            if (auto* f = ICS_QuoteProtocolInterface::GetInstanceIfMade()) fn(f);
            break;
        default:
            break;
        }
    }

    void OnT2MLogin(std::uint32_t tabPid) {
        for (int type = 1; type <= 4; ++type)
            ForType(type, [&](auto facade) { facade->M2TIPCLoginData(tabPid); });
        LINKLOG(3, "TABIPC") << "CCSTabrelay::OnTabIPC_T2MLogin uSrcProcessId = " << tabPid;
        ITabIPCMsgWrapper::M2TSetServerTime(IData_ServerInfo::GetServerTime());
        m_timePending = true;
    }

    std::map<std::pair<int, std::uint32_t>, std::pair<std::uint32_t, std::uint32_t>> m_sessions;
    std::map<int, bool> m_login;
    bool m_timePending = false;
};

CCSTabrelay* g_relay = nullptr;

}  // namespace

void ICSTabrelay::Init() {
    CreateInstance();
    g_relay->Bind();
}

void ICSTabrelay::CreateInstance() {
    if (!g_relay) g_relay = new CCSTabrelay;
}

void ICSTabrelay::Uninit() {
    delete g_relay;
    g_relay = nullptr;
}

bool ICSTabrelay::Exists() { return g_relay != nullptr; }

bool ICSTabrelay::GetTabIPCSession(int connectType, std::uint32_t session, std::uint32_t* tabProcessId,
                                   std::uint32_t* tabSession) {
    std::uint32_t pid = 0, ts = 0;
    const bool found = g_relay && g_relay->TakeSession(connectType, session, &pid, &ts);
    if (tabProcessId) *tabProcessId = pid;
    if (tabSession) *tabSession = ts;
    return found;
}

bool ICSTabrelay::IsLogin(int connectType) { return g_relay && g_relay->IsLogin(connectType); }

bool ICSTabrelay::Handle(unsigned msgId, const std::shared_ptr<vlqv_msg::msg_body>& body) {
    return g_relay && g_relay->Handle(msgId, body);
}
