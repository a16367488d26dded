// The four long connections (Login, Trade, Data, Quote): the login handshake
// run on every successful connect, its outcome (success, failure, redirect,
// denial, must-update), key renewal, keep-alive, and the hand-over of
// replies and pushes to the protocol switchboard.
#pragma once

#include <Linkhouse/CBaseSenderProtocol.h>
#include <Linkhouse/LoginWire.h>

#include <cstdint>
#include <string>

// What the four connections share: the commands of the table of connections
// and the steps that differ only by them.
class LINKHOUSE_EXPORT CCSLongProtocol : public CBaseSenderProtocol {
public:
    bool SupportTabIPC() override { return true; }
    void OnConnect(int error, CVLWinTCPSocket* socket) override;
    void OnClose(int error, CVLWinTCPSocket* socket) override;
    std::uint16_t LoginCommand() const { return m_loginCmd; }

protected:
    CCSLongProtocol(const char* name, int connectType, std::uint16_t loginCmd,
                    std::uint16_t keepAliveCmd, std::uint16_t renewalCmd, unsigned switchConn);
    ~CCSLongProtocol() override;

    void OnRecvPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                       const char* body, std::uint32_t length, const char* header,
                       CVLWinTCPSocket* socket) override;
    void OnPushPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                       const char* body, std::uint32_t length, const char* header,
                       CVLWinTCPSocket* socket) override;
    void OnTimeToUpdateSessionKey() override;
    void SendActivePackage() override;
    virtual void OnUpdateSessionKey(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                                    const char* body, std::uint32_t length,
                                    CallBackExtraParameter* extra);
    virtual void SendLogin() = 0;
    // The address of a redirect: checked, then the list replaced and the
    // connection restarted after 10 s. `useFallbackForCurrent`: a redirect
    // to the host in use installs the fallback list instead.
    void OnLoginRedirect(int cmd, const std::string& address, unsigned port,
                         bool useFallbackForCurrent);
    linkhouse::LoginInputs ReadInputs(int cmd) const;
    void ArmTimers(std::uint32_t renewalSeconds, std::uint32_t keepAliveSeconds);
    // The session key of a login reply, cut or zero-padded to 16 bytes.
    void ApplyKey(const std::string& key);
    void RaiseEvent(unsigned id, unsigned value) const;

    template <class T>
    CSCmdCallBack Member(void (T::*method)(std::uint32_t, std::uint16_t, qv_cs_error, const char*,
                                           std::uint32_t, CallBackExtraParameter*)) {
        T* self = static_cast<T*>(this);
        return [self, method](std::uint32_t s, std::uint16_t c, qv_cs_error e, const char* b,
                              std::uint32_t n, CallBackExtraParameter* x) {
            (self->*method)(s, c, e, b, n, x);
        };
    }

    std::uint16_t m_loginCmd;
    std::uint16_t m_keepAliveCmd;
    std::uint16_t m_renewalCmd;
    unsigned m_switchConn;
};

// The client's build number ("App"/"Version": major minor build product
// major*100+minor); false when the value is missing.
LINKHOUSE_EXPORT bool GetClientVersion(int* major, int* minor, int* build, int* product);

class LINKHOUSE_EXPORT CSLoginProtocol : public CCSLongProtocol {
public:
    CSLoginProtocol();
    ~CSLoginProtocol() override;
    bool Login1001();
    void ApplyServerTime(std::uint64_t serverTime);
    void ResetLoginCount() { m_nLoginCount = 0; }
    void OnM2TIPCLoginData(const std::string& data) override;
    std::uint32_t LoginCount() const { return m_nLoginCount; }

protected:
    void SendLogin() override { Login1001(); }
    void OnLoginReply(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                      const char* body, std::uint32_t length, CallBackExtraParameter* extra);
    void OnSuccessLogin(const CSLogin1001::RspLogin& rec, const linkhouse::ErrCodeTable& table);
    void OnKeepAlive(std::uint32_t session, std::uint16_t cmd, qv_cs_error error, const char* body,
                     std::uint32_t length, CallBackExtraParameter* extra) override;
    void OnUpdateSessionKey(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                            const char* body, std::uint32_t length,
                            CallBackExtraParameter* extra) override;

    std::uint32_t m_nLoginCount = 0;
};

// Trade (2001) and Data (4001) share their binary login.
class LINKHOUSE_EXPORT CCSShortLoginProtocol : public CCSLongProtocol {
public:
    bool LoginShort();
    void OnM2TIPCLoginData(const std::string& data) override;

protected:
    using CCSLongProtocol::CCSLongProtocol;
    void SendLogin() override { LoginShort(); }
    void OnLoginReply(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                      const char* body, std::uint32_t length, CallBackExtraParameter* extra);
    const char* ClassName() const;
};

class LINKHOUSE_EXPORT CCSTradeProtocol : public CCSShortLoginProtocol {
public:
    CCSTradeProtocol();
    bool Login2001() { return LoginShort(); }
};

class LINKHOUSE_EXPORT CCSDataProtocol : public CCSShortLoginProtocol {
public:
    CCSDataProtocol();
    bool Login4001() { return LoginShort(); }
};

class LINKHOUSE_EXPORT CCSQuoteProtocol : public CCSLongProtocol {
public:
    CCSQuoteProtocol();
    ~CCSQuoteProtocol() override;
    void OnConnect(int error, CVLWinTCPSocket* socket) override;
    void Login6001();
    std::int64_t ActiveTimeDelta() const { return m_llActiveTimeDelta; }
    void OnM2TIPCLoginData(const std::string& data) override;

protected:
    void SendLogin() override { Login6001(); }
    void SendActivePackage() override;
    void UnPackLoginData6001(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                             const char* body, std::uint32_t length, CallBackExtraParameter* extra);
    virtual void OnLoginSucceed(int cmd, const char* data, std::uint32_t length);
    virtual void OnLoginFailed(int cmd, const char* description, int sigError, int error);
    virtual void OnLoginDenial(int cmd, std::uint32_t refuseTime);
    void OnKeepAlive(std::uint32_t session, std::uint16_t cmd, qv_cs_error error, const char* body,
                     std::uint32_t length, CallBackExtraParameter* extra) override;

    std::int64_t m_llActiveSendClock = 0;
    std::int64_t m_llActiveTimeDelta = 0;
};
