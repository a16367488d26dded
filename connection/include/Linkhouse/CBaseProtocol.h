// One broker connection as the rest of the layer sees it: a named connection
// with its address queue, its socket, its settings, the reconnect policy
// (bus timers 200001 and 200002), a per-command flood guard on sending and
// receive statistics. Owner thread only.
#pragma once

#include <Linkhouse/CSTypes.h>
#include <Linkhouse/CVLWinTCPSocket.h>
#include <Linkhouse/LinkhouseExport.h>
#include <Linkhouse/LinkhouseSettings.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace linkhouse {

// Flood reports (event 13920) go to the client reports; a hook installed
// here takes them instead (tests).
using FloodReportSink = std::function<void(int eventId, const char* ext1)>;
LINKHOUSE_EXPORT void SetFloodReportSink(FloodReportSink sink);

}  // namespace linkhouse

class LINKHOUSE_EXPORT CBaseProtocol {
public:
    static constexpr unsigned kRetryTimerId = 200001;
    static constexpr unsigned kDelayTimerId = 200002;

    struct ServerAddress {
        std::u16string host;
        unsigned port = 443;
    };

    CBaseProtocol();
    virtual ~CBaseProtocol();
    CBaseProtocol(const CBaseProtocol&) = delete;
    CBaseProtocol& operator=(const CBaseProtocol&) = delete;

    virtual void OnProtocolTimeOut(std::uint32_t session, std::uint16_t cmd,
                                   CVLWinTCPSocket* socket) = 0;
    virtual void OnSocketTimeOut(CVLWinTCPSocket* socket) = 0;
    virtual void OnConnect(int error, CVLWinTCPSocket* socket);
    virtual void OnClose(int error, CVLWinTCPSocket* socket);
    virtual void OnRecvPack(const char* body, std::uint32_t length, const char* header,
                            CVLWinTCPSocket* socket);
    virtual void OnPushPack(const char* body, std::uint32_t length, const char* header,
                            CVLWinTCPSocket* socket);
    virtual int IsConnect();
    // "%d:%lld\n" per command received within the last minute; empty pointer
    // when nothing was received.
    virtual std::shared_ptr<std::u16string> LogOut();
    virtual int Connect(int bInside, int reconnect);
    virtual int Disconnect(unsigned reason);

    void SetName(const char* name);
    const std::string& GetName() const { return m_name; }
    void SetIPList(const char* text);
    void SetIPList(const char* const* list, int count);
    void SetClientInfo(std::uint16_t clientVersion, std::uint8_t versionType, std::uint32_t userId);
    void SetProxyInfo(int mode, const WCHAR* host, unsigned port, const WCHAR* user,
                      const WCHAR* password);
    int GetLastSocketError() const;
    void KillAllTimer();

    // For tests and diagnostics.
    int RetryTimes() const { return m_nRetryTimes; }
    const std::deque<ServerAddress>& WorkingQueue() const { return m_ipQueue; }
    const std::vector<ServerAddress>& ConfiguredList() const { return m_configured; }
    const std::u16string& CurrentHostAddress() const { return m_strCurrentHostAddress; }
    CVLWinTCPSocket* Socket() const { return m_socket.get(); }

protected:
    // The flood guard, then the socket's framing send.
    virtual std::uint32_t Send(std::uint16_t cmd, const void* body, std::uint32_t length,
                               const void* route, std::uint32_t routeLength, int seconds);
    void ReConnectNext(unsigned delayMs);
    void CopyQueue();
    void OnTimerReconnect(unsigned id);
    void OnDelayReconnect(unsigned id);
    void SetTimer(unsigned id, unsigned ms);

    std::set<std::uint16_t> m_excludedCmds;
    std::uint32_t m_dwConnectStartTick = 0;
    std::uint32_t m_dwConnectedTick = 0;
    std::uint32_t m_dwFirstRecvTick = 0;
    bool m_bReconnect = false;
    int m_nRetryTimes = 0;
    std::u16string m_strCurrentHostAddress;
    std::string m_name;
    std::shared_ptr<CVLWinTCPSocket> m_socket;

private:
    struct tagRecordData {
        std::uint32_t windowStart = 0;
        std::uint32_t count = 0;
        std::uint64_t value = 0;
    };
    void CountReceived(const char* header, std::uint32_t length, bool reply);

    std::map<std::uint16_t, tagRecordData> m_sendStats;
    std::map<std::uint16_t, tagRecordData> m_recvStats;
    std::vector<ServerAddress> m_configured;
    std::deque<ServerAddress> m_ipQueue;
};
