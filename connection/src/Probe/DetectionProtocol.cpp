#include <Linkhouse/DetectionProtocol.h>

#include <Linkhouse/LinkhouseSettings.h>
#include <Linkhouse/MiniThread.h>
#include <Linkhouse/PacketFrame.h>

#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_Timer.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_ErrCode.h>
#include <Logbook/Logbook.h>
#include <platform/kernel.h>

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>

#include <poll.h>

namespace {

std::atomic<std::uint16_t> g_clientVersion{0};
std::atomic<std::uint8_t> g_versionType{0};
std::atomic<unsigned> g_lastTestId{0};

std::string Narrow(const char16_t* s) {
    std::string out;
    if (!s) return out;
    for (; *s; ++s) {
        const char16_t c = *s;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void CurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

#define PROBE_LOG() \
    if (Logbook::IsLevelEnable(3)) Logbook(3, "NETWORK", "DetectionProtocol", "CCheckThread::OnRunning", __LINE__)

}  // namespace

// Whom a probe reports to; the test object clears it when it goes, so a
// probe that outlives its test reaches nothing.
struct DetectionLink {
    std::mutex mu;
    DetectionProtocol* owner = nullptr;  // guarded by mu
};

class CCheckThread : public minilib::CThread {
public:
    CCheckThread(std::string address, int port, std::shared_ptr<DetectionLink> link, std::uint32_t serial,
                 int pingMethod, std::uint32_t timeLimit, DetectionProtocol::SendFn send,
                 DetectionProtocol::RecvFn recv, DetectionProtocol::Proxy proxy)
        : m_address(std::move(address)),
          m_port(port),
          m_link(std::move(link)),
          m_serial(serial),
          m_pingMethod(pingMethod),
          m_timeoutMs(std::max<std::uint32_t>(timeLimit / 5, 1000)),
          m_send(std::move(send)),
          m_recv(std::move(recv)),
          m_proxy(std::move(proxy)) {}
    ~CCheckThread() override { StopAndWait(); }

    void OnRunning() override;
    DWORD OnExit() override {
        if (!m_bStop) {
            std::lock_guard lock(m_link->mu);
            if (m_link->owner) m_link->owner->ThreadFinshedCallBack(this);
        }
        return 0;
    }

    const std::string m_address;
    const int m_port;
    std::uint64_t m_start = 0, m_connect = 0, m_response = 0;

private:
    // Waits until the socket is ready for `events` or the time is up; false
    // on time-out, error or a stop request.
    bool WaitSocket(curl_socket_t sock, short events, std::uint64_t deadline) {
        for (;;) {
            if (m_bStop) return false;
            const std::uint64_t now = GetTickCount64Real();
            if (now >= deadline) return false;
            pollfd p{sock, events, 0};
            // Short slices, so a stop request is seen quickly.
            const int slice = int(std::min<std::uint64_t>(deadline - now, 100));
            const int r = ::poll(&p, 1, slice);
            if (r > 0) return (p.revents & (events | POLLERR | POLLHUP)) != 0;
            if (r < 0 && errno != EINTR) return false;
        }
    }
    static std::uint64_t GetTickCount64Real() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return std::uint64_t(ts.tv_sec) * 1000 + std::uint64_t(ts.tv_nsec) / 1000000;
    }
    // Receives exactly n bytes; a read that finds nothing yet waits for the
    // socket within the probe time-out.
    bool RecvExact(CURL* curl, curl_socket_t sock, char* out, std::size_t n) {
        const std::uint64_t deadline = GetTickCount64Real() + m_timeoutMs;
        std::size_t got = 0;
        while (got < n) {
            if (m_bStop) return false;
            std::size_t now = 0;
            const CURLcode rc = curl_easy_recv(curl, out + got, n - got, &now);
            if (rc == CURLE_AGAIN) {
                if (!WaitSocket(sock, POLLIN, deadline)) return false;
                continue;
            }
            if (rc != CURLE_OK || now == 0) return false;  // failure or closed
            got += now;
        }
        return true;
    }
    bool SendAll(CURL* curl, curl_socket_t sock, const char* data, std::size_t n) {
        const std::uint64_t deadline = GetTickCount64Real() + m_timeoutMs;
        std::size_t sent = 0;
        while (sent < n) {
            std::size_t now = 0;
            const CURLcode rc = curl_easy_send(curl, data + sent, n - sent, &now);
            if (rc == CURLE_AGAIN) {
                if (!WaitSocket(sock, POLLOUT, deadline)) return false;
                continue;
            }
            if (rc != CURLE_OK) {
                PROBE_LOG() << "curl_easy_send ip = " << m_address << "error = " << curl_easy_strerror(rc);
                return false;
            }
            sent += now;
        }
        return true;
    }
    void Probe(CURL* curl);

    std::shared_ptr<DetectionLink> m_link;
    const std::uint32_t m_serial;
    const int m_pingMethod;
    const std::uint32_t m_timeoutMs;
    DetectionProtocol::SendFn m_send;
    DetectionProtocol::RecvFn m_recv;
    DetectionProtocol::Proxy m_proxy;
};

void CCheckThread::OnRunning() {
    m_start = m_connect = m_response = 0;
    if (m_address.empty()) return;
    // The first probes of a test object start 10 ms apart.
    if (m_serial < 10) WaitForSingleObject(m_hStopEvent, m_serial * 10);
    if (m_bStop) return;
    m_start = GetTickCount64();
    CURL* curl = curl_easy_init();
    if (!curl) return;
    Probe(curl);
    curl_easy_cleanup(curl);
}

void CCheckThread::Probe(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_URL, m_address.c_str());
    curl_easy_setopt(curl, CURLOPT_PORT, long(m_port));
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_timeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (m_proxy.kind != 0 && m_proxy.port != 0) {
        const long type = m_proxy.kind == 1   ? CURLPROXY_SOCKS4
                          : m_proxy.kind == 2 ? CURLPROXY_SOCKS4A
                          : m_proxy.kind == 3 ? CURLPROXY_SOCKS5
                                              : CURLPROXY_HTTP;
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, type);
        const std::string address = m_proxy.host + ":" + std::to_string(m_proxy.port);
        curl_easy_setopt(curl, CURLOPT_PROXY, address.c_str());
        if (!m_proxy.user.empty() && !m_proxy.password.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, m_proxy.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, m_proxy.password.c_str());
        }
        // A CONNECT tunnel to the target, not a request to the proxy.
        if (type == CURLPROXY_HTTP) curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
    }
    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        PROBE_LOG() << "curl_easy_perform ip = " << m_address << "error = " << curl_easy_strerror(rc);
        return;
    }
    curl_socket_t sock = CURL_SOCKET_BAD;
    rc = curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &sock);
    if (rc != CURLE_OK || sock == CURL_SOCKET_BAD) {
        PROBE_LOG() << "curl_easy_getinfo ip = " << m_address << "error = " << curl_easy_strerror(rc);
        return;
    }
    if (!WaitSocket(sock, POLLOUT, GetTickCount64Real() + m_timeoutMs)) {
        PROBE_LOG() << "timeout error ip = " << m_address;
        return;
    }
    m_connect = GetTickCount64();
    if (m_pingMethod != 1) {
        m_response = m_connect + 1;
        return;
    }
    if (!m_send) return;
    std::vector<char> request(qv_cs::kHeaderSize + 10240, '\0');
    int command = 0;
    const int length = m_send(request.data() + qv_cs::kHeaderSize, 10240, &command);
    if (length <= 0 || length > 10240) {
        PROBE_LOG() << "pack error ip = " << m_address;
        return;
    }
    qv_cs::PROTOCOL_HEADER header;
    header.clientVersion = g_clientVersion.load();
    header.versionType = g_versionType.load();
    header.userId = 0;
    header.session = m_serial;
    header.command = static_cast<std::uint16_t>(command);
    header.bodyLength = static_cast<std::uint32_t>(length);
    qv_cs::PackHeader(header, reinterpret_cast<std::uint8_t*>(request.data()));
    if (!SendAll(curl, sock, request.data(), qv_cs::kHeaderSize + std::size_t(length))) return;
    WaitSocket(sock, POLLIN, GetTickCount64Real() + m_timeoutMs);
    if (m_bStop) return;
    char raw[qv_cs::kHeaderSize];
    if (!RecvExact(curl, sock, raw, sizeof raw) || m_bStop) {
        PROBE_LOG() << "RecvHeaderBuffer ip = " << m_address << "error!!";
        return;
    }
    const qv_cs::PROTOCOL_HEADER reply = qv_cs::UnpackHeader(reinterpret_cast<const std::uint8_t*>(raw));
    if (reply.bodyLength == 0 || reply.bodyLength > DetectionProtocol::kMaxReplyBody) {
        PROBE_LOG() << "RecvHeaderBuffer ip = " << m_address << "error!!";
        return;
    }
    if (reply.session != m_serial) {
        PROBE_LOG() << "RecvHeaderBuffer error dwSerialNO " << reply.session << " != m_dwSession " << m_serial;
        return;
    }
    std::vector<char> body(reply.bodyLength);
    if (!RecvExact(curl, sock, body.data(), body.size()) || m_bStop) return;
    if (m_recv) {
        if (m_recv(body.data(), int(body.size()), reply.command))
            m_response = GetTickCount64();
        else
            PROBE_LOG() << "_pCheckFuc fail ip = " << m_address;
    }
}

