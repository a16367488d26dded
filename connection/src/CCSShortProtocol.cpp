#include <Linkhouse/CCSShortProtocol.h>

#include <Bedrock/OMWarn.h>
#include <Common/IMessageDispatch.h>
#include <Crossway/QVInter_Proto.h>
#include <platform/kernel.h>

#include <algorithm>

#include "LinkLog.h"

using qv_common::IMessageDispatch;

CCSShortProtocol::CCSShortProtocol() : m_ownerThread(std::this_thread::get_id()) {
    SetName("CCSShort");
    m_eConnectType = CS_CONN_SHORT;
    m_excludedCmds = {6901, 6515};
    // Far in the past: the first command connects at once.
    m_dwLastConnectTick = ::GetTickCount() - 0x7FFFFFFFu;
    IMessageDispatch::SetTimer(kCheckTimerId, 10000, [this](unsigned id) { OnCheckConnect(id); },
                               this);
}

CCSShortProtocol::~CCSShortProtocol() {
    IMessageDispatch::KillTimer(kCheckTimerId, this);
    IMessageDispatch::UnBind(this);
    unbind(this);
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_vecSendPack.clear();
    m_mapSendPack.clear();
}

std::size_t CCSShortProtocol::WaitingCount() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_vecSendPack.size();
}

std::uint32_t CCSShortProtocol::SendCmd(std::uint16_t cmd, const void* body, std::uint32_t length,
                                        CSCmdCallBack callback, const void* owner) {
    m_dwLastSendTick = ::GetTickCount();
    if (OnOwnerThread() && IsLogin())
        return Send(cmd, body, length, nullptr, 0, owner, std::move(callback));
    auto pack = std::make_shared<tagSendPack>();
    if (body && length) {
        const auto* p = static_cast<const char*>(body);
        pack->body.assign(p, p + length);
    }
    pack->cmd = cmd;
    pack->created = ::GetTickCount();
    pack->serial = ++m_uSerial;
    pack->owner = owner;
    pack->callback = std::move(callback);
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_vecSendPack.push_back(pack);
    }
    if (OnOwnerThread()) {
        ConnectIfIdle(2000);
    } else {
        // The socket belongs to its thread: the send or the connect runs there.
        IMessageDispatch::Asyn(
            [this](qv_common::MsgBodyPtr) {
                if (IsLogin())
                    Flush();
                else
                    ConnectIfIdle(2000);
            },
            this);
    }
    return pack->serial;
}

void CCSShortProtocol::ConnectIfIdle(std::uint32_t minGapMs) {
    const std::uint32_t now = ::GetTickCount();
    if (IsConnect() || now - m_dwLastConnectTick <= minGapMs) return;
    m_dwLastConnectTick = now;
    Connect(0, 1);
}

void CCSShortProtocol::Clear(std::uint16_t cmd) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_vecSendPack.erase(std::remove_if(m_vecSendPack.begin(), m_vecSendPack.end(),
                                       [&](const PackPtr& p) { return cmd == 0 || p->cmd == cmd; }),
                        m_vecSendPack.end());
}

void CCSShortProtocol::unbind(const void* owner) {
    CBaseSenderProtocol::unbind(owner);
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_vecSendPack.erase(std::remove_if(m_vecSendPack.begin(), m_vecSendPack.end(),
                                       [&](const PackPtr& p) { return p->owner == owner; }),
                        m_vecSendPack.end());
    // Sent ones too: their owner may be gone by the time the reply comes.
    for (auto it = m_mapSendPack.begin(); it != m_mapSendPack.end();)
        it = it->second->owner == owner ? m_mapSendPack.erase(it) : std::next(it);
}

void CCSShortProtocol::OnConnect(int error, CVLWinTCPSocket* socket) {
    CBaseSenderProtocol::OnConnect(error, socket);
    m_eLoginState = 0;
    if (error) return;
    m_eLoginState = 1;
    Flush();
}

void CCSShortProtocol::Flush() {
    std::vector<PackPtr> packs;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        packs.swap(m_vecSendPack);
    }
    for (const PackPtr& p : packs) {
        p->session = Send(p->cmd, p->body.data(), std::uint32_t(p->body.size()), nullptr, 0,
                          nullptr, nullptr);
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (p->session) {
            m_mapSendPack[p->session] = p;
        } else {
            LINKLOG(3, "NETWORK") << "CCSShort flush failed cmd = " << unsigned(p->cmd);
            m_vecSendPack.push_back(p);
        }
    }
}

void CCSShortProtocol::OnRecvPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                                     const char* body, std::uint32_t length, const char* header,
                                     CVLWinTCPSocket* socket) {
    CBaseSenderProtocol::OnRecvPackCmd(session, cmd, error, body, length, header, socket);
    if (IQVInter_TCPProto::OnRecvReply(cmd, 5, session, QV_ProtoRet_SvrReply, body, int(length), 0))
        return;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = m_mapSendPack.find(session);
    if (it == m_mapSendPack.end()) return;
    PackPtr p = it->second;
    m_mapSendPack.erase(it);
    if (!p->callback) return;
    CallBackExtraParameter extra;
    extra.m_eError = error;
    extra.m_nPackType = 1;
    p->callback(p->serial, cmd, error, body, length, &extra);
    p->callback = nullptr;
}

void CCSShortProtocol::OnPushPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                                     const char* body, std::uint32_t length, const char* header,
                                     CVLWinTCPSocket* socket) {
    IQVInter_TCPProto::OnRecvPush(cmd, 5, body, int(length));
    CBaseSenderProtocol::OnPushPackCmd(session, cmd, error, body, length, header, socket);
    LINKLOG(3, "NETWORK") << "CCSShort unexpected push cmd = " << unsigned(cmd);
}

void CCSShortProtocol::OnClose(int error, CVLWinTCPSocket* socket) {
    CBaseSenderProtocol::OnClose(error, socket);
    IQVInter_TCPProto::OnClose(5);
}

void CCSShortProtocol::OnCheckConnect(unsigned) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const std::uint32_t now = ::GetTickCount();
    if (m_vecSendPack.empty() && IsConnect()) {
        if (now - m_dwLastSendTick > 20000 && now - m_dwLastConnectTick > 10000) Disconnect(0);
    } else if (!m_vecSendPack.empty() && !IsConnect()) {
        if (now - m_dwLastConnectTick > 10000) {
            m_dwLastConnectTick = now;
            Connect(0, 1);
        } else {
            LINKLOG(2, "NETWORK") << "OnCheckConnect PacksCount = " << unsigned(m_vecSendPack.size());
        }
    }
}
