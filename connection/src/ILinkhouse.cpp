#include <Linkhouse/HttpDownloadPool.h>
#include <Linkhouse/ICSTabrelay.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Linkhouse/ILinkhouse.h>

#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/ConnectIPList.h>
#include <Tabrelay/ITabIPCMsgWrapper.h>

#include <cstring>
#include <vector>

#include "LinkLog.h"
#include "LinkText.h"

namespace {

ILinkhouse* g_center = nullptr;
QVProtoSenderImpl_TCP* g_tcp[4] = {};
QVProtoSenderImpl_HTTP* g_http = nullptr;
constexpr int kHttpSenderId = 10;
constexpr std::size_t kAutoListBytes = 10240;

// The same step on the five connections, in the center's order; a facade
// that exists without a connection is a failed check.
template <class Fn>
void ForEachConnection(Fn&& fn) {
    auto one = [&](auto* facade, CBaseSenderProtocol* p) {
        if (!facade) return;
        if (!p) {
            OM_WARN();
            return;
        }
        fn(p);
    };
    one(ICS_QuoteProtocolInterface::GetInstanceIfMade(), ICS_QuoteProtocolInterface::Current());
    one(ICS_LoginProtocolInterface::GetInstanceIfMade(), ICS_LoginProtocolInterface::Current());
    one(ICS_TradeProtocolInterface::GetInstanceIfMade(), ICS_TradeProtocolInterface::Current());
    one(ICS_DataProtocolInterface::GetInstanceIfMade(), ICS_DataProtocolInterface::Current());
    one(ICS_ShortProtocolInterface::GetInstanceIfMade(), ICS_ShortProtocolInterface::Current());
}

}  // namespace

// ------------------------------------------------------------- TCP sender

QVProtoSenderImpl_TCP::QVProtoSenderImpl_TCP(QV_TCPProtoCategory category)
    : m_category(category), m_thread(std::this_thread::get_id()) {}

bool QVProtoSenderImpl_TCP::Send(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
                                 const char* pData, int nLen, const char* pExtra, int nExtraLen) {
    if (!pConnID || !pSerialNo || !pData || nLen <= 0 || nExtraLen > 10) {
        OM_WARN();
        return false;
    }
    if (std::this_thread::get_id() != m_thread) {
        OM_WARN();
        return false;
    }
    std::uint32_t session = 0;
    bool ok = false;
    switch (int(m_category)) {
    case 1:
    case 4:
        ok = ICS_LoginProtocolInterface::SendCMD(std::uint16_t(nCmd), &session, pData,
                                                 std::uint32_t(nLen));
        *pConnID = 1;
        break;
    case 2:
        ok = ICS_TradeProtocolInterface::SendCMD(std::uint16_t(nCmd), &session, pData,
                                                 std::uint32_t(nLen));
        *pConnID = 2;
        break;
    case 3: {
        std::uint8_t route[10] = {};
        if (pExtra && nExtraLen > 0) std::memcpy(route, pExtra, std::size_t(nExtraLen));
        ok = ICS_QuoteProtocolInterface::IsLogin() &&
             ICS_QuoteProtocolInterface::SendCMD(std::uint16_t(nCmd), &session, pData,
                                                 std::uint32_t(nLen), route);
        *pConnID = 3;
        break;
    }
    default:
        *pConnID = 0;
        return false;
    }
    if (!ok) OM_WARN();
    *pSerialNo = session;
    return ok;
}

// ------------------------------------------------------------ HTTP sender

QVProtoSenderImpl_HTTP::QVProtoSenderImpl_HTTP(int senderId)
    : m_senderId(senderId), m_pool(std::make_unique<HttpThreadPool>()) {
    IMgr_Event::AddHandler(kReplyEvent, this);
}

QVProtoSenderImpl_HTTP::~QVProtoSenderImpl_HTTP() {
    IMgr_Event::RemoveHandler(kReplyEvent, this);
    m_pool.reset();  // stops and joins the workers before the callback's object goes
}

