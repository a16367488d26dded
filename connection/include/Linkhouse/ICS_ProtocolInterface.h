// The five connection facades through which every other deliverable reaches
// the broker connections: process-wide singletons, each owning one protocol
// object, with static functions that forward to it. Every static except
// GetInstance works on the instance only when it exists and returns its
// neutral result otherwise. UI thread only.
#pragma once

#include <Linkhouse/CCSShortProtocol.h>
#include <Linkhouse/CSLoginProtocols.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ICS_LoginProtocolInterface;
class ICS_TradeProtocolInterface;
class ICS_DataProtocolInterface;
class ICS_QuoteProtocolInterface;
class ICS_ShortProtocolInterface;

class LINKHOUSE_EXPORT ICS_BaseProtocolInterface {
public:
    virtual ~ICS_BaseProtocolInterface();
    virtual void Init() = 0;
    virtual void UnInit();
    CBaseSenderProtocol* Protocol() const { return m_pProtocol; }

protected:
    // Proxy, client version, user id and language into the protocol's socket.
    void _LoadConfig();
    CBaseSenderProtocol* m_pProtocol = nullptr;
};

template <class Self, class Proto>
class LINKHOUSE_EXPORT ICS_Facade : public ICS_BaseProtocolInterface {
public:
    static Self* GetInstance();
    static void DestroyInstance();
    static bool LoadConfig();
    static bool Connect();
    static bool IsConnect();
    static bool IsLogin();
    static bool Close();
    static void SetIPList(const char* const* list, int count);
    static void SetIPList(const char* text);
    static bool RegisterFilter(CBaseSenderProtocolEventInterface* listener);
    static bool UnregisterFilter(CBaseSenderProtocolEventInterface* listener);
    static bool Unbind(const void* owner);
    // Destroys the instance and allows a new one (tests only).
    LINKHOUSE_TEST_ONLY static void ResetForTesting();
    // The instance when made (never makes it), and its connection.
    static Self* GetInstanceIfMade() { return ms_instance; }
    static Proto* Current() { return ms_instance ? static_cast<Proto*>(ms_instance->m_pProtocol) : nullptr; }

    void Init() override;

protected:
    // The instance's protocol; null (with a failed check) without one.
    static Proto* P();
    static Self* ms_instance;
    static bool ms_destroyed;
};

// Plain-function callbacks of the bindings.
using CSPushFunc = void (*)(const char* body, std::uint32_t length);
using CSAnswerFunc = void (*)(std::uint32_t session, int error, const char* body, std::uint32_t length);
using CSBinPushFunc = void (*)(std::uint64_t id, const char* body, std::uint32_t length);
using CSBinAnswerFunc = void (*)(std::uint32_t session, int result, std::uint64_t id,
                                 const char* body, std::uint32_t length);

template <class Self, class Proto>
class LINKHOUSE_EXPORT ICS_LongFacade : public ICS_Facade<Self, Proto> {
    using Base = ICS_Facade<Self, Proto>;

public:
    static std::shared_ptr<std::u16string> LogOut();
    static std::uint32_t SendData(std::uint16_t cmd, const void* body, std::uint32_t length,
                                  const void* route, std::uint32_t routeLength);
    static void OnCmdCallback(std::uint32_t session, std::uint16_t cmd, int packKind, int error,
                              const char* body, std::uint32_t length);
    static bool SendCMD(std::uint16_t cmd, std::uint32_t* session, const void* body,
                        std::uint32_t length);
    static std::uint32_t SendCmd(std::uint16_t cmd, const void* body, std::uint32_t length,
                                 const void* route, std::uint32_t routeLength,
                                 CSCmdCallBack callback, const void* owner, std::int64_t cacheMs);
    static std::uint32_t SendCmd(std::uint16_t cmd, const void* body, std::uint32_t length,
                                 CSCmdCallBack callback, const void* owner, std::int64_t cacheMs);
    static bool BindCmd(std::uint16_t cmd, CSCmdCallBack callback, const void* owner);
    static bool AddCallBack_Push(std::uint16_t cmd, CSPushFunc func);
    static bool AddCallBack_Answer(std::uint16_t cmd, CSAnswerFunc func);
    // The tab relay's hooks: in the main process, hand a tab the login state;
    // in a tab, take the relayed login state and the relayed close.
    static void M2TIPCLoginData(std::uint32_t tabProcessId);
    static void OnM2TIPCLoginData(const std::string& loginData);
    static void OnM2TConnClose(int error);

protected:
    static bool _SendCMD(std::uint16_t cmd, std::uint32_t* session, const void* body,
                         std::uint32_t length, const std::uint8_t* route);
};

