#include <Common/CommUtil.h>
#include <Ledgerbank/ConnectIPList.h>
#include <Logbook/Logbook.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Built-in login host; deployments set "Ledgerbank"/"DefaultConnectHost".
constexpr const char* kDefaultHost = "login.vlclient.net";

std::string DefaultHost() {
    const auto setting = ICommConfig::GetCommBlob("Ledgerbank", "DefaultConnectHost");
    return setting && !setting->empty() ? *setting : std::string(kDefaultHost);
}

void LogNetwork(int line, const char* function, const std::string& text) {
    if (Logbook::IsLevelEnable(3)) Logbook(3, "NETWORK", "ConnectIPList", function, line) << text;
}

}  // namespace

class CConnectIPList {
public:
    std::recursive_mutex lock;
    std::vector<std::string> addresses;
    std::atomic<int> count{0};

    void AddDefaultWhenEmpty() {
        if (addresses.empty()) {
            addresses.push_back(DefaultHost());
            count = 1;
        }
    }
};

namespace {

// The one list of the process. Init and Uninit run at start-up and exit on
// the main thread; the pointer is atomic for readers on other threads.
std::atomic<CConnectIPList*> g_list{nullptr};
std::mutex& LifeLock() {
    static auto* lock = new std::mutex;  // never destroyed: reached at exit
    return *lock;
}

}  // namespace

void ICConnectIPList::Init() {
    std::lock_guard guard(LifeLock());
    if (!g_list.load()) g_list.store(new CConnectIPList);
}

void ICConnectIPList::Uninit() {
    std::lock_guard guard(LifeLock());
    delete g_list.exchange(nullptr);
}

CConnectIPList* ICConnectIPList::GetConnectIPList(int create) {
    if (!g_list.load() && create != 0) Init();
    return g_list.load();
}

int ICConnectIPList::SetIPList(const char* text, unsigned) {
    CConnectIPList* list = g_list.load();
    if (!list) return -1;
    LogNetwork(__LINE__, "CConnectIPList::SetIPList", "CConnectIPList::SetIPLis ---------");
    std::lock_guard guard(list->lock);
    list->addresses.clear();
    if (text) {
        const char* line = text;
        for (;;) {
            const char* end = std::strchr(line, '\n');
            if (!end && !*line) break;
            std::string address(line,
                                end ? static_cast<std::size_t>(end - line) : std::strlen(line));
            LogNetwork(__LINE__, "CConnectIPList::SetIPList", "SetIPList IP = " + address);
            list->addresses.push_back(std::move(address));
            if (!end) break;
            line = end + 1;
        }
    }
    list->count = static_cast<int>(list->addresses.size());
    return list->count;
}

int ICConnectIPList::GetIPList(char* buffer, unsigned capacity) {
    CConnectIPList* list = g_list.load();
    if (!list) return -1;
    std::lock_guard guard(list->lock);
    list->AddDefaultWhenEmpty();
    std::string text;
    for (const auto& address : list->addresses) text += address + "\n";
    if (buffer && capacity > 0) {
        if (text.size() + 1 <= capacity)
            std::memcpy(buffer, text.c_str(), text.size() + 1);
        else
            buffer[0] = 0;
    }
    return static_cast<int>(list->addresses.size());
}

int ICConnectIPList::GetIPList(std::vector<std::string>** out) {
    CConnectIPList* list = g_list.load();
    if (!list) return -1;
    LogNetwork(__LINE__, "CConnectIPList::GetIPList", "CConnectIPList::GetIPList");
    std::lock_guard guard(list->lock);
    list->AddDefaultWhenEmpty();
    if (out) *out = &list->addresses;
    return static_cast<int>(list->addresses.size());
}

int ICConnectIPList::GetCount() {
    CConnectIPList* list = g_list.load();
    return list ? list->count.load() : -1;
}

int ICConnectIPList::GetFirstIP(char* buffer, unsigned capacity) {
    CConnectIPList* list = g_list.load();
    if (!list) return -1;
    std::lock_guard guard(list->lock);
    if (!buffer || capacity == 0 || list->addresses.empty()) return 0;
    const std::string& first = list->addresses.front();
    if (first.size() + 1 > capacity) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, first.c_str(), first.size() + 1);
    return static_cast<int>(first.size());
}

int ICConnectIPList::PutIPToFront(const char*, unsigned) {
    return g_list.load() ? 0 : -1;
}

int ICConnectIPList::PutIPToBack(const char*) {
    return g_list.load() ? 0 : -1;
}

int ICConnectIPList::RemoveIP(const char*) {
    return g_list.load() ? 0 : -1;
}
