#include <Linkhouse/ICS_ProtocolInterface.h>

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ErrCode.h>
#include <Ledgerbank/IData_NewStockList.h>
#include <Ledgerbank/IData_User.h>

#include <sstream>

#include "LinkLog.h"
#include "LinkText.h"

// ------------------------------------------------------------------- base

ICS_BaseProtocolInterface::~ICS_BaseProtocolInterface() {
    delete m_pProtocol;
    m_pProtocol = nullptr;
}

void ICS_BaseProtocolInterface::UnInit() {
    delete m_pProtocol;
    m_pProtocol = nullptr;
}

void ICS_BaseProtocolInterface::_LoadConfig() {
    if (!m_pProtocol) {
        OM_WARN();
        return;
    }
    StoreProxyInfo proxy;
    GetGlobalProxyInfo(&proxy);
    if (m_pProtocol->IsConnect()) {
        OM_WARN();
    } else {
        const std::u16string host = linkhouse::Widen(proxy.szHost);
        const std::u16string user = linkhouse::Widen(proxy.szUser);
        const std::u16string pass = linkhouse::Widen(proxy.szPassword);
        m_pProtocol->SetProxyInfo(proxy.nType, host.c_str(), unsigned(proxy.nPort), user.c_str(),
                                  pass.c_str());
    }
    OM::SecureWipe(proxy.szPassword, sizeof proxy.szPassword);
    int major = 0, minor = 0;
    if (const auto text = ICommConfig::GetCommBlob("App", "Version")) {
        std::istringstream in(*text);
        if (!(in >> major)) major = 0;
        if (!(in >> minor)) minor = 0;
    }
    const auto userId = std::uint32_t(IData_User::Login_GetUserID());
    const auto language = std::uint8_t(IData_ErrCode::GetLanguageID());
    if (m_pProtocol->IsConnect()) {
        OM_WARN();
        return;
    }
    m_pProtocol->SetClientInfo(std::uint16_t(major * 100 + minor), language, userId);
}

// ---------------------------------------------------------------- facades

template <class Self, class Proto>
Self* ICS_Facade<Self, Proto>::ms_instance = nullptr;
template <class Self, class Proto>
bool ICS_Facade<Self, Proto>::ms_destroyed = false;

template <class Self, class Proto>
Self* ICS_Facade<Self, Proto>::GetInstance() {
    if (ms_destroyed) {
        // Gone for the rest of the process: callers get nothing, never a throw.
        OM_WARN();
        return nullptr;
    }
    if (!ms_instance) {
        ms_instance = new Self;
        ms_instance->Init();
    }
    return ms_instance;
}

template <class Self, class Proto>
void ICS_Facade<Self, Proto>::DestroyInstance() {
    ms_destroyed = true;
    if (!ms_instance) return;
    ms_instance->UnInit();
    delete ms_instance;
    ms_instance = nullptr;
}

template <class Self, class Proto>
void ICS_Facade<Self, Proto>::ResetForTesting() {
    DestroyInstance();
    ms_destroyed = false;
}

template <class Self, class Proto>
void ICS_Facade<Self, Proto>::Init() {
    if (m_pProtocol) {
        OM_WARN();
        return;
    }
    m_pProtocol = new Proto;
}

template <class Self, class Proto>
Proto* ICS_Facade<Self, Proto>::P() {
    if (!ms_instance) return nullptr;
    if (!ms_instance->m_pProtocol) {
        OM_WARN();
        return nullptr;
    }
    return static_cast<Proto*>(ms_instance->m_pProtocol);
}

template <class Self, class Proto>
bool ICS_Facade<Self, Proto>::LoadConfig() {
    if (!ms_instance) return false;
    ms_instance->_LoadConfig();
    return true;
}

