#include <Linkhouse/CReportMgr.h>

#include <Linkhouse/CSyncHttpNetwork.h>
#include <Linkhouse/MiniThread.h>

#include <Bedrock/OMWarn.h>
#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_User.h>
#include <Logbook/Logbook.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <platform/atomicfile.h>
#include <platform/facade.h>
#include <platform/kernel.h>
#include <platform/wnd.h>
#include <vlqv_msg.pb.h>

#include "Report/ReportBody.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/utsname.h>
#include <unistd.h>

using linkhouse::report::PerfCounters;

namespace {

plat::FacadeSlot<CReportMgr> g_instance;

// Process-wide, written by Init and SetUserID and read by the report thread.
std::atomic<std::uint64_t> g_userId{0};
std::mutex g_identityLock;
std::string g_clientVersion = "0";  // guarded by g_identityLock
std::string g_buildVersion = "0";   // guarded by g_identityLock
std::string g_deviceId;             // guarded by g_identityLock

std::int64_t NowSeconds() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    const std::uint64_t t = (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<std::int64_t>((t - 116444736000000000ULL) / 10000000ULL);
}

std::string ReadLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

std::string DeviceType() {
    const std::string maker = ReadLine("/sys/class/dmi/id/sys_vendor");
    const std::string model = ReadLine("/sys/class/dmi/id/product_name");
    return maker.empty() || model.empty() ? std::string("unknow") : maker + "-" + model;
}

std::string OsType() {
    utsname u{};
    int major = 0, minor = 0, build = 0;
    if (::uname(&u) == 0) std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
    char text[64];
    std::snprintf(text, sizeof text, "Linux %d.%d.%d", major, minor, build);
    return text;
}

void WaitMs(HANDLE event, DWORD ms) { WaitForSingleObject(event, ms); }

}  // namespace

// The queue and its sender: posts at the sixth record, on demand, or after
// a quiet minute.
class CReportThread : public minilib::CThread {
public:
    CReportThread() : m_hReportEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~CReportThread() override {
        StopAndWait();
        CloseHandle(m_hReportEvent);
    }

    void Stop() override {
        minilib::CThread::Stop();
        std::lock_guard lock(m_mu);
        if (m_sender) m_sender->Abort();
    }

    void AddReport(const CReportData& data) {
        {
            std::lock_guard lock(m_mu);
            m_queue.push_back(data);
        }
        SetEvent(m_hReportEvent);
    }

    void Flush() {
        m_bImmediate = true;
        SetEvent(m_hReportEvent);
    }

    void OnRunning() override {
        while (!m_bStop) {
            ResetEvent(m_hStopEvent);
            ResetEvent(m_hReportEvent);
            // A record or flush that came while the events were reset is
            // looked at here, not a minute later.
            if (m_bStop) break;
            if (Due()) {
                SendStep();
                continue;
            }
            const HANDLE handles[2] = {m_hStopEvent, m_hReportEvent};
            const DWORD r = WaitForMultipleObjects(2, handles, FALSE, 60000);
            if (r == WAIT_OBJECT_0 + 1) {
                if (Due()) SendStep();
            } else if (r == WAIT_OBJECT_0 || r == WAIT_TIMEOUT) {
                SendStep();
            }
        }
        std::lock_guard lock(m_mu);
        if (m_sender) m_sender->Abort();
    }

private:
    bool Due() {
        std::lock_guard lock(m_mu);
        return m_bImmediate || m_queue.size() >= 6;
    }

    void SendStep() {
        m_bImmediate = false;
        std::shared_ptr<CSyncHttpNetwork> sender;
        {
            std::lock_guard lock(m_mu);
            sender = m_sender;
        }
        if (sender) {
            sender->Reset();
            // Posts at least a second apart, unless a stop comes.
            if (!m_bStop) WaitMs(m_hStopEvent, 1000);
        } else {
            sender = std::make_shared<CSyncHttpNetwork>();
            std::lock_guard lock(m_mu);
            m_sender = sender;
        }
        std::vector<CReportData> records;
        {
            std::lock_guard lock(m_mu);
            records.swap(m_queue);
        }
        if (records.empty() || m_bStop) return;
        linkhouse::report::Identity who;
        linkhouse::report::Envelope envelope;
        {
            std::lock_guard lock(g_identityLock);
            who.clientVersion = g_clientVersion;
            who.buildVersion = g_buildVersion;
            envelope.uniqueId = g_deviceId;
        }
        who.userId = static_cast<std::int64_t>(g_userId.load());
        envelope.now = NowSeconds();
        envelope.devType = DeviceType();
        envelope.osType = OsType();
        const std::string body = linkhouse::report::PostBody(records, who, envelope);
        if (body.empty() || m_bStop) return;
        sender->m_strContentType = u"application/json; charset=utf-8";
        int code = 0;
        sender->Post(body.data(), static_cast<int>(body.size()), code);
        if (code != 0 && Logbook::IsLevelEnable(3))
            Logbook(3, "NETWORK", "CReportMgr", "CReportThread::SendStep", __LINE__)
                << "report post failed, error = " << code << ", records = "
                << static_cast<unsigned>(records.size());
    }

