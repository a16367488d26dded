// A logged-in broker connection: sessions and the callbacks waiting on them,
// per-command bindings, listeners, time-out and close failures, the request
// cache, the session key with the enciphering of the commands that need it,
// keep-alive, and the connection's announcements on the bus (channel 2 login
// outcome, 3 close, 4 connect start). Owner thread only.
#pragma once

#include <Linkhouse/CBaseProtocol.h>
#include <Linkhouse/SessionCipher.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace google::protobuf {
class MessageLite;
}

class LINKHOUSE_EXPORT CBaseSenderProtocol : public CBaseProtocol {
public:
    static constexpr unsigned kKeyTimerId = 300003;
    static constexpr unsigned kActiveTimerId = 300004;
    static constexpr int kDefaultTimeoutSeconds = 8;
    // Cache sessions lie above every socket session.
    static constexpr std::uint32_t kCacheSessionMin = 2147483640u;
    static constexpr std::uint32_t kCacheSessionMax = 4294967290u;

    CBaseSenderProtocol();
    ~CBaseSenderProtocol() override;

    // Plain send: the session, 0 when nothing went out.
    std::uint32_t Send(std::uint16_t cmd, const void* body, std::uint32_t length,
                       const void* route, std::uint32_t routeLength, const void* owner,
                       CSCmdCallBack callback);
    // With a cache lifetime in ms (0: the plain send).
    std::uint32_t Send(std::uint16_t cmd, const void* body, std::uint32_t length,
                       const void* route, std::uint32_t routeLength, const void* owner,
                       CSCmdCallBack callback, std::int64_t cacheLifetimeMs);
    std::uint32_t SendData(std::uint16_t cmd, const void* body, std::uint32_t length,
                           const void* route, std::uint32_t routeLength);
    void OnCmdCallback(std::uint32_t session, std::uint16_t cmd, int packKind, qv_cs_error error,
                       const char* body, std::uint32_t length, const char* header,
                       CVLWinTCPSocket* socket);
    void CallHelpFuction(std::uint32_t session, std::uint16_t cmd, int packKind, const char* body,
                         std::uint32_t length, const char* header, CVLWinTCPSocket* socket);

    virtual bool bindcmd(int cmd, const void* owner, CSCmdCallBack callback);
    virtual void unbind(const void* owner);
    virtual void RegisterFilter(CBaseSenderProtocolEventInterface* listener);
    virtual void UnregisterFilter(CBaseSenderProtocolEventInterface* listener);

    int IsConnect() override;
    bool IsLogin();
    int Connect(int bInside, int reconnect) override;
    int Disconnect(unsigned reason) override;
    virtual bool SupportTabIPC() { return false; }
    // Main process: the login state and data of this connection to one tab.
    virtual void M2TIPCLoginData(std::uint32_t tabProcessId);
    // Tab process: the main process's login data (empty here).
    virtual void OnM2TIPCLoginData(const std::string& data);
    // Tab process: the main process's connection closed.
    void OnM2TConnClose(int error) { OnClose(error, nullptr); }

    bool GetLastSessionKey(std::uint8_t out[16]) const;
    int ConnectType() const { return m_eConnectType; }
    int LoginState() const { return m_eLoginState; }
    std::size_t PendingCount() const { return m_mapSessionCmd.size(); }
    std::uint32_t SecData() const { return m_uSecData; }
    const std::string& LoginData() const { return m_strLoginData; }

