#include <Linkhouse/CBaseProtocol.h>
#include <Linkhouse/CVLWinTCPSocket.h>

#include <Bedrock/OMWarn.h>
#include <Linkhouse/LinkhouseSettings.h>
#include <Common/IMessageDispatch.h>
#include <platform/kernel.h>

#include <algorithm>
#include <cstring>

#include "LinkLog.h"
#include "LinkText.h"

using qv_common::IMessageDispatch;

namespace {

constexpr std::uint32_t kLargeWrite = 1024000;
constexpr unsigned kSilenceCloseMs = 5 * CVLWinTCPSocket::kSilenceIntervalMs;

}  // namespace

CVLWinTCPSocket::CVLWinTCPSocket() : m_lastRecvTick(::GetTickCount()) {}

CVLWinTCPSocket::~CVLWinTCPSocket() {
    if (m_state == kConnected) Close(true);
    m_listener = nullptr;
    Release();
    IMessageDispatch::UnBind(this);
    m_state = kClosed;
}

void CVLWinTCPSocket::SetName(const char* name) {
    m_name = name ? std::string(name).substr(0, 9) : std::string();
}

bool CVLWinTCPSocket::CreateSocket() {
    Close(true);
    SetProxy(m_proxySettings);
    if (!Create()) {
        OM_WARN();
        return false;
    }
    m_state = kNotConnected;
    return true;
}

bool CVLWinTCPSocket::Connect(const std::u16string& host, unsigned port) {
    if (host.empty() || port == 0) return false;
    const std::string narrow = linkhouse::Narrow(host);
    if (narrow.empty() || narrow.size() >= 1024) return false;
    ++m_generation;
    m_lastError = 0;
    m_framer = qv_cs::StreamFramer(m_clientVersion);
    if (CAsyncSocketEx::Connect(narrow.c_str(), port)) return true;
    m_lastError = WSAGetLastError();
    return false;
}

std::uint32_t CVLWinTCPSocket::Send(std::uint16_t cmd, const void* body, std::uint32_t length,
                                    const void* route, std::uint32_t routeLength, int seconds) {
    if (m_state != kConnected) {
        OM_WARN();
        return 0;
    }
    if (cmd == 0 || !body || length == 0) return 0;
    auto pack = std::make_shared<Pack>();
    pack->session = qv_cs::NextSession(m_sessionCounter);
    pack->command = cmd;
    pack->secondsLeft = std::max(seconds, 1);
    pack->queuedAt = ::GetTickCount();
    pack->packet.assign(qv_cs::kHeaderSize + length, 0);
    qv_cs::PROTOCOL_HEADER h;
    h.clientVersion = m_clientVersion;
    h.versionType = m_versionType;
    h.userId = m_userId;
    h.session = pack->session;
    h.command = cmd;
    h.bodyLength = length;
    if (route) {
        std::memcpy(h.route.data(), route, std::min<std::uint32_t>(routeLength, qv_cs::kRouteSize));
    }
    qv_cs::PackHeader(h, pack->packet.data());
    std::memcpy(pack->packet.data() + qv_cs::kHeaderSize, body, length);
    m_queue.push_back(pack);
    m_waiting[pack->session] = pack;
    if (m_sendState == kSendIdle) SendTask();
    return pack->session;
}

void CVLWinTCPSocket::SendTask() {
    if (!m_current) {
        if (m_queue.empty()) {
            m_sendState = kSendIdle;
            return;
        }
        m_current = m_queue.front();
        m_queue.pop_front();
        m_sendOffset = 0;
    }
    if (m_current->packet.empty()) {
        LINKLOG(3, "SOCKET") << "m_pCurrentPack is NULL ";
        m_current.reset();
        m_sendState = kSendIdle;
        return;
    }
    const std::size_t remain = m_current->packet.size() - m_sendOffset;
    if (remain > kLargeWrite) OM_WARN();
    m_sendState = kSendBusy;
    const int n = CAsyncSocketEx::Send(m_current->packet.data() + m_sendOffset, int(remain));
    if (n == SOCKET_ERROR) {
        // WSAEWOULDBLOCK: OnSend resumes; other errors end in OnClose.
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) m_lastError = err;
        return;
    }
    m_sendOffset += std::size_t(n);
    if (m_sendOffset < m_current->packet.size()) return;  // OnSend brings the rest
    // The pack stays in the waiting table until its reply or time-out.
    m_current->packet.clear();
    m_current->packet.shrink_to_fit();
    m_current.reset();
    m_sendState = kSendIdle;
    if (!m_queue.empty() && !m_nextSendPosted) {
        // One packet per turn of the loop keeps the thread responsive.
        m_nextSendPosted = true;
        m_sendState = kSendBusy;
        const std::uint64_t generation = m_generation;
        IMessageDispatch::Asyn(
            [this, generation](qv_common::MsgBodyPtr) {
                m_nextSendPosted = false;
                if (generation != m_generation || m_state != kConnected) return;
                SendTask();
            },
            this);
    }
}