    HANDLE m_hReportEvent;
    std::atomic<bool> m_bImmediate{false};
    std::mutex m_mu;
    std::vector<CReportData> m_queue;             // guarded by m_mu
    std::shared_ptr<CSyncHttpNetwork> m_sender;   // guarded by m_mu
};

// The main process's performance: one sample a minute, a report every
// twelve hours, the counters kept in ReportData.dat for the next start.
class CReport23Thread : public minilib::CThread {
public:
    CReport23Thread() : m_hLagEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        WCHAR folder[VL_COMM_PATH_CAPACITY] = {};
        if (IComm_Path::GetCommFolderPath(0, folder)) {
            m_path = plat::FsPathFromWide(folder);
            if (!m_path.empty()) m_path /= "ReportData.dat";
        }
    }
    ~CReport23Thread() override {
        StopAndWait();
        CloseHandle(m_hLagEvent);
        if (!m_path.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(m_path.parent_path(), ec);
            const std::string text = linkhouse::report::PerfFileText(m_counters);
            if (!plat::SaveFileAtomic(m_path, text.data(), text.size())) OM_WARN();
        }
    }

    // Counted here and taken by the thread: an event alone would fold two
    // lags signalled before the thread looked into one.
    void RecordLag() {
        ++m_pendingLags;
        SetEvent(m_hLagEvent);
    }

    void OnRunning() override {
        PerfCounters stored;
        std::ifstream in(m_path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty() && linkhouse::report::ParsePerfFile(text, &stored) && stored.usable != 0) {
            const CReportData r = stored.ToReport();
            CReportMgr::Report(&r);
        }
        while (!m_bStop) {
            // The lag event is not reset here: a lag signalled before the
            // wait still counts.
            ResetEvent(m_hStopEvent);
            if (m_bStop) break;
            const HANDLE handles[2] = {m_hStopEvent, m_hLagEvent};
            const DWORD r = WaitForMultipleObjects(2, handles, FALSE, 60000);
            if (r == WAIT_OBJECT_0 + 1) {
                m_counters.lagCount += m_pendingLags.exchange(0);
                continue;
            }
            if (r != WAIT_TIMEOUT) continue;
            if (++m_counters.minutes >= 720) {
                const CReportData report = m_counters.ToReport();
                CReportMgr::Report(&report);
                m_counters = PerfCounters();
            }
            if (m_counters.usable == 0) {
                const int monitors = GetSystemMetrics(SM_CMONITORS);
                if (monitors > 0) m_counters.monitorCount = static_cast<std::uint32_t>(monitors);
                const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN);
                const int h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
                if (w > 0 && h > 0) m_counters.resolutionSum = static_cast<std::uint32_t>(w) * static_cast<std::uint32_t>(h);
                m_counters.usable = 1;
            }
            Sample();
        }
        m_counters.lagCount += m_pendingLags.exchange(0);
    }

private:
    static std::uint64_t CpuTicks() {
        std::ifstream in("/proc/self/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(text.substr(close + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
        std::uint64_t user = 0, sys = 0;
        fields >> user >> sys;
        return user + sys;
    }

    void Sample() {
        const std::uint64_t before = CpuTicks();
        const ULONGLONG start = GetTickCount64();
        WaitMs(m_hStopEvent, 1000);
        const ULONGLONG elapsed = GetTickCount64() - start;
        const std::uint64_t after = CpuTicks();
        const long hz = ::sysconf(_SC_CLK_TCK);
        std::uint32_t cpu = 0;
        if (hz > 0 && elapsed > 0 && after >= before)
            cpu = static_cast<std::uint32_t>((after - before) * 1000ULL * 100ULL / (std::uint64_t(hz) * elapsed));
        std::uint64_t residentPages = 0, size = 0;
        std::ifstream statm("/proc/self/statm");
        statm >> size >> residentPages;
        const std::uint64_t bytes = residentPages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        m_counters.AddSample(cpu, static_cast<std::uint32_t>(bytes >> 20));
    }

    HANDLE m_hLagEvent;
    std::atomic<std::uint32_t> m_pendingLags{0};
    std::filesystem::path m_path;
    PerfCounters m_counters;  // the thread's own until it has ended
};