// Binary plain-function bindings, which the Login, Trade and Data facades
// have and the Quote facade has not.
template <class Self, class Proto>
class LINKHOUSE_EXPORT ICS_BinFacade : public ICS_LongFacade<Self, Proto> {
    using Base = ICS_LongFacade<Self, Proto>;

public:
    static bool AddCallBack_Bin_Push(std::uint16_t cmd, CSBinPushFunc func);
    static bool AddCallBack_Bin_Answer(std::uint16_t cmd, CSBinAnswerFunc func);
};

// GCC takes the export from the template; clang wants it on the
// instantiation too.
#if defined(__clang__)
#define LINKHOUSE_INSTANTIATION_EXPORT LINKHOUSE_EXPORT
#else
#define LINKHOUSE_INSTANTIATION_EXPORT
#endif
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_Facade<ICS_LoginProtocolInterface, CSLoginProtocol>;
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_Facade<ICS_TradeProtocolInterface, CCSTradeProtocol>;
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_Facade<ICS_DataProtocolInterface, CCSDataProtocol>;
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_Facade<ICS_QuoteProtocolInterface, CCSQuoteProtocol>;
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_Facade<ICS_ShortProtocolInterface, CCSShortProtocol>;
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_LongFacade<ICS_LoginProtocolInterface, CSLoginProtocol>;
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_LongFacade<ICS_TradeProtocolInterface, CCSTradeProtocol>;
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_LongFacade<ICS_DataProtocolInterface, CCSDataProtocol>;
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_LongFacade<ICS_QuoteProtocolInterface, CCSQuoteProtocol>;
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_BinFacade<ICS_LoginProtocolInterface, CSLoginProtocol>;
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_BinFacade<ICS_TradeProtocolInterface, CCSTradeProtocol>;
extern template class LINKHOUSE_INSTANTIATION_EXPORT ICS_BinFacade<ICS_DataProtocolInterface, CCSDataProtocol>;

class LINKHOUSE_EXPORT ICS_LoginProtocolInterface
    : public ICS_BinFacade<ICS_LoginProtocolInterface, CSLoginProtocol> {
public:
    static bool SetServerTime(std::uint64_t serverTime);
    static bool ResetLoginCount();
};

class LINKHOUSE_EXPORT ICS_TradeProtocolInterface
    : public ICS_BinFacade<ICS_TradeProtocolInterface, CCSTradeProtocol> {
public:
    static bool GetLastSessionKey(std::uint8_t out[16]);
};

class LINKHOUSE_EXPORT ICS_DataProtocolInterface
    : public ICS_BinFacade<ICS_DataProtocolInterface, CCSDataProtocol> {};

class ICS_QuoteCallBack {
public:
    virtual void OnPush(std::uint16_t cmd, const char* body, std::uint32_t length) = 0;
    virtual void OnAnswer(std::uint16_t cmd, std::uint32_t session, qv_cs_error error,
                          const char* body, std::uint32_t length) = 0;

protected:
    virtual ~ICS_QuoteCallBack() = default;
};

class LINKHOUSE_EXPORT ICS_QuoteProtocolInterface
    : public ICS_LongFacade<ICS_QuoteProtocolInterface, CCSQuoteProtocol>,
      public CBaseSenderProtocolEventInterface {
public:
    using ICS_LongFacade::SendCMD;
    static bool SendCMD(std::uint16_t cmd, std::uint32_t* session, const void* body,
                        std::uint32_t length, const std::uint8_t route[10]);
    static bool SendCmd_Mkt(std::uint16_t cmd, std::uint32_t* session, const void* body,
                            std::uint32_t length, std::uint8_t marketType);
    static bool SendCmd_Mkt_Plate(std::uint16_t cmd, std::uint32_t* session, const void* body,
                                  std::uint32_t length, std::uint8_t marketType);
    static bool SendCmd_Stk(std::uint16_t cmd, std::uint32_t* session, const void* body,
                            std::uint32_t length, std::uint64_t stockId);
    static void SetCallBackImpl(ICS_QuoteCallBack* callback);
    static std::int64_t GetActiveTimeDelta();

    void Init() override;
    void UnInit() override;
    void OnRecvPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error, const char* body,
                       std::uint32_t length, const char* header, CVLWinTCPSocket* socket) override;
    void OnPushPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error, const char* body,
                       std::uint32_t length, const char* header, CVLWinTCPSocket* socket) override;

private:
    ICS_QuoteCallBack* m_pCallBack = nullptr;
};

class LINKHOUSE_EXPORT ICS_ShortProtocolInterface
    : public ICS_Facade<ICS_ShortProtocolInterface, CCSShortProtocol> {
public:
    static bool LoadConfig();
    static void SetIPList(const char* const* list, int count);
    static std::uint32_t SendCmd(std::uint16_t cmd, const void* body, std::uint32_t length,
                                 CSCmdCallBack callback, const void* owner);
    static bool Clear(std::uint16_t cmd);
};