void QVProtoSenderImpl_HTTP::Stop() {
    if (m_pool) m_pool->Stop();
}

bool QVProtoSenderImpl_HTTP::Get(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
                                 const std::map<std::string, std::string>& mapHeaders,
                                 const char* pszUrl, const char*) {
    return AddTask(nCmd, pConnID, pSerialNo, mapHeaders, pszUrl, "GET", nullptr);
}

bool QVProtoSenderImpl_HTTP::PostStr(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
                                     const std::map<std::string, std::string>& mapHeaders,
                                     const char* pszUrl, const char* pszBody, const char*) {
    return AddTask(nCmd, pConnID, pSerialNo, mapHeaders, pszUrl, "POST", pszBody);
}

bool QVProtoSenderImpl_HTTP::AddTask(unsigned cmd, unsigned* connId, unsigned* serial,
                                     const std::map<std::string, std::string>& headers,
                                     const char* url, const char* verb, const char* body) {
    if (!connId || !serial || !url || !verb) return false;
    auto task = std::make_shared<DownloadTask>();
    task->m_fnCallBack = [this, cmd](int taskId, int, void*, int kind, void* data, int code) {
        CallBack(taskId, cmd, kind, data, code);
    };
    task->m_nResolveTimeout = task->m_nConnectTimeout = task->m_nSendTimeout = 3000;
    task->m_nReceiveTimeout = 8000;
    task->m_szMethod = linkhouse::Widen(verb).substr(0, DownloadTask::kMaxMethod);
    task->SetUrl(linkhouse::Widen(url));
    if (body && *body) task->m_pPostData = body;
    std::string header;
    for (const auto& [k, v] : headers) header += k + ": " + v + "\r\n";
    task->m_szHeader = linkhouse::Widen(header).substr(0, DownloadTask::kMaxHeader);
    const int id = m_pool->AddTask(task);
    *serial = unsigned(id);
    *connId = unsigned(m_senderId);
    return id != 0;
}

QV_ProtoRet QVProtoSenderImpl_HTTP::ResultOf(int code, bool hasText) {
    if (code == 0) return hasText ? QV_ProtoRet_SvrReply : QV_ProtoRet_OtherErr;
    if (code == 3 || code == 4 || code == 5 || code == 7 || code == 8) return QV_ProtoRet_NetErr;
    return QV_ProtoRet_TimeOut;
}

void QVProtoSenderImpl_HTTP::CallBack(int taskId, unsigned cmd, int kind, void* data, int code) {
    if (kind != HTTP_NOTICE_TEXT) return;
    const auto* text = static_cast<const char16_t*>(data);
    const QV_ProtoRet ret = ResultOf(code, text != nullptr);
    OMLParam param;
    param.P1 = cmd;
    param.P2 = m_senderId;
    param.P3 = taskId;
    param.P4 = code;
    if (code == 0 && text) {
        const std::u16string wide(text);
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                            nullptr, nullptr);
        std::string utf8(std::size_t(n > 0 ? n : 0), '\0');
        if (n > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr,
                                  nullptr);
        param.SetExData(utf8.data(), int(utf8.size()));
    }
    // Posted: the switchboard hears of it on the sender's thread.
    IMgr_Event::NotifyEvent(kReplyEvent, unsigned(std::int32_t(ret)), param, true);
}

void QVProtoSenderImpl_HTTP::EventideProc(unsigned eventId, unsigned value, const OMLParam* param) {
    if (eventId != kReplyEvent || !param) return;
    if (param->P2 != m_senderId) return;
    int length = 0;
    const char* data = param->GetExData(&length);
    IQVInter_HTTPProto::OnRecvReply(unsigned(param->P1), unsigned(param->P2), unsigned(param->P3),
                                    QV_ProtoRet(std::int32_t(value)), data, length, int(param->P4));
}

