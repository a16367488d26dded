// Display, drive and network-adapter facts from this system's own sources:
// the X display when there is one, sysfs for drives and adapters.
#include <Bedrock/OMSystem.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>


#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------------ display
// The X library is loaded only when a display is configured, so machines
// without one need no X at all.
struct XDisplayApi {
    using Open = void* (*)(const char*);
    using Close = int (*)(void*);
    using Count = int (*)(void*);
    using Measure = int (*)(void*, int);
    void* lib = nullptr;
    Open open = nullptr;
    Close close = nullptr;
    Count screenCount = nullptr;
    Measure width = nullptr;
    Measure height = nullptr;

    XDisplayApi() {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) return;
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        open = reinterpret_cast<Open>(dlsym(lib, "XOpenDisplay"));
        close = reinterpret_cast<Close>(dlsym(lib, "XCloseDisplay"));
        screenCount = reinterpret_cast<Count>(dlsym(lib, "XScreenCount"));
        width = reinterpret_cast<Measure>(dlsym(lib, "XDisplayWidth"));
        height = reinterpret_cast<Measure>(dlsym(lib, "XDisplayHeight"));
    }
    bool ok() const { return open && close && screenCount && width && height; }
};

// Runs fn(display) on a freshly opened display; false without one.
template <typename Fn>
bool WithDisplay(Fn fn) {
    XDisplayApi api;
    if (!api.ok()) return false;
    void* display = api.open(nullptr);
    if (!display) return false;
    const bool ok = fn(api, display);
    api.close(display);
    return ok;
}