template <class Self, class Proto>
bool ICS_Facade<Self, Proto>::Connect() {
    Proto* p = P();
    if (!p) return false;
    if (p->ConnectType() != CS_CONN_QUOTE && p->ConnectType() != CS_CONN_SHORT && p->IsConnect())
        OM_WARN();
    return p->Connect(0, 1) == 0;
}

template <class Self, class Proto>
bool ICS_Facade<Self, Proto>::IsConnect() {
    Proto* p = P();
    return p && p->IsConnect() == 1;
}

template <class Self, class Proto>
bool ICS_Facade<Self, Proto>::IsLogin() {
    Proto* p = P();
    return p && p->IsLogin();
}

template <class Self, class Proto>
bool ICS_Facade<Self, Proto>::Close() {
    Proto* p = P();
    if (!p) return false;
    p->Disconnect(1000);
    return true;
}

template <class Self, class Proto>
void ICS_Facade<Self, Proto>::SetIPList(const char* const* list, int count) {
    if (Proto* p = P()) p->SetIPList(list, count);
}

template <class Self, class Proto>
void ICS_Facade<Self, Proto>::SetIPList(const char* text) {
    if (Proto* p = P()) p->SetIPList(text);
}

template <class Self, class Proto>
bool ICS_Facade<Self, Proto>::RegisterFilter(CBaseSenderProtocolEventInterface* listener) {
    Proto* p = P();
    if (!p) return false;
    p->RegisterFilter(listener);
    return true;
}

template <class Self, class Proto>
bool ICS_Facade<Self, Proto>::UnregisterFilter(CBaseSenderProtocolEventInterface* listener) {
    Proto* p = P();
    if (!p) return false;
    p->UnregisterFilter(listener);
    return true;
}

template <class Self, class Proto>
bool ICS_Facade<Self, Proto>::Unbind(const void* owner) {
    Proto* p = P();
    if (!p) return false;
    p->unbind(owner);
    return true;
}

// ---------------------------------------------------------- long facades

template <class Self, class Proto>
std::shared_ptr<std::u16string> ICS_LongFacade<Self, Proto>::LogOut() {
    Proto* p = Base::P();
    return p ? p->LogOut() : nullptr;
}

template <class Self, class Proto>
std::uint32_t ICS_LongFacade<Self, Proto>::SendData(std::uint16_t cmd, const void* body,
                                                    std::uint32_t length, const void* route,
                                                    std::uint32_t routeLength) {
    Proto* p = Base::P();
    return p ? p->SendData(cmd, body, length, route, routeLength) : 0;
}

template <class Self, class Proto>
void ICS_LongFacade<Self, Proto>::OnCmdCallback(std::uint32_t session, std::uint16_t cmd,
                                                int packKind, int error, const char* body,
                                                std::uint32_t length) {
    if (Proto* p = Base::P())
        p->OnCmdCallback(session, cmd, packKind, qv_cs_error(error), body, length, nullptr, nullptr);
}

template <class Self, class Proto>
bool ICS_LongFacade<Self, Proto>::_SendCMD(std::uint16_t cmd, std::uint32_t* session,
                                           const void* body, std::uint32_t length,
                                           const std::uint8_t* route) {
    Proto* p = Base::P();
    if (!p || !session || !p->IsLogin()) return false;
    const std::uint32_t s = p->Send(cmd, body, length, route, route ? 10 : 0, nullptr, nullptr);
    *session = s;
    return s != 0;
}

template <class Self, class Proto>
bool ICS_LongFacade<Self, Proto>::SendCMD(std::uint16_t cmd, std::uint32_t* session,
                                          const void* body, std::uint32_t length) {
    return _SendCMD(cmd, session, body, length, nullptr);
}

template <class Self, class Proto>
std::uint32_t ICS_LongFacade<Self, Proto>::SendCmd(std::uint16_t cmd, const void* body,
                                                   std::uint32_t length, const void* route,
                                                   std::uint32_t routeLength,
                                                   CSCmdCallBack callback, const void* owner,
                                                   std::int64_t cacheMs) {
    Proto* p = Base::P();
    if (!p || !p->IsConnect()) return 0;
    if (routeLength != 0 && routeLength != 10) OM_WARN();
    return p->Send(cmd, body, length, route, routeLength, owner, std::move(callback), cacheMs);
}

