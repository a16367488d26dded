#include <Conductor/ICC_SvrNotify.h>

#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_HttpConfig.h>
#include <Ledgerbank/IData_Message.h>
#include <Ledgerbank/IData_PersonalInfo.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_TradeAccList.h>
#include <Ledgerbank/IData_User.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Logbook/Logbook.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <platform/facade.h>

#include "ConductorPush.pb.h"

#include <cstring>
#include <map>
#include <memory>

namespace {

constexpr unsigned kHeaderSize = 6;

void Raise(unsigned eventId, unsigned value, std::int64_t first = 0, std::int64_t second = 0) {
    OMLParam param;
    param.P1 = first;
    param.P2 = second;
    IMgr_Event::NotifyEvent(eventId, value, param, true);
}

class CC_SvrNotify {
public:
    struct ReqNotifyCallBackCache {
        int nCmd = 0;
        std::u16string key;
        SvrNotifyHandler handler;
        const void* owner = nullptr;
    };

    CC_SvrNotify() {
        auto cb = [this](std::uint32_t, std::uint16_t, qv_cs_error error, const char* body,
                         std::uint32_t length, CallBackExtraParameter*) {
            if (error == qv_cs_err_ok && body && length) OnNotify(body, int(length));
        };
        ICS_LoginProtocolInterface::BindCmd(1005, cb, this);
        ICS_TradeProtocolInterface::BindCmd(2005, cb, this);
        ICS_DataProtocolInterface::BindCmd(4005, cb, this);
    }
    virtual ~CC_SvrNotify() {
        ICS_LoginProtocolInterface::Unbind(this);
        ICS_TradeProtocolInterface::Unbind(this);
        ICS_DataProtocolInterface::Unbind(this);
    }

    void OnNotify(const char* data, int length);

    bool Bind(int cmd, const char16_t* key, SvrNotifyHandler handler, const void* owner) {
        auto entry = std::make_shared<ReqNotifyCallBackCache>();
        entry->nCmd = cmd;
        entry->key = key;
        entry->handler = std::move(handler);
        entry->owner = owner;
        m_mapHandlers.emplace(entry->key, std::move(entry));  // first binding wins
        return true;
    }

