// One TCP connection to a broker server: frames commands in the 32-byte
// header, queues and writes them without blocking, reassembles packets,
// matches replies to waiting requests by session and times out requests and
// silent connections. Every event goes to one listener, the connection that
// owns the socket. Owner thread only: all calls and events run there.
#pragma once

#include <Linkhouse/LinkhouseExport.h>
#include <Linkhouse/PacketFrame.h>
#include <platform/asyncsocket.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBaseProtocol;

class LINKHOUSE_EXPORT CVLWinTCPSocket : public CAsyncSocketEx {
public:
    enum ConnState { kNotConnected = 0, kConnected = 1, kClosed = 2, kClosing = 3 };
    static constexpr unsigned kPackTimerId = 255;
    static constexpr unsigned kSilenceTimerId = 256;  // SOCKET_TIMEOUT_ID
    static constexpr unsigned kSilenceIntervalMs = 30000;

    CVLWinTCPSocket();
    ~CVLWinTCPSocket() override;

    void SetListener(CBaseProtocol* listener) { m_listener = listener; }
    void SetName(const char* name);
    const std::string& Name() const { return m_name; }

    bool CreateSocket();
    bool Connect(const std::u16string& host, unsigned port);
    // The session number, or 0 when nothing was queued.
    std::uint32_t Send(std::uint16_t cmd, const void* body, std::uint32_t length,
                       const void* route, std::uint32_t routeLength, int seconds);
    void Close(bool abort);
    void Release();
    void SetClientInfo(std::uint16_t clientVersion, std::uint8_t versionType, std::uint32_t userId);
    void SetProxyInfo(int mode, const WCHAR* host, unsigned port, const WCHAR* user,
                      const WCHAR* password);
    int GetLastSocketError() const { return m_lastError; }
    int ConnectionState() const { return m_state; }
    std::uint16_t ClientVersion() const { return m_clientVersion; }
    // Requests waiting for a reply (queued or written).
    std::size_t WaitingCount() const { return m_waiting.size(); }

    void OnTimer(unsigned id);

protected:
    void OnConnect(int errorCode) override;
    void OnReceive(int errorCode) override;
    void OnSend(int errorCode) override;
    void OnClose(int errorCode) override;

private:
    struct Pack {
        std::vector<std::uint8_t> packet;
        std::uint16_t command = 0;
        int secondsLeft = 1;
        std::uint32_t queuedAt = 0;
        std::uint32_t session = 0;
    };
    using PackPtr = std::shared_ptr<Pack>;

    void SendTask();
    void ClearQueues();
    void Shutdown();  // our side stops sending; the close follows
    void StartTimers();
    void StopTimers();
    void DispatchPackets(std::vector<qv_cs::Packet>& packets);

    CBaseProtocol* m_listener = nullptr;
    std::string m_name;
    int m_state = kNotConnected;
    enum { kSendNotReady = 0, kSendBusy = 1, kSendIdle = 2 } m_sendState = kSendNotReady;
    std::deque<PackPtr> m_queue;
    std::map<std::uint32_t, PackPtr> m_waiting;
    PackPtr m_current;
    std::size_t m_sendOffset = 0;
    qv_cs::StreamFramer m_framer{0};
    std::uint16_t m_clientVersion = 0;
    std::uint8_t m_versionType = 0;
    std::uint32_t m_userId = 0;
    std::uint32_t m_sessionCounter = 0;
    std::uint32_t m_lastRecvTick = 0;
    std::uint64_t m_generation = 0;
    int m_lastError = 0;
    plat::proxy::Settings m_proxySettings;
    bool m_nextSendPosted = false;
};