template <class Self, class Proto>
std::uint32_t ICS_LongFacade<Self, Proto>::SendCmd(std::uint16_t cmd, const void* body,
                                                   std::uint32_t length, CSCmdCallBack callback,
                                                   const void* owner, std::int64_t cacheMs) {
    return SendCmd(cmd, body, length, nullptr, 0, std::move(callback), owner, cacheMs);
}

template <class Self, class Proto>
bool ICS_LongFacade<Self, Proto>::BindCmd(std::uint16_t cmd, CSCmdCallBack callback,
                                          const void* owner) {
    Proto* p = Base::P();
    return p && p->bindcmd(cmd, owner, std::move(callback));
}

template <class Self, class Proto>
bool ICS_LongFacade<Self, Proto>::AddCallBack_Push(std::uint16_t cmd, CSPushFunc func) {
    Proto* p = Base::P();
    if (!p) {
        OM_WARN();
        return false;
    }
    p->bindcmd(cmd, reinterpret_cast<const void*>(func),
               [func](std::uint32_t, std::uint16_t, qv_cs_error e, const char* b, std::uint32_t n,
                      CallBackExtraParameter*) {
                   if (e == qv_cs_err_ok) func(b, n);
               });
    return true;
}

template <class Self, class Proto>
bool ICS_LongFacade<Self, Proto>::AddCallBack_Answer(std::uint16_t cmd, CSAnswerFunc func) {
    Proto* p = Base::P();
    if (!p) {
        OM_WARN();
        return false;
    }
    p->bindcmd(cmd, reinterpret_cast<const void*>(func),
               [func](std::uint32_t s, std::uint16_t, qv_cs_error e, const char* b, std::uint32_t n,
                      CallBackExtraParameter*) { func(s, e, b, n); });
    return true;
}

template <class Self, class Proto>
void ICS_LongFacade<Self, Proto>::M2TIPCLoginData(std::uint32_t tabProcessId) {
    if (Proto* p = Base::P()) p->M2TIPCLoginData(tabProcessId);
}

template <class Self, class Proto>
void ICS_LongFacade<Self, Proto>::OnM2TIPCLoginData(const std::string& loginData) {
    if (Proto* p = Base::P()) p->OnM2TIPCLoginData(loginData);
}

template <class Self, class Proto>
void ICS_LongFacade<Self, Proto>::OnM2TConnClose(int error) {
    if (Proto* p = Base::P()) p->OnM2TConnClose(error);
}

namespace {

std::uint64_t BE64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | std::uint8_t(p[i]);
    return v;
}

}  // namespace

template <class Self, class Proto>
bool ICS_BinFacade<Self, Proto>::AddCallBack_Bin_Push(std::uint16_t cmd, CSBinPushFunc func) {
    Proto* p = Base::P();
    if (!p) {
        OM_WARN();
        return false;
    }
    p->bindcmd(cmd, reinterpret_cast<const void*>(func),
               [func](std::uint32_t, std::uint16_t, qv_cs_error e, const char* b, std::uint32_t n,
                      CallBackExtraParameter*) {
                   if (e == qv_cs_err_ok && b && n >= 8) func(BE64(b), b + 8, n - 8);
               });
    return true;
}