    void OnProtocolTimeOut(std::uint32_t session, std::uint16_t cmd, CVLWinTCPSocket* socket) override;
    void OnSocketTimeOut(CVLWinTCPSocket* socket) override;
    void OnConnect(int error, CVLWinTCPSocket* socket) override;
    void OnClose(int error, CVLWinTCPSocket* socket) override;
    void OnRecvPack(const char* body, std::uint32_t length, const char* header,
                    CVLWinTCPSocket* socket) override;
    void OnPushPack(const char* body, std::uint32_t length, const char* header,
                    CVLWinTCPSocket* socket) override;

protected:
    struct ReqCmdCache {
        int command = 0;
        int packKind = 1;
        std::string digest;
        std::uint64_t sendTime = 0;
        std::int64_t lifetime = 0;
        std::uint32_t inFlight = 0;
        std::string reply;
        std::vector<std::uint32_t> waiting;
    };
    using CachePtr = std::shared_ptr<ReqCmdCache>;
    using OwnerMap = std::map<const void*, CSCmdCallBack>;

    virtual void OnLogin(int loginCmd, qv_cs_error error);
    virtual void OnRecvPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                               const char* body, std::uint32_t length, const char* header,
                               CVLWinTCPSocket* socket);
    virtual void OnPushPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                               const char* body, std::uint32_t length, const char* header,
                               CVLWinTCPSocket* socket);
    virtual void OnTimeToUpdateSessionKey() {}
    virtual void SendActivePackage() {}
    virtual void OnKeepAlive(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                             const char* body, std::uint32_t length, CallBackExtraParameter* extra);
    virtual void SendConnMsg(int loginResult, int clientError, int error, const char* text,
                             std::uint64_t extra);
    virtual void SendCloseMsg(int error, const char* text);
    virtual void SendStartConnect();

    bool _bind(std::uint32_t session, const void* owner, CSCmdCallBack callback);
    void _call(std::uint32_t session, std::uint16_t cmd, int packKind, qv_cs_error error,
               const char* body, std::uint32_t length, const char* header, CVLWinTCPSocket* socket);
    void _callCache(std::uint32_t session, std::uint16_t cmd, int packKind, qv_cs_error error,
                    const char* body, std::uint32_t length, const char* header,
                    CVLWinTCPSocket* socket);
    void _callCacheAsync(std::uint32_t cacheSession, const std::string& key);
    void ClearCache();
    static std::string CacheKey(std::uint16_t cmd, const void* body, std::uint32_t length);
    static std::uint32_t NextCacheSession();

    void SaveLoginData(const google::protobuf::MessageLite& message);
    void SetSessionKey(const void* key, std::uint32_t length);
    void SetSecData(std::uint32_t value) { m_uSecData = value; }
    void SetUpdateSessionKeyTimer(unsigned ms);
    void SetActiveProtocolTimer(unsigned ms);
    void KillKeyTimers();
    // A tab process whose connection lives in the main process.
    bool InTab();
    // The main process relaying for tabs.
    bool RelaysForTabs();
    // Bodies that must never reach listeners or logs: key-renewal replies.
    virtual bool IsSecretAnswer(std::uint16_t cmd) const;

    int m_eLoginState = 0;
    std::map<std::uint32_t, OwnerMap> m_mapSessionCallBack;
    std::map<int, OwnerMap> m_mapCmdBind;
    std::map<std::uint32_t, int> m_mapSessionCmd;
    std::map<std::string, CachePtr> m_mapReqCache;
    std::map<std::uint32_t, CachePtr> m_mapAsyncCache;
    std::map<std::uint32_t, CachePtr> m_mapSessionReqCache;
    std::vector<CBaseSenderProtocolEventInterface*> m_vecFilter;
    std::map<int, int> m_mapCmdTimeOut;
    std::uint32_t m_uSecData = 0;
    qv_cs::SessionKey m_szSessionKey{};
    qv_cs::SessionKey m_szLastSessionKey{};
    int m_nKeepAliveFail = 0;
    int m_eConnectType = CS_CONN_NONE;
    unsigned m_uCloseReason = 0;
    std::string m_strLoginData;
};

LINKHOUSE_EXPORT int CreateBaseSenderProtocol(CBaseSenderProtocol** out);
LINKHOUSE_EXPORT void DestroyBaseSenderProtocol(CBaseSenderProtocol* instance);