// ----------------------------------------------------------------- center

ILinkhouse::~ILinkhouse() = default;

void ILinkhouse::Init() {
    if (!g_center) g_center = new ILinkhouse;
    for (int c = 0; c < 4; ++c) {
        if (g_tcp[c]) continue;
        g_tcp[c] = new QVProtoSenderImpl_TCP(QV_TCPProtoCategory(c + 1));
        IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory(c + 1), g_tcp[c]);
    }
    if (!g_http) {
        g_http = new QVProtoSenderImpl_HTTP(kHttpSenderId);
        IQVInter_HTTPProto::SetImpl_Sender(QV_HTTPProtoCategory(1), g_http);
    }
    ICSTabrelay::Init();
}

void ILinkhouse::UnInit() {
    ICSTabrelay::Uninit();
    ICS_QuoteProtocolInterface::DestroyInstance();
    ICS_LoginProtocolInterface::DestroyInstance();
    ICS_TradeProtocolInterface::DestroyInstance();
    ICS_DataProtocolInterface::DestroyInstance();
    ICS_ShortProtocolInterface::DestroyInstance();
    for (int c = 0; c < 4; ++c) {
        if (!g_tcp[c]) continue;
        IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory(c + 1), nullptr);
        delete g_tcp[c];
        g_tcp[c] = nullptr;
    }
    if (g_http) {
        IQVInter_HTTPProto::SetImpl_Sender(QV_HTTPProtoCategory(1), nullptr);
        delete g_http;
        g_http = nullptr;
    }
    delete g_center;
    g_center = nullptr;
}

void ILinkhouse::ResetForTesting() {
    UnInit();
    ICS_LoginProtocolInterface::ResetForTesting();
    ICS_QuoteProtocolInterface::ResetForTesting();
    ICS_TradeProtocolInterface::ResetForTesting();
    ICS_DataProtocolInterface::ResetForTesting();
    ICS_ShortProtocolInterface::ResetForTesting();
}

void ILinkhouse::SetIPList(const char* const* list, int count) {
    ForEachConnection([&](CBaseSenderProtocol* p) {
        if (p->ConnectType() == CS_CONN_SHORT && p->IsConnect()) return;
        p->SetIPList(list, count);
    });
}

void ILinkhouse::SetAutoServerAddr() {
    // The address list the data center keeps (one address per line). A store
    // that is not made (-1) leaves the lists as they are; an empty one gives
    // its default host. A list too long for the buffer comes back as an empty
    // text, which would change nothing either.
    std::vector<char> list(kAutoListBytes, 0);
    if (ICConnectIPList::GetIPList(list.data(), unsigned(list.size())) > 0 && list[0] != 0)
        ForEachConnection([&](CBaseSenderProtocol* p) { p->SetIPList(list.data()); });
    if (g_center) g_center->m_fixedAddress.clear();
    ITabIPCMsgWrapper::M2TSetServerAddr(nullptr);
}

void ILinkhouse::SetFixedServerAddr(const char* address, const char*) {
    if (address) ForEachConnection([&](CBaseSenderProtocol* p) { p->SetIPList(address); });
    if (g_center) {
        if (address && std::strlen(address) > 1)
            g_center->m_fixedAddress = address;
        else
            g_center->m_fixedAddress.clear();
    }
    ITabIPCMsgWrapper::M2TSetServerAddr(address);
}

void ILinkhouse::GetFixedServerAddr(char* out) {
    if (!out) return;
    const std::string a = g_center ? g_center->m_fixedAddress : std::string();
    std::memcpy(out, a.c_str(), a.size() + 1);
}

void ILinkhouse::CloseAllConnect(bool includeShort) {
    ForEachConnection([&](CBaseSenderProtocol* p) {
        if (p->ConnectType() == CS_CONN_SHORT && !includeShort) return;
        p->Disconnect(1000);
    });
}