void CVLWinTCPSocket::OnSend(int errorCode) {
    if (errorCode) m_lastError = errorCode;
    if (m_state != kConnected) return;
    SendTask();
}

void CVLWinTCPSocket::OnReceive(int errorCode) {
    if (errorCode) m_lastError = errorCode;
    m_lastRecvTick = ::GetTickCount();
    if (m_state != kConnected) return;
    std::vector<qv_cs::Packet> packets;
    std::uint8_t buffer[65536];
    for (;;) {
        const int n = Receive(buffer, int(sizeof buffer));
        if (n == SOCKET_ERROR) {
            const int err = WSAGetLastError();
            if (err != WSAEWOULDBLOCK) m_lastError = err;
            break;
        }
        if (n == 0) break;  // the close notification follows
        if (m_framer.Feed(buffer, std::size_t(n), packets) != qv_cs::StreamFramer::Error::None) {
            OM_WARN();
            ClearQueues();
            Shutdown();
            break;
        }
    }
    DispatchPackets(packets);
}

void CVLWinTCPSocket::DispatchPackets(std::vector<qv_cs::Packet>& packets) {
    const std::uint64_t generation = m_generation;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        qv_cs::Packet& p = packets[i];
        if (generation != m_generation && i > 0) {
            LINKLOG(3, "SOCKET") << "CVLWinTCPSocket::OnErrorPack SerialNO = " << p.header.session
                                 << " " << p.header.command;
            OM_WARN();
            return;
        }
        if (!m_listener) return;
        const char* body = p.body.empty() ? nullptr : reinterpret_cast<const char*>(p.body.data());
        const auto length = std::uint32_t(p.body.size());
        const char* header = reinterpret_cast<const char*>(p.raw.data());
        if (p.header.IsPush()) {
            m_listener->OnPushPack(body, length, header, this);
            continue;
        }
        auto it = m_waiting.find(p.header.session);
        if (it == m_waiting.end()) continue;  // timed out, cleared or never sent
        PackPtr keep = it->second;
        if (!body) m_waiting.erase(it);
        m_listener->OnRecvPack(body, length, header, this);
        if (body) m_waiting.erase(p.header.session);
    }
}

void CVLWinTCPSocket::OnTimer(unsigned id) {
    if (m_state != kConnected) return;
    if (id == kPackTimerId) {
        std::vector<PackPtr> expired;
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            PackPtr& pack = it->second;
            if (pack->secondsLeft > 0) {
                --pack->secondsLeft;
                ++it;
                continue;
            }
            if (pack == m_current && m_sendOffset > 0) {  // half written: spared this tick
                ++it;
                continue;
            }
            LINKLOG(2, "SOCKET") << "SecondsTimeOut, ProtocolPack = " << pack->session;
            if (pack == m_current) m_current.reset();
            m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), pack), m_queue.end());
            expired.push_back(pack);
            it = m_waiting.erase(it);
        }
        for (const PackPtr& pack : expired) {
            if (m_listener) m_listener->OnProtocolTimeOut(pack->session, pack->command, this);
        }
        if (!m_current && m_sendState == kSendBusy && !m_nextSendPosted) SendTask();
    } else if (id == kSilenceTimerId) {
        const std::uint32_t silence = ::GetTickCount() - m_lastRecvTick;
        if (silence > kSilenceIntervalMs) {
            LINKLOG(2, "SOCKET") << "CVLWinTCPSocket::OnTimer SOCKET_TIMEOUT_ID  SOCKET_TIMEOUT_INTERVAL";
            if (m_listener) m_listener->OnSocketTimeOut(this);
        }
        if (silence > kSilenceCloseMs && m_state == kConnected) {
            LINKLOG(3, "SOCKET") << "no server data for more than five intervals: disconnecting";
            OM_WARN();
            ClearQueues();
            Shutdown();
        }
    }
}

