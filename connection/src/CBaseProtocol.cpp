#include <Linkhouse/CBaseProtocol.h>
#include <Linkhouse/CReportMgr.h>

#include <Bedrock/OMWarn.h>
#include <Common/CommSettings.h>
#include <Common/IMessageDispatch.h>
#include <platform/kernel.h>
#include <platform/text.h>

#include <atomic>
#include <mutex>

#include "LinkLog.h"
#include "LinkText.h"

using qv_common::IMessageDispatch;

namespace linkhouse {
namespace {

std::mutex& SinkLock() {
    static auto* lock = new std::mutex;  // never destroyed: reports may come during exit
    return *lock;
}
FloodReportSink& Sink() {
    static auto* sink = new FloodReportSink;
    return *sink;
}

void Report(int eventId, const char* ext1) {
    FloodReportSink sink;
    {
        std::lock_guard<std::mutex> g(SinkLock());
        sink = Sink();
    }
    if (sink) {
        sink(eventId, ext1);
        return;
    }
    // The event form of a client report: id 4, the event id, the texts.
    std::map<std::string, std::string> values{{"event_id", std::to_string(eventId)}};
    if (ext1) values["ext1"] = ext1;
    CReportMgr::Report(4, std::move(values));
}

// One clock each for the send and the receive report, shared by every
// connection of the process.
std::atomic<std::uint32_t> g_lastSendReport{0};
std::atomic<bool> g_sendReported{false};
std::atomic<std::uint32_t> g_lastRecvReport{0};
std::atomic<bool> g_recvReported{false};

bool ReportDue(std::atomic<std::uint32_t>& last, std::atomic<bool>& any) {
    const std::uint32_t now = ::GetTickCount();
    if (any.load() && now - last.load() < 60000) return false;
    last = now;
    any = true;
    return true;
}

constexpr std::uint32_t kFloodWindowMs = 10000;

}  // namespace

void SetFloodReportSink(FloodReportSink sink) {
    std::lock_guard<std::mutex> g(SinkLock());
    Sink() = std::move(sink);
}

}  // namespace linkhouse

CBaseProtocol::CBaseProtocol() : m_socket(std::make_shared<CVLWinTCPSocket>()) {
    m_socket->SetListener(this);
}

CBaseProtocol::~CBaseProtocol() {
    IMessageDispatch::UnBind(this);
    if (m_socket) {
        m_socket->SetListener(nullptr);
        m_socket->Release();
    }
}

void CBaseProtocol::SetName(const char* name) {
    if (!name) {
        OM_WARN();
        return;
    }
    m_name = name;
    if (m_socket) m_socket->SetName(name);
}

void CBaseProtocol::SetIPList(const char* text) {
    if (IsConnect()) OM_WARN();
    if (!text || !*text) return;
    m_configured.clear();
    std::string all(text);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        // A CR-LF list would leave every entry but the last unusable.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) m_configured.push_back({linkhouse::Widen(line), unsigned(linkhouse::ConnectPort())});
        start = end + 1;
    }
    m_ipQueue.clear();
}

void CBaseProtocol::SetIPList(const char* const* list, int count) {
    if (IsConnect()) OM_WARN();
    if (!list || count <= 0) return;
    m_configured.clear();
    for (int i = 0; i < count; ++i) {
        if (list[i] && *list[i])
            m_configured.push_back({linkhouse::Widen(list[i]), unsigned(linkhouse::ConnectPort())});
    }
    m_ipQueue.clear();
}

void CBaseProtocol::SetClientInfo(std::uint16_t clientVersion, std::uint8_t versionType,
                                  std::uint32_t userId) {
    if (IsConnect()) {
        OM_WARN();
        return;
    }
    if (m_socket) m_socket->SetClientInfo(clientVersion, versionType, userId);
}

void CBaseProtocol::SetProxyInfo(int mode, const WCHAR* host, unsigned port, const WCHAR* user,
                                 const WCHAR* password) {
    if (IsConnect()) {
        OM_WARN();
        return;
    }
    if (m_socket) m_socket->SetProxyInfo(mode, host, port, user, password);
}

int CBaseProtocol::GetLastSocketError() const {
    return m_socket ? m_socket->GetLastSocketError() : 6;
}

int CBaseProtocol::IsConnect() {
    return m_socket && m_socket->ConnectionState() == CVLWinTCPSocket::kConnected ? 1 : 0;
}