DetectionProtocol::DetectionProtocol() : m_id(++g_lastTestId), m_link(std::make_shared<DetectionLink>()) {
    CurlGlobalInit();
    m_link->owner = this;
    IMgr_Event::AddHandler(kDoneEvent, this);
}

DetectionProtocol::~DetectionProtocol() {
    {
        std::lock_guard lock(m_lock);
        m_busy = false;
    }
    IMgr_Event::RemoveHandler(kDoneEvent, this);
    TerminateAll(1000);
    std::lock_guard lock(m_link->mu);
    m_link->owner = nullptr;
}

bool DetectionProtocol::StartConnectTest(const std::vector<std::string>* addresses, SendFn send, RecvFn recv,
                                         ResultFn result, FinishFn finish) {
    std::lock_guard lock(m_lock);
    if (const auto blob = ICommConfig::GetCommBlob("App", "Version")) {
        std::istringstream in(*blob);
        int major = 0, minor = 0;
        in >> major >> minor;
        g_clientVersion = static_cast<std::uint16_t>(major * 100 + minor);
    }
    g_versionType = static_cast<std::uint8_t>(IData_ErrCode::GetLanguageID());
    m_addressCount = addresses ? addresses->size() : 0;
    if (m_addressCount == 0) return false;
    IMgr_Timer::SetTimer(this, kTimerId, kTimeLimitMs, false, nullptr);
    m_results.clear();
    m_busy = true;
    const int pingMethod = static_cast<int>(CommSettings::GetCommInt("IPOptimization", "PingMethod", 1));
    const int port = linkhouse::ConnectPort();
    for (const std::string& address : *addresses) {
        const std::uint32_t serial = ++m_serial;
        auto probe = std::make_unique<CCheckThread>(address, port, m_link, serial, pingMethod, kTimeLimitMs, send,
                                                    recv, m_proxy);
        CCheckThread* raw = probe.get();
        m_probes[serial] = std::move(probe);
        raw->Start();
    }
    m_result = std::move(result);
    m_finish = std::move(finish);
    return true;
}