// ------------------------------------------------------------------- sysfs
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whole disks with a device behind them (no loop, RAM or mapper devices),
// in name order.
std::vector<std::string> PhysicalDrives() {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it("/sys/block", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code exists;
        if (fs::exists(it->path() / "device", exists)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The drive's serial text: leading blanks dropped, cut at the next blank.
std::string DriveSerial(const std::string& drive) {
    const fs::path base = fs::path("/sys/block") / drive;
    std::string raw = ReadText(base / "device" / "serial");
    if (raw.empty()) raw = ReadText(base / "serial");
    if (raw.empty()) {
        // SCSI unit serial number page: 4 header bytes, then the text.
        const std::string page = ReadText(base / "device" / "vpd_pg80");
        if (page.size() > 4) raw = page.substr(4);
    }
    size_t start = 0;
    while (start < raw.size() && std::isspace(static_cast<unsigned char>(raw[start]))) ++start;
    size_t end = start;
    while (end < raw.size() && !std::isspace(static_cast<unsigned char>(raw[end])) && raw[end]) ++end;
    return raw.substr(start, end - start);
}

std::atomic<int> g_winMajor{10};
std::atomic<int> g_winMinor{0};

const char16_t* const kVersionNames[] = {
    u"Unknown", u"Before 2000", nullptr, nullptr, nullptr, u"2000", u"XP", u"Server 2003",
    u"Vista",   nullptr,        u"7",    nullptr, u"8",    u"8.1", u"10", u"After 10"};

}  // namespace

namespace OM {

int GetDisplayDeviceCount() {
    int count = 0;
    WithDisplay([&](XDisplayApi& api, void* d) {
        count = api.screenCount(d);
        return true;
    });
    return count > 0 ? count : 0;
}

bool GetDisplayDeviceSize(int index, SIZE* out) {
    if (out) *out = SIZE{0, 0};
    if (index < 0 || !out) {
        OM_WARN();
        return false;
    }
    const bool ok = WithDisplay([&](XDisplayApi& api, void* d) {
        if (index >= api.screenCount(d)) return false;
        out->cx = api.width(d, index);
        out->cy = api.height(d, index);
        return true;
    });
    if (!ok) OM_WARN();
    return ok;
}

WCHAR GetWindowsSystemPartitionLetter() {
    // The client's paths see this system as one drive.
    return u'C';
}

bool GetPhysicalDriveSerialNumberByIndex(int index, char* out) {
    if (index < 0 || !out) {
        OM_WARN();
        return false;
    }
    const std::vector<std::string> drives = PhysicalDrives();
    const std::string serial =
        static_cast<size_t>(index) < drives.size() ? DriveSerial(drives[static_cast<size_t>(index)])
                                                   : std::string();
    if (serial.empty()) {
        OM_WARN();
        return false;
    }
    OM::StrCopy(out, serial.c_str(), OM_SYSINFO_CAPACITY);
    return true;
}

bool GetSystemPhysicalDriveSerialNumber(char* out) {
    if (!out) {
        OM_WARN();
        return false;
    }
    // The disk that holds the root file system: its block device, or the
    // disk a partition belongs to.
    struct stat st {};
    std::error_code ec;
    fs::path dev;
    if (::stat("/", &st) == 0) {
        char link[64];
        std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(st.st_dev), minor(st.st_dev));
        dev = fs::canonical(link, ec);
    }
    if (!dev.empty() && !ec && fs::exists(dev / "partition", ec)) dev = dev.parent_path();
    const std::vector<std::string> drives = PhysicalDrives();
    const auto it = dev.empty() ? drives.end()
                                : std::find(drives.begin(), drives.end(), dev.filename().string());
    if (it == drives.end()) {
        OM_WARN();
        return false;
    }
    return GetPhysicalDriveSerialNumberByIndex(static_cast<int>(it - drives.begin()), out);
}

bool GetMACAddress(char* out, int adapterPos, bool withDashes) {
    if (!out || adapterPos < 0 || adapterPos > 254) {
        OM_WARN();
        return false;
    }
    // Hardware adapters in interface order; loopback and address-less ones
    // do not count.
    std::vector<std::pair<int, std::string>> adapters;
    std::error_code ec;
    for (fs::directory_iterator it("/sys/class/net", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        unsigned b[6];
        const std::string addr = ReadText(e.path() / "address");
        if (std::sscanf(addr.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4],
                        &b[5]) != 6 ||
            (b[0] | b[1] | b[2] | b[3] | b[4] | b[5]) == 0) {
            continue;
        }
        char text[OM_MAC_CAPACITY];
        OM::om_sprintf(text, OM_MAC_CAPACITY,
                      withDashes ? "%02X-%02X-%02X-%02X-%02X-%02X" : "%02X%02X%02X%02X%02X%02X",
                      b[0], b[1], b[2], b[3], b[4], b[5]);
        adapters.emplace_back(std::atoi(ReadText(e.path() / "ifindex").c_str()), text);
    }
    std::sort(adapters.begin(), adapters.end());
    if (static_cast<size_t>(adapterPos) >= adapters.size()) {
        OM_WARN();
        return false;
    }
    OM::StrCopy(out, adapters[static_cast<size_t>(adapterPos)].second.c_str(), OM_MAC_CAPACITY);
    return true;
}

bool SetWindowsVersionText(const char* text) {
    int major = 0, minor = 0, used = 0;
    if (!text || std::sscanf(text, "%d.%d%n", &major, &minor, &used) != 2 ||
        text[used] != 0 || major < 0 || minor < 0 || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        OM_WARN();
        return false;
    }
    g_winMajor = major;
    g_winMinor = minor;
    return true;
}

OMWindowsVer GetWindowsVer() {
    const int major = g_winMajor, minor = g_winMinor;
    const auto is = [&](int ma, int mi) { return major == ma && minor == mi; };
    if (major < 5) return OMWinVer_Before2000;
    if (is(5, 0)) return OMWinVer_2000;
    if (is(5, 1)) return OMWinVer_XP;
    if (major == 5) return OMWinVer_Server2003;
    if (is(6, 0)) return OMWinVer_Vista;
    if (is(6, 1)) return OMWinVer_7;
    if (is(6, 2)) return OMWinVer_8;
    if (major == 6) return OMWinVer_8_1;
    if (is(10, 0)) return OMWinVer_10;
    if (major >= 10) return OMWinVer_After10;
    return OMWinVer_Unknown;
}

WCHAR* GetWindowsVerName(OMWindowsVer ver, WCHAR* out) {
    if (!out) {
        OM_WARN();
        return out;
    }
    const auto index = static_cast<unsigned>(ver);
    const char16_t* name =
        index < std::size(kVersionNames) && kVersionNames[index] ? kVersionNames[index] : u"Unknown";
    OM::StrCopy(out, name, OM_WINVER_NAME_CAPACITY);
    return out;
}

}  // namespace OM
