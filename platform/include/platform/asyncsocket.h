// Asynchronous TCP sockets in the Winsock style: network events (connect,
// read, write, close) arrive as calls of the socket's virtual handlers on
// the thread that created it, delivered through a hidden window of that
// thread, so they run inside its ordinary message loop next to its timers.
//
// One process-wide reactor thread waits on epoll and posts the events; a
// resolver thread turns host names into addresses. A proxy layer, when set
// before Connect, runs its handshake on the owner thread and the socket
// reports OnConnect(0) only once the tunnel stands. A proxy failure reports
// WSAECONNABORTED, never a time-out or a refusal, and ProxyError() tells why.
//
// Create, Connect, Close and the destructor belong to the creating thread.
#pragma once

#include <platform/proxy.h>
#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Winsock error numbers, reported through GetLastError / WSAGetLastError.
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEMSGSIZE 10040
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_DATA 11004

#define SOCKET_ERROR (-1)
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

VLPLATFORM_EXPORT int WSAGetLastError();
VLPLATFORM_EXPORT void WSASetLastError(int error);

namespace plat {

// The Winsock number for an errno value (WSAEWOULDBLOCK for EAGAIN...).
VLPLATFORM_EXPORT int WsaErrorFromErrno(int err);

}  // namespace plat

class VLPLATFORM_EXPORT CAsyncSocketEx {
public:
    CAsyncSocketEx();
    virtual ~CAsyncSocketEx();
    CAsyncSocketEx(const CAsyncSocketEx&) = delete;
    CAsyncSocketEx& operator=(const CAsyncSocketEx&) = delete;

    // Shared with the reactor and resolver threads; opaque outside the layer.
    struct Entry;

    // A fresh TCP socket selecting every network event; closes any earlier one.
    BOOL Create();
    // Sets or clears (type None) the proxy layer used by the next Connect.
    void SetProxy(const plat::proxy::Settings& settings);
    const plat::proxy::Settings& Proxy() const { return m_proxy; }
    // Starts connecting; FALSE with WSAGetLastError on an immediate failure.
    // The result arrives as OnConnect. Host names are resolved off-thread.
    BOOL Connect(const char* host, UINT port);
    // Bytes written, or SOCKET_ERROR (WSAEWOULDBLOCK: OnSend follows when
    // writing is possible again).
    int Send(const void* data, int size);
    // Bytes read, 0 at the peer's orderly close, or SOCKET_ERROR.
    int Receive(void* buffer, int size);
    BOOL ShutDown(int how = SD_SEND);
    void Close();
    bool IsCreated() const;

    // Deadline for the connect and the proxy handshake, in ms of the platform
    // clock (WSAETIMEDOUT when it passes). Default 20 s.
    void SetConnectTimeout(UINT ms) { m_connectTimeoutMs = ms; }
    plat::proxy::Error ProxyError() const { return m_proxyError; }
    // The hidden window the events arrive through (null before Create).
    HWND NotifyWindow() const { return m_hwnd; }

protected:
    virtual void OnConnect(int errorCode);
    virtual void OnReceive(int errorCode);
    virtual void OnSend(int errorCode);
    virtual void OnClose(int errorCode);

private:
    enum class State { None, Created, Resolving, Connecting, Handshaking, Connected, Closed };
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void HandleEvents(std::uint32_t events);
    void HandleResolved();
    void StartConnect();
    void ConnectDone(int error);
    void ProxyRead();
    bool ProxyWrite();
    // Adds `want` to the interests and re-arms; `handled` events are no
    // longer in flight.
    void Arm(std::uint32_t want, std::uint32_t handled = 0);
    void KillDeadline();

    std::shared_ptr<Entry> m_entry;
    HWND m_hwnd = nullptr;
    State m_state = State::None;
    plat::proxy::Settings m_proxy;
    plat::proxy::Error m_proxyError = plat::proxy::Error::None;
    std::unique_ptr<plat::proxy::Handshake> m_handshake;
    std::vector<std::uint8_t> m_proxyOut;   // handshake bytes not yet written
    std::vector<std::uint8_t> m_pending;    // peer bytes read past the proxy reply
    std::string m_targetHost;
    std::uint16_t m_targetPort = 0;
    UINT m_connectTimeoutMs = 20000;
    bool m_closeReported = false;
};