void DetectionProtocol::ThreadFinshedCallBack(CCheckThread* probe) {
    std::lock_guard lock(m_lock);
    if (probe->IsStopRequested()) return;  // a stopped probe never reports
    ConnectTestResult r;
    r.nConnectTime = probe->m_connect ? int(probe->m_connect - probe->m_start) : -1;
    r.nResponseTime = probe->m_response ? int(probe->m_response - probe->m_start) : -1;
    r.nPort = probe->m_port;
    r.strIP = probe->m_address;
    if (m_result) m_result(r.strIP.c_str(), r.nPort, r.nResponseTime);
    m_results.push_back(r);
    if (m_results.size() == m_addressCount) {
        OMLParam param;
        IMgr_Event::NotifyEvent(kDoneEvent, m_id, param, true);
    }
}

void DetectionProtocol::CallFinish() {
    FinishFn finish;
    std::vector<ConnectTestResult> results;
    {
        std::lock_guard lock(m_lock);
        if (!m_finish || !m_busy) return;
        finish = m_finish;
        results = m_results;
        m_busy = false;
    }
    finish(&results, this);
}

void DetectionProtocol::EventideProc(unsigned eventId, unsigned value, const OMLParam*) {
    if (eventId == 275) {
        OnTimer(value);
    } else if (eventId == kDoneEvent && value == m_id) {
        CallFinish();
    }
}