void CBaseProtocol::CopyQueue() {
    m_ipQueue.clear();
    for (const ServerAddress& a : m_configured) m_ipQueue.push_back(a);
    if (!m_ipQueue.empty()) return;
    OM_WARN();
    // Deployment values; the defaults are placeholders that never resolve to
    // a real broker.
    const std::string fallback = CommSettings::GetCommString(
        "Linkhouse", "FallbackAddresses", "cs.example.net\n192.0.2.10\n192.0.2.11");
    std::size_t start = 0;
    while (start < fallback.size()) {
        std::size_t end = fallback.find('\n', start);
        if (end == std::string::npos) end = fallback.size();
        std::string line = fallback.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) m_ipQueue.push_back({linkhouse::Widen(line), unsigned(linkhouse::ConnectPort())});
        start = end + 1;
    }
}

int CBaseProtocol::Connect(int bInside, int reconnect) {
    if (IsConnect()) OM_WARN();
    if (!bInside) m_ipQueue.clear();
    m_bReconnect = reconnect != 0;
    m_dwFirstRecvTick = m_dwConnectStartTick = m_dwConnectedTick = 0;
    if (m_ipQueue.empty()) CopyQueue();
    if (m_ipQueue.empty()) {
        OM_WARN();
        return E_FAIL;
    }
    const ServerAddress front = m_ipQueue.front();
    m_dwConnectStartTick = ::GetTickCount();
    bool ok = m_socket && m_socket->CreateSocket();
    m_strCurrentHostAddress = front.host;
    ok = ok && m_socket->Connect(front.host, front.port);
    LINKLOG(m_name == "CCSShort" ? 1 : 3, "NETWORK")
        << "CBaseProtocol::Connect name = " << m_name << " bInside = " << bInside
        << " m_strCurrentHostAddress = " << m_strCurrentHostAddress;
    if (!ok) {
        // A connect the platform refused at once still follows the policy.
        ReConnectNext(5000);
        return E_FAIL;
    }
    return 0;
}

void CBaseProtocol::OnConnect(int error, CVLWinTCPSocket* socket) {
    LINKLOG(m_name == "CCSShort" ? 1 : 3, "NETWORK")
        << "CBaseProtocol::OnConnect name = " << m_name << " error = " << error;
    if (socket != m_socket.get()) OM_WARN();
    m_sendStats.clear();
    m_recvStats.clear();
    if (error) {
        const int last = GetLastSocketError();
        ReConnectNext(last == WSAETIMEDOUT || last == WSAECONNREFUSED ? 500 : 5000);
        return;
    }
    m_dwConnectedTick = ::GetTickCount();
    KillAllTimer();
}

void CBaseProtocol::SetTimer(unsigned id, unsigned ms) {
    KillAllTimer();
    // One shot per arming: the bus repeats timers, the policy never wants it.
    IMessageDispatch::SetTimer(
        id, ms,
        [this](unsigned timerId) {
            IMessageDispatch::KillTimer(timerId, this);
            if (timerId == kRetryTimerId)
                OnTimerReconnect(timerId);
            else
                OnDelayReconnect(timerId);
        },
        this);
}

void CBaseProtocol::KillAllTimer() {
    IMessageDispatch::KillTimer(kDelayTimerId, this);
    IMessageDispatch::KillTimer(kRetryTimerId, this);
}

void CBaseProtocol::ReConnectNext(unsigned delayMs) {
    LINKLOG(3, "NETWORK") << "CBaseProtocol::ReConnectNext Name = " << m_name
                          << " nElapse = " << delayMs
                          << " m_ipQueue.size() = " << unsigned(m_ipQueue.size())
                          << " m_nRetryTimes = " << m_nRetryTimes;
    if (m_ipQueue.size() > 1) {
        m_ipQueue.pop_front();
        SetTimer(kDelayTimerId, delayMs);
        return;
    }
    if (m_ipQueue.empty()) CopyQueue();
    if (m_nRetryTimes < 10) {
        ++m_nRetryTimes;
        SetTimer(kRetryTimerId, 10000u * unsigned(m_nRetryTimes));
    } else {
        KillAllTimer();
    }
}

void CBaseProtocol::OnDelayReconnect(unsigned) {
    IMessageDispatch::KillTimer(kDelayTimerId, this);
    if (!IsConnect() && m_bReconnect) Connect(1, 1);
}

void CBaseProtocol::OnTimerReconnect(unsigned) {
    if (m_ipQueue.empty()) OM_WARN();
    if (!IsConnect() && m_bReconnect) Connect(1, 1);
}