CReportMgr::CReportMgr() : m_reportThread(std::make_unique<CReportThread>()) {
    if (ITabIPCMgr::IsMain()) m_perfThread = std::make_unique<CReport23Thread>();
}

CReportMgr::~CReportMgr() {
    // The performance thread queues through the facade, which is closed by
    // now: it ends first, then the queue goes with the report thread.
    m_perfThread.reset();
    m_reportThread.reset();
}

void CReportMgr::Init() {
    if (!g_instance.Create([] { return new CReportMgr(); })) return;
    const auto hold = g_instance.Get();
    if (!hold) return;
    hold->_Init();
}

void CReportMgr::Uninit() {
    {
        const auto hold = g_instance.Get();
        if (!hold) return;
        hold->_Uninit();
    }
    g_instance.Destroy();
}

void CReportMgr::Report(std::uint32_t reportId, std::map<std::string, std::string> values) {
    const auto hold = g_instance.Get();
    if (hold) hold->_Report(reportId, std::move(values));
}

void CReportMgr::Report(const CReportData* data) {
    const auto hold = g_instance.Get();
    if (hold) hold->_Report(data);
}

void CReportMgr::ReportConfig() {
    const auto hold = g_instance.Get();
    if (hold) hold->_ReportConfig();
}

void CReportMgr::RecordLag() {
    const auto hold = g_instance.Get();
    if (hold) hold->_RecordLag();
}

void CReportMgr::SetUserID(std::uint64_t userId) {
    const auto hold = g_instance.Get();
    if (hold) hold->_SetUserID(userId);
}

void CReportMgr::DoReportImmediately() {
    const auto hold = g_instance.Get();
    if (hold) hold->_DoReportImmediately();
}

bool CReportMgr::GetAddressType(const char* ip, char* out) {
    const auto hold = g_instance.Get();
    return hold && hold->_GetAddressType(ip, out);
}

void CReportMgr::_Init() {
    int clientVersion = 0, buildVersion = 0;
    if (const auto blob = ICommConfig::GetCommBlob("App", "Version")) {
        std::istringstream in(*blob);
        int v[5] = {};
        for (int& x : v)
            if (!(in >> x)) break;
        clientVersion = v[4];
        buildVersion = v[2];
        CommSettings::SaveCommInt("report", "ClientVersion", clientVersion);
        CommSettings::SaveCommInt("report", "BuildVersion", buildVersion);
    }
    if (clientVersion == 0)
        clientVersion = static_cast<int>(CommSettings::GetCommInt("report", "ClientVersion", 0));
    if (buildVersion == 0)
        buildVersion = static_cast<int>(CommSettings::GetCommInt("report", "BuildVersion", 0));
    {
        std::lock_guard lock(g_identityLock);
        // At most 8 digits each, as the collector expects.
        g_clientVersion = std::to_string(clientVersion).substr(0, 8);
        g_buildVersion = std::to_string(buildVersion).substr(0, 8);
        if (g_deviceId.empty()) {
            char id[65] = {};
            GetDeviceIDEx(id);
            g_deviceId = id;
        }
    }
    if (g_userId.load() == 0) {
        const auto uid = CommSettings::GetCommInt(
            "report", "uid", static_cast<std::int64_t>(IData_User::Login_GetUserID()));
        g_userId = static_cast<std::uint64_t>(uid);
    }
    CConfigLedgerbank::Init();
    if (!m_reportThread->IsRunning()) m_reportThread->Start();
    if (m_perfThread && !m_perfThread->IsRunning()) m_perfThread->Start();
    ITabIPCMsgDispatch::Bind(
        kLagTabMessage,
        [](unsigned, TabMsgBody body, TabMsgBody*) {
            if (body && body->p1() == 1) CReportMgr::RecordLag();
            return true;
        },
        this);
    _LoadAdaptersInfo();
}

void CReportMgr::_Uninit() {
    if (m_perfThread) {
        m_perfThread->Stop();
        m_perfThread->WaitForExit(1000);
    }
    m_reportThread->Stop();
    m_reportThread->WaitForExit(1000);
    CConfigLedgerbank::Uninit();
    ITabIPCMsgDispatch::UnBind(this);
}

void CReportMgr::Queue(const CReportData& data) {
    if (g_userId.load() < 1000) _SetUserID(IData_User::Login_GetUserID());
    m_reportThread->AddReport(data);
}