void DetectionProtocol::OnTimer(unsigned timerId) {
    if (timerId != kTimerId) return;
    CallFinish();
    StopTest();
}

namespace {

// A probe still running is stopped and left to end on its own: its thread
// never reaches the test again, and whoever waits for it is not the test.
void Dispose(std::unique_ptr<CCheckThread> probe) {
    if (probe->WaitForExit(0) == 1) return;  // ended: destroyed here
    std::thread([p = std::move(probe)]() mutable { p.reset(); }).detach();
}

}  // namespace

bool DetectionProtocol::StopTest() {
    std::lock_guard lock(m_lock);
    IMgr_Timer::KillTimer(this, kTimerId);
    for (auto it = m_probes.begin(); it != m_probes.end();) {
        it->second->Stop();
        if (it->second->WaitForExit(1) == 1) {
            it = m_probes.erase(it);
        } else {
            ++it;
        }
    }
    m_results.clear();
    return true;
}

void DetectionProtocol::TerminateAll(std::uint32_t budgetMs) {
    std::lock_guard lock(m_lock);
    IMgr_Timer::KillTimer(this, kTimerId);
    for (auto& [serial, probe] : m_probes) probe->Stop();
    const ULONGLONG deadline = GetTickCount64() + budgetMs;
    for (auto& [serial, probe] : m_probes) {
        const ULONGLONG now = GetTickCount64();
        probe->WaitForExit(now < deadline ? DWORD(deadline - now) : 0);
    }
    for (auto& [serial, probe] : m_probes) Dispose(std::move(probe));
    m_probes.clear();
    m_results.clear();
}

bool DetectionProtocol::IsBusy() const {
    std::lock_guard lock(m_lock);
    return m_busy;
}

void DetectionProtocol::SetProxy(int kind, const char16_t* host, int port, const char16_t* user,
                                 const char16_t* password) {
    std::lock_guard lock(m_lock);
    m_proxy.kind = 0;
    m_proxy.port = 0;
    switch (kind) {
        case 1:
        case 2:
        case 3:
        case 4:
            m_proxy.kind = kind;
            if (host) m_proxy.host = Narrow(host);
            if (user) m_proxy.user = Narrow(user);
            if (password) m_proxy.password = Narrow(password);
            m_proxy.port = port;
            break;
        case 5: {
            WCHAR system[260] = {};
            int systemPort = 0;
            if (GetIEProxySetting(system, 260, &systemPort)) {
                m_proxy.host = Narrow(system);
                m_proxy.port = systemPort;
            }
            break;
        }
        case 11:
            m_proxy.kind = 4;
            m_proxy.host = linkhouse::RelayProxyHost();
            m_proxy.port = 80;
            break;
        default: break;
    }
}

long CreateDetectionProtocol(DetectionProtocol** out) {
    if (!out) return long(0x80004005);
    *out = new (std::nothrow) DetectionProtocol();
    return *out ? 0 : long(0x80004005);
}

void DestroyDetectionProtocol(DetectionProtocol* test) { delete test; }