template <class Self, class Proto>
bool ICS_BinFacade<Self, Proto>::AddCallBack_Bin_Answer(std::uint16_t cmd, CSBinAnswerFunc func) {
    Proto* p = Base::P();
    if (!p) {
        OM_WARN();
        return false;
    }
    p->bindcmd(cmd, reinterpret_cast<const void*>(func),
               [func](std::uint32_t s, std::uint16_t, qv_cs_error e, const char* b, std::uint32_t n,
                      CallBackExtraParameter*) {
                   if (e != qv_cs_err_ok)
                       func(s, e, 0, nullptr, 0);
                   else if (!b || n < 9)
                       func(s, 0, 0, nullptr, 0);
                   else
                       func(s, int(std::int8_t(b[0])), BE64(b + 1), b + 9, n - 9);
               });
    return true;
}

// --------------------------------------------------------------- specifics

bool ICS_LoginProtocolInterface::SetServerTime(std::uint64_t serverTime) {
    CSLoginProtocol* p = P();
    if (!p) {
        OM_WARN();
        return false;
    }
    p->ApplyServerTime(serverTime);
    return true;
}

bool ICS_LoginProtocolInterface::ResetLoginCount() {
    CSLoginProtocol* p = P();
    if (!p) return false;
    p->ResetLoginCount();
    return true;
}

bool ICS_TradeProtocolInterface::GetLastSessionKey(std::uint8_t out[16]) {
    CCSTradeProtocol* p = P();
    return p && p->GetLastSessionKey(out);
}

void ICS_QuoteProtocolInterface::Init() {
    if (m_pProtocol) {
        OM_WARN();
        return;
    }
    m_pProtocol = new CCSQuoteProtocol;
    m_pProtocol->RegisterFilter(this);
}

void ICS_QuoteProtocolInterface::UnInit() {
    m_pCallBack = nullptr;
    ICS_BaseProtocolInterface::UnInit();
}

bool ICS_QuoteProtocolInterface::SendCMD(std::uint16_t cmd, std::uint32_t* session,
                                         const void* body, std::uint32_t length,
                                         const std::uint8_t route[10]) {
    return _SendCMD(cmd, session, body, length, route);
}

bool ICS_QuoteProtocolInterface::SendCmd_Mkt(std::uint16_t cmd, std::uint32_t* session,
                                             const void* body, std::uint32_t length,
                                             std::uint8_t marketType) {
    if (!P() || !session || !IsLogin() || marketType == 0) return false;
    const std::uint8_t route[10] = {marketType, 0};
    return _SendCMD(cmd, session, body, length, route);
}

bool ICS_QuoteProtocolInterface::SendCmd_Mkt_Plate(std::uint16_t cmd, std::uint32_t* session,
                                                   const void* body, std::uint32_t length,
                                                   std::uint8_t marketType) {
    if (!P() || !session || !IsLogin() || marketType == 0) return false;
    const std::uint8_t route[10] = {marketType, 1};
    return _SendCMD(cmd, session, body, length, route);
}

bool ICS_QuoteProtocolInterface::SendCmd_Stk(std::uint16_t cmd, std::uint32_t* session,
                                             const void* body, std::uint32_t length,
                                             std::uint64_t stockId) {
    if (!P() || !session || !IsLogin()) return false;
    std::uint8_t market = 0;
    bool plate = false;
    if (const CNewStockDataPtr stock = IData_NewStockList::GetStock(stockId)) {
        market = std::uint8_t(stock->cs_market_type());
        plate = stock->is_plate();
    } else {
        LINKLOG(4, "NETWORK") << "GetCSHead Error Find uStockId = "
                              << static_cast<unsigned long long>(stockId);
    }
    std::uint8_t kind = plate ? 1 : 0;
    if (stockId == 10010001 || stockId == 10010002 || stockId == 10010003) kind = 2;
    const std::uint8_t route[10] = {market, kind};
    return _SendCMD(cmd, session, body, length, route);
}

void ICS_QuoteProtocolInterface::SetCallBackImpl(ICS_QuoteCallBack* callback) {
    if (!ms_instance) {
        OM_WARN();
        return;
    }
    if (ms_instance->m_pCallBack && callback) OM_WARN();
    ms_instance->m_pCallBack = callback;
}