    void Unbind(const void* owner) {
        for (auto it = m_mapHandlers.begin(); it != m_mapHandlers.end();) {
            if (it->second->owner == owner) {
                it->second->handler = nullptr;
                it = m_mapHandlers.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // True when the notice's kind is known, may run here and was read as
    // its kind requires.
    bool Decode(std::uint8_t main, std::uint8_t sub, OMBinDeSrz& reader);

    OMCriticalSection m_lock;
    std::map<std::u16string, std::shared_ptr<ReqNotifyCallBackCache>> m_mapHandlers;
};

bool CC_SvrNotify::Decode(std::uint8_t main, std::uint8_t sub, OMBinDeSrz& reader) {
    const bool isMain = ITabIPCMgr::IsMain();
    const auto done = [&reader] { return reader.IsDeSrzFinished(); };
    if (main == 4 && sub == 0) return true;
    if (main == 1) {
        if (sub == 0) {
            std::uint16_t count = 0;
            reader >> count;
            for (unsigned i = 0; i < count && reader.IsOK(); ++i) {
                std::uint16_t type = 0, unread = 0;
                reader >> type >> unread;
                if (reader.IsOK()) IData_Message::SetUnReadMsgCount(MessageType(type), unread);
            }
            if (!done()) return false;
            Raise(3065, 0);
            return true;
        }
        if (sub == 1) {
            if (!isMain) return false;
            auto message = std::make_unique<Dts_Message>();
            std::memset(message.get(), 0, sizeof(Dts_Message));
            std::uint8_t type = 0;
            reader >> type >> message->number >> message->value;
            message->type = type;
            reader >> OMDeSrzStr_A(message->title, sizeof message->title, 1);
            reader >> OMDeSrzStr_A(message->content, sizeof message->content, 2);
            OM::UTF8ToUnicode(message->title, message->titleW, 256);
            if (reader.IsOK()) IData_Message::AddMessage(*message);
            if (!done()) return false;
            Raise(3066, 0, message->type, message->number);
            return true;
        }
        return false;
    }
    if (main != 0) return false;

    std::uint8_t byte = 0;
    std::uint64_t accId = 0;
    switch (sub) {
    case 0:
    case 4:
    case 11:
        if (!isMain || !done()) return false;
        Raise(sub == 0 ? 3045 : sub == 4 ? 3049 : 3056, 0);
        return true;
    case 1:
        if (!isMain) return false;
        reader >> byte;
        if (!done()) return false;
        Raise(3046, byte);
        return true;
    case 2:
        reader >> byte;
        if (!reader.IsOK()) return false;
        IData_ServerInfo::SetMarketState_HKS(byte);
        if (!done()) return false;
        Raise(3047, byte);
        return true;
    case 3:
        if (!isMain) return false;
        reader >> accId;
        if (!done()) return false;
        Raise(3048, 0, std::int64_t(accId));
        return true;
    case 5: {
        std::uint8_t flag = 0, unused = 0;
        reader >> accId >> flag >> unused;
        if (!reader.IsOK()) return false;
        IData_TradeAccList::SetTradePassBeenSet(accId, true);
        if (!done()) return false;
        if (flag == 0 && !IData_User::Login_IsTradeLocked(accId)) Raise(3050, 0, std::int64_t(accId));
        return true;
    }
    case 6:
        reader >> accId >> byte;
        if (!reader.IsOK()) return false;
        IData_TradeAccList::SetAccState(accId, byte);
        if (!done()) return false;
        Raise(3051, byte, std::int64_t(accId));
        return true;
    case 7:
        reader >> byte;
        if (!done()) return false;
        Raise(3052, byte);
        return true;
    case 9: {
        if (!isMain) return false;
        char text[512] = {};
        reader >> accId >> OMDeSrzStr_A(text, sizeof text, 2);
        if (!reader.IsOK()) return false;
        IData_ServerInfo::SetHuiShouXinDaiDesc(text);
        if (!done()) return false;
        Raise(3054, 0, std::int64_t(accId));
        return true;
    }
    case 10: {
        char text[512] = {};
        reader >> OMDeSrzStr_A(text, sizeof text, 2);
        if (!reader.IsOK()) return false;
        IData_ServerInfo::SetCNQuoteCardInOtherCountryDesc(text);
        if (!done()) return false;
        Raise(3055, 0);
        return true;
    }
    case 12:
        reader >> byte;
        if (!done()) return false;
        Raise(3057, 0, byte);
        return true;
    case 13:
        reader >> byte;
        if (!done()) return false;
        IData_HttpConfig::SetNeedTipTradePwdUpdate(byte == 1);
        return true;
    case 17:
        reader >> byte;
        if (!done()) return false;
        if (byte == 1) Raise(3091, 0);
        return true;
    case 30:
        reader >> accId;
        Raise(3058, 0, reader.IsOK() ? std::int64_t(accId) : 0);
        return done();
    default:
        OM_WARN();
        return false;
    }
}

void CC_SvrNotify::OnNotify(const char* data, int length) {
    if (!data || length <= 0) {
        OM_WARN();
        return;
    }
    bool handled = false;
    {
        OMCriticalSectionAutoEL guard(&m_lock);
        OMBinDeSrz reader(data, unsigned(length), true);
        std::uint8_t main = 0, sub = 0;
        std::uint32_t contentLength = 0;
        reader >> main >> sub >> contentLength;
        const std::uint32_t bodyContent = unsigned(length) - kHeaderSize;
        // A content length beyond the body would hand the handler bytes that
        // are not there: such a notice is unreadable.
        if (reader.IsOK() && contentLength <= bodyContent) {
            if (main == 0 && sub == 14) {
                push::TokenEnableStatusChangedPush msg;
                if (msg.ParseFromArray(data + kHeaderSize, int(contentLength))) {
                    handled = true;
                    if (msg.has_token_bind() && msg.has_token_enable()) {
                        IData_PersonalInfo::SetTokenStateInfo(msg.token_bind() != 0,
                                                              msg.token_enable() != 0);
                        Raise(3070, 0);
                    }
                }
            } else {
                handled = Decode(main, sub, reader);
            }
            char16_t key[16] = {};
            const std::string narrow = std::to_string(main) + ":" + std::to_string(sub);
            for (size_t i = 0; i < narrow.size(); ++i) key[i] = char16_t(narrow[i]);
            SvrNotifyHandler handler;
            if (const auto found = m_mapHandlers.find(key); found != m_mapHandlers.end())
                handler = found->second->handler;
            if (handler) {
                CallBackNotifyParameter param;
                param.pNotify = data;
                param.nNotifyLen = std::uint32_t(length);
                handler(0, std::u16string(key), qv_cs_err_ok, data + kHeaderSize, contentLength, &param);
            }
        }
        if (Logbook::IsLevelEnable(3))
            Logbook(3, "MAIN", "CC_SvrNotify", "CC_SvrNotify::OnNotify", __LINE__)
                << "On_SvrNotify MainType=" << int(main) << " SubType=" << int(sub);
    }
    if (!handled) OM_WARN();
}

plat::FacadeSlot<CC_SvrNotify> ms_pImpl;

}  // namespace

void ICC_SvrNotify::Init() {
    ms_pImpl.Create([] { return new CC_SvrNotify; });
}

void ICC_SvrNotify::UnInit() { ms_pImpl.Destroy(); }

void ICC_SvrNotify::OnNotify(const char* data, int length) {
    Init();
    const auto hold = ms_pImpl.Get();
    if (!hold) {
        OM_WARN();
        return;
    }
    hold->OnNotify(data, length);
}

bool ICC_SvrNotify::BindNotifyCmd(int cmd, const char16_t* key, SvrNotifyHandler handler,
                                  const void* owner) {
    const auto hold = ms_pImpl.Get();
    if (!hold || !key) {
        OM_WARN();
        return false;
    }
    return hold->Bind(cmd, key, std::move(handler), owner);
}

void ICC_SvrNotify::Unbind(const void* owner) {
    const auto hold = ms_pImpl.Get();
    if (!hold || !owner) {
        OM_WARN();
        return;
    }
    hold->Unbind(owner);
}

bool ICC_SvrNotify::ExistsForTesting() { return bool(ms_pImpl.Get()); }