void CVLWinTCPSocket::StartTimers() {
    IMessageDispatch::SetTimer(kPackTimerId, 1000, [this](unsigned id) { OnTimer(id); }, this);
    IMessageDispatch::SetTimer(kSilenceTimerId, kSilenceIntervalMs,
                               [this](unsigned id) { OnTimer(id); }, this);
}

void CVLWinTCPSocket::StopTimers() {
    IMessageDispatch::KillTimer(kPackTimerId, this);
    IMessageDispatch::KillTimer(kSilenceTimerId, this);
}

void CVLWinTCPSocket::OnConnect(int errorCode) {
    if (errorCode) {
        m_lastError = errorCode;
        m_state = kNotConnected;
        m_sendState = kSendNotReady;
        ClearQueues();
        if (m_listener) m_listener->OnConnect(qv_cs_err_connect_failed, this);
        return;
    }
    StartTimers();
    m_lastRecvTick = ::GetTickCount();
    m_state = kConnected;
    m_sendState = kSendIdle;
    if (m_listener) m_listener->OnConnect(qv_cs_err_ok, this);
}

void CVLWinTCPSocket::OnClose(int errorCode) {
    if (errorCode) m_lastError = errorCode;
    if (m_state == kClosed && m_lastRecvTick == 0) return;
    if (m_state == kNotConnected) return;  // a connect that never stood reports OnConnect
    StopTimers();
    m_lastRecvTick = 0;
    ++m_generation;
    CAsyncSocketEx::Close();
    m_state = kClosed;
    ClearQueues();
    if (m_listener) m_listener->OnClose(qv_cs_err_remote_close, this);
}

void CVLWinTCPSocket::Shutdown() {
    ShutDown(SD_SEND);
    m_state = kClosing;
}

void CVLWinTCPSocket::Close(bool abort) {
    ClearQueues();
    if (!abort) {
        if (m_state == kConnected) Shutdown();
        return;
    }
    const int was = m_state;
    if (IsCreated()) {
        ShutDown(SD_BOTH);
        CAsyncSocketEx::Close();
    }
    if (was == kConnected || was == kClosing) {
        m_lastError = -21;
        StopTimers();
        m_lastRecvTick = 0;
        m_state = kClosed;
        ClearQueues();
        if (m_listener) m_listener->OnClose(qv_cs_err_local_close, this);
    }
}

void CVLWinTCPSocket::Release() {
    Close(true);
    StopTimers();
}

void CVLWinTCPSocket::ClearQueues() {
    m_waiting.clear();
    m_queue.clear();
    m_current.reset();
    m_sendOffset = 0;
    ++m_generation;
    m_framer.Reset();
    if (m_sendState == kSendBusy) m_sendState = m_state == kConnected ? kSendIdle : kSendNotReady;
}

void CVLWinTCPSocket::SetClientInfo(std::uint16_t clientVersion, std::uint8_t versionType,
                                    std::uint32_t userId) {
    m_clientVersion = clientVersion;
    m_versionType = versionType;
    m_userId = userId;
}

void CVLWinTCPSocket::SetProxyInfo(int mode, const WCHAR* host, unsigned port, const WCHAR* user,
                                   const WCHAR* password) {
    m_proxySettings = {};
    auto narrow = [](const WCHAR* s) { return s ? linkhouse::Narrow(std::u16string(s)) : std::string(); };
    using plat::proxy::Type;
    switch (mode) {
    case 1: m_proxySettings.type = Type::Socks4; break;
    case 2: m_proxySettings.type = Type::Socks4a; break;
    case 3: m_proxySettings.type = Type::Socks5; break;
    case 4: m_proxySettings.type = Type::Http11; break;
    case 11: {
        // The service's own relay: an HTTP CONNECT proxy on port 80.
        m_proxySettings.type = Type::Http11;
        m_proxySettings.host = linkhouse::RelayProxyHost();
        m_proxySettings.port = 80;
        return;
    }
    default: return;  // 0, 5 (system proxy: goes direct) and unknown modes
    }
    m_proxySettings.host = narrow(host);
    m_proxySettings.port = std::uint16_t(port);
    m_proxySettings.user = narrow(user);
    m_proxySettings.password = narrow(password);
    if (m_proxySettings.host.empty()) m_proxySettings = {};
}