std::int64_t ICS_QuoteProtocolInterface::GetActiveTimeDelta() {
    CCSQuoteProtocol* p = ms_instance ? static_cast<CCSQuoteProtocol*>(ms_instance->m_pProtocol) : nullptr;
    return p ? p->ActiveTimeDelta() / 2 : 0;
}

void ICS_QuoteProtocolInterface::OnRecvPackCmd(std::uint32_t session, std::uint16_t cmd,
                                               qv_cs_error error, const char* body,
                                               std::uint32_t length, const char*,
                                               CVLWinTCPSocket*) {
    if (m_pCallBack) m_pCallBack->OnAnswer(cmd, session, error, body, length);
}

void ICS_QuoteProtocolInterface::OnPushPackCmd(std::uint32_t, std::uint16_t cmd, qv_cs_error,
                                               const char* body, std::uint32_t length, const char*,
                                               CVLWinTCPSocket*) {
    if (m_pCallBack) m_pCallBack->OnPush(cmd, body, length);
}

bool ICS_ShortProtocolInterface::LoadConfig() {
    if (!ms_instance) return false;
    if (CCSShortProtocol* p = P(); p && p->IsConnect()) return true;
    ms_instance->_LoadConfig();
    return true;
}

void ICS_ShortProtocolInterface::SetIPList(const char* const* list, int count) {
    CCSShortProtocol* p = P();
    if (p && !p->IsConnect()) p->SetIPList(list, count);
}

std::uint32_t ICS_ShortProtocolInterface::SendCmd(std::uint16_t cmd, const void* body,
                                                  std::uint32_t length, CSCmdCallBack callback,
                                                  const void* owner) {
    CCSShortProtocol* p = P();
    return p ? p->SendCmd(cmd, body, length, std::move(callback), owner) : 0;
}

bool ICS_ShortProtocolInterface::Clear(std::uint16_t cmd) {
    CCSShortProtocol* p = P();
    if (!p) return false;
    p->Clear(cmd);
    return true;
}

template class LINKHOUSE_INSTANTIATION_EXPORT ICS_Facade<ICS_LoginProtocolInterface, CSLoginProtocol>;
template class LINKHOUSE_INSTANTIATION_EXPORT ICS_Facade<ICS_TradeProtocolInterface, CCSTradeProtocol>;
template class LINKHOUSE_INSTANTIATION_EXPORT ICS_Facade<ICS_DataProtocolInterface, CCSDataProtocol>;
template class LINKHOUSE_INSTANTIATION_EXPORT ICS_Facade<ICS_QuoteProtocolInterface, CCSQuoteProtocol>;
template class LINKHOUSE_INSTANTIATION_EXPORT ICS_Facade<ICS_ShortProtocolInterface, CCSShortProtocol>;
template class LINKHOUSE_INSTANTIATION_EXPORT ICS_LongFacade<ICS_LoginProtocolInterface, CSLoginProtocol>;
template class LINKHOUSE_INSTANTIATION_EXPORT ICS_LongFacade<ICS_TradeProtocolInterface, CCSTradeProtocol>;
template class LINKHOUSE_INSTANTIATION_EXPORT ICS_LongFacade<ICS_DataProtocolInterface, CCSDataProtocol>;
template class LINKHOUSE_INSTANTIATION_EXPORT ICS_LongFacade<ICS_QuoteProtocolInterface, CCSQuoteProtocol>;
template class LINKHOUSE_INSTANTIATION_EXPORT ICS_BinFacade<ICS_LoginProtocolInterface, CSLoginProtocol>;
template class LINKHOUSE_INSTANTIATION_EXPORT ICS_BinFacade<ICS_TradeProtocolInterface, CCSTradeProtocol>;
template class LINKHOUSE_INSTANTIATION_EXPORT ICS_BinFacade<ICS_DataProtocolInterface, CCSDataProtocol>;