void CBaseProtocol::OnClose(int, CVLWinTCPSocket*) {
    if (m_bReconnect) {
        const std::uint32_t now = ::GetTickCount();
        const bool shortLived = m_dwConnectedTick != 0 && now - m_dwConnectedTick < 60000;
        if (shortLived && m_dwFirstRecvTick == 0) {
            ReConnectNext(1000);  // accepted and dropped: try the next address
        } else {
            SetTimer(kDelayTimerId, 5000);
        }
    }
    m_dwConnectedTick = 0;
}

int CBaseProtocol::Disconnect(unsigned reason) {
    LINKLOG(m_name == "CCSShort" ? 1 : 3, "NETWORK")
        << "CBaseProtocol::Disconnect ConnName = " << m_name << " CloseReason = " << reason;
    m_bReconnect = false;
    KillAllTimer();
    m_ipQueue.clear();
    if (m_socket) m_socket->Release();
    if (reason >= 1 && reason <= 3) {
        m_bReconnect = true;
        SetTimer(kDelayTimerId, 10000);
    }
    return 0;
}

std::uint32_t CBaseProtocol::Send(std::uint16_t cmd, const void* body, std::uint32_t length,
                                  const void* route, std::uint32_t routeLength, int seconds) {
    if (!m_excludedCmds.count(cmd)) {
        const std::uint32_t now = ::GetTickCount();
        tagRecordData& r = m_sendStats[cmd];
        if (r.windowStart == 0 || now - r.windowStart >= linkhouse::kFloodWindowMs ||
            std::uint32_t(r.value) != length) {
            r.windowStart = now ? now : 1;
            r.count = 0;
            r.value = length;
        } else {
            ++r.count;
        }
        if (r.count > 1000) {
            if (linkhouse::ReportDue(linkhouse::g_lastSendReport, linkhouse::g_sendReported))
                linkhouse::Report(13920, nullptr);
            return 0;
        }
        if (r.count > 200) {
            OM_WARN();
            LINKLOG(3, "NETWORK") << "Send too many time cmd = " << unsigned(cmd)
                                  << " count = " << r.count;
        }
    }
    return m_socket ? m_socket->Send(cmd, body, length, route, routeLength, seconds) : 0;
}

void CBaseProtocol::CountReceived(const char* header, std::uint32_t length, bool reply) {
    if (m_dwFirstRecvTick == 0) m_dwFirstRecvTick = ::GetTickCount() | 1u;
    if (reply && m_nRetryTimes != 0 && m_dwConnectedTick != 0 &&
        ::GetTickCount() - m_dwConnectedTick > 60000)
        m_nRetryTimes = 0;
    if (!header) return;
    const qv_cs::PROTOCOL_HEADER h = qv_cs::UnpackHeader(reinterpret_cast<const std::uint8_t*>(header));
    if (m_excludedCmds.count(h.command)) return;
    const std::uint32_t now = ::GetTickCount();
    tagRecordData& r = m_recvStats[h.command];
    if (r.windowStart == 0 || now - r.windowStart >= linkhouse::kFloodWindowMs) {
        r.windowStart = now ? now : 1;
        r.count = 0;
        r.value = length;
    } else {
        r.value += length;
        ++r.count;
    }
    if (r.value > 0x500000) {
        OM_WARN();
        LINKLOG(3, "NETWORK") << (reply ? "recv too many big data cmd = " : "push too many big data cmd = ")
                              << unsigned(h.command) << " count = " << r.count
                              << " length =" << static_cast<unsigned long long>(r.value);
        if (reply && linkhouse::ReportDue(linkhouse::g_lastRecvReport, linkhouse::g_recvReported))
            linkhouse::Report(13920, "RecvPack");
    }
}

void CBaseProtocol::OnRecvPack(const char*, std::uint32_t length, const char* header,
                               CVLWinTCPSocket*) {
    CountReceived(header, length, true);
}

void CBaseProtocol::OnPushPack(const char*, std::uint32_t length, const char* header,
                               CVLWinTCPSocket*) {
    CountReceived(header, length, false);
}

std::shared_ptr<std::u16string> CBaseProtocol::LogOut() {
    if (m_recvStats.empty()) return {};
    auto out = std::make_shared<std::u16string>();
    const std::uint32_t now = ::GetTickCount();
    for (const auto& [cmd, r] : m_recvStats) {
        if (now - r.windowStart > 60000) continue;
        const std::string line =
            std::to_string(cmd) + ":" + std::to_string(static_cast<long long>(r.value)) + "\n";
        out->append(line.begin(), line.end());
    }
    return out;
}