void CReportMgr::_Report(std::uint32_t reportId, std::map<std::string, std::string> values) {
    CReportData data;
    data.m_mapKeys = std::move(values);
    data.m_nReportType = static_cast<std::int32_t>(reportId);
    data.m_nTime = NowSeconds();
    if (reportId == 0 || data.m_mapKeys.empty()) return;
    Queue(data);
}

void CReportMgr::_Report(const CReportData* data) {
    if (!data || data->m_nReportType == 0 || data->m_mapKeys.empty()) return;
    Queue(*data);
}

void CReportMgr::_ReportConfig() {
    if (!ITabIPCMgr::IsMain()) return;
    CConfigLedgerbank* store = CConfigLedgerbank::GetInstance(false);
    if (!store) return;
    ReportDataList* list = nullptr;
    if (store->Load(&list) > 0 && list) {
        for (const CReportData* r : *list)
            if (r && !r->m_mapKeys.empty() && r->m_nReportType != 0) Queue(*r);
        m_reportThread->Flush();
    }
    CConfigLedgerbank::ReleaseList(&list);
}

void CReportMgr::_RecordLag() {
    if (ITabIPCMgr::IsMain()) {
        if (m_perfThread) m_perfThread->RecordLag();
        return;
    }
    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_p1(1);
    ITabIPCMsgDispatch::SendToMain(kLagTabMessage, body, true, nullptr);
}

void CReportMgr::_SetUserID(std::uint64_t userId) {
    g_userId = userId;
    CommSettings::SaveCommInt("report", "uid", static_cast<std::int64_t>(userId));
}

void CReportMgr::_DoReportImmediately() { m_reportThread->Flush(); }

bool CReportMgr::_GetAddressType(const char* ip, char* out) {
    const auto found = ip ? m_addressTypes.find(ip) : m_addressTypes.end();
    const std::string& kind = found != m_addressTypes.end() ? found->second : std::string("lan");
    if (out) std::memcpy(out, kind.c_str(), kind.size() + 1);
    return found != m_addressTypes.end();
}

namespace {

// The interface's kind in the adapter numbering: the hardware type, with a
// wireless device as 802.11 and a device of no hardware as "virtual".
void DescribeInterface(const std::string& name, std::string* description, unsigned* type) {
    const std::string sys = "/sys/class/net/" + name;
    std::error_code ec;
    const auto real = std::filesystem::canonical(sys, ec);
    if (!ec && real.string().find("/devices/virtual/") != std::string::npos) {
        *description = name + " virtual";
        *type = 0;
        return;
    }
    *description = name;
    if (std::filesystem::exists(sys + "/wireless", ec) || std::filesystem::exists(sys + "/phy80211", ec)) {
        *type = 71;
        return;
    }
    const std::string hw = ReadLine((sys + "/type").c_str());
    const long arp = hw.empty() ? -1 : std::strtol(hw.c_str(), nullptr, 10);
    switch (arp) {
        case ARPHRD_ETHER: *type = 6; break;
        case ARPHRD_IEEE80211: *type = 71; break;
        case ARPHRD_IEEE802_TR: *type = 9; break;
        case ARPHRD_FDDI: *type = 15; break;
        case ARPHRD_SLIP: *type = 28; break;
        default: *type = 1; break;
    }
}

}  // namespace

void CReportMgr::_LoadAdaptersInfo() {
    m_addressTypes.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return;
    // Adapters in first-seen order, each with its sorted addresses.
    std::vector<std::pair<std::string, std::set<std::string>>> adapters;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        if (!*text || std::strcmp(text, "0.0.0.0") == 0) continue;
        auto it = std::find_if(adapters.begin(), adapters.end(),
                               [&](const auto& e) { return e.first == a->ifa_name; });
        if (it == adapters.end()) it = adapters.insert(adapters.end(), {a->ifa_name, {}});
        it->second.insert(text);
    }
    ::freeifaddrs(list);
    for (const auto& [name, addresses] : adapters) {
        std::string description;
        unsigned type = 0;
        DescribeInterface(name, &description, &type);
        const std::string kind = linkhouse::report::AdapterKind(description, type);
        if (kind.empty()) continue;
        for (const std::string& ip : addresses) {
            if (Logbook::IsLevelEnable(3))
                Logbook(3, "NETWORK", "CReportMgr", "CReportMgr::_LoadAdaptersInfo", __LINE__)
                    << "LoadAdaptersInfo ip = " << ip << " type = " << kind;
            m_addressTypes.emplace(ip, kind);
        }
    }
}
