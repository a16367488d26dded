#include <Bedrock/OMSystem.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Common/CommSettings.h>
#include <platform/text.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#ifndef VL_CLIENT_VERSION
#define VL_CLIENT_VERSION "0 0 0 0 0"
#endif

namespace {

std::u16string Utf8ToWide(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string EnvOr(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string();
}

std::u16string WithSlash(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'/') folder.push_back(u'/');
    return folder;
}

bool CopyOut(const std::u16string& text, WCHAR* out) {
    if (!out) {
        OM_WARN();
        return false;
    }
    out[0] = 0;
    if (text.empty() || text.size() + 1 > static_cast<std::size_t>(VL_COMM_PATH_CAPACITY))
        return false;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return true;
}

struct PathState {
    std::mutex lock;
    std::uint64_t userId = 0;
    std::u16string rootForTesting;
};

PathState& Paths() {
    static auto* state = new PathState;
    return *state;
}

struct ConfigState {
    std::mutex lock;
    std::map<std::pair<std::string, std::string>, std::string> values;
};

ConfigState& Config() {
    static auto* state = new ConfigState;
    return *state;
}

const std::map<std::pair<std::string, std::string>, std::string>& Defaults() {
    static const std::map<std::pair<std::string, std::string>, std::string> defaults{
        {{"App", "Version"}, VL_CLIENT_VERSION},
        {{"IM", "UseTIMSDK"}, "1"},
    };
    return defaults;
}

}  // namespace

std::u16string IComm_Path::GetDataRoot() {
    {
        PathState& state = Paths();
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.rootForTesting.empty()) return WithSlash(state.rootForTesting);
    }
    std::string root = EnvOr("VL_DATA_DIR");
    if (root.empty()) {
        const std::string xdg = EnvOr("XDG_DATA_HOME");
        const std::string home = EnvOr("HOME");
        if (!xdg.empty())
            root = xdg + "/vlclient";
        else if (!home.empty())
            root = home + "/.local/share/vlclient";
    }
    return WithSlash(Utf8ToWide(root));
}

void IComm_Path::SetDataRootForTesting(const std::u16string& root) {
    PathState& state = Paths();
    std::lock_guard<std::mutex> guard(state.lock);
    state.rootForTesting = root;
}

void IComm_Path::SetLoginUserID(std::uint64_t userId) {
    PathState& state = Paths();
    std::lock_guard<std::mutex> guard(state.lock);
    state.userId = userId;
}

bool IComm_Path::GetUserFolderPath(WCHAR* out) {
    std::uint64_t userId = 0;
    {
        PathState& state = Paths();
        std::lock_guard<std::mutex> guard(state.lock);
        userId = state.userId;
    }
    const std::u16string root = GetDataRoot();
    if (userId == 0 || root.empty()) return CopyOut({}, out);
    return CopyOut(root + u"Users/" + Utf8ToWide(std::to_string(userId)) + u"/", out);
}

bool IComm_Path::GetCommFolderPath(int kind, WCHAR* out) {
    const std::u16string root = GetDataRoot();
    if (kind != 0 || root.empty()) return CopyOut({}, out);
    return CopyOut(root + u"Common/", out);
}

bool IComm_Path::GetCommFilePath(int kind, WCHAR* out) {
    const std::u16string root = GetDataRoot();
    const char16_t* name = kind == 2   ? u"ErrCode.dat"
                           : kind == 4 ? u"LiveRoomRecords.dat"
                                       : nullptr;
    if (!name || root.empty()) return CopyOut({}, out);
    return CopyOut(root + u"Common/" + name, out);
}

bool IComm_Path::GetMainAppFolderPath(int kind, WCHAR* out) {
    if (kind != 0) return CopyOut({}, out);
    return CopyOut(GetModuleFolderPath(), out);
}

std::shared_ptr<std::string> ICommConfig::GetCommBlob(const char* section, const char* key, bool) {
    if (!section || !key) {
        OM_WARN();
        return nullptr;
    }
    const auto name = std::make_pair(std::string(section), std::string(key));
    {
        ConfigState& state = Config();
        std::lock_guard<std::mutex> guard(state.lock);
        const auto it = state.values.find(name);
        if (it != state.values.end()) return std::make_shared<std::string>(it->second);
    }
    // Values set in this process win; then the user's saved settings; then
    // the built-in default.
    if (const auto stored = CommSettings::GetCommBlob(section, key))
        return std::make_shared<std::string>(*stored);
    const auto it = Defaults().find(name);
    if (it == Defaults().end()) return nullptr;
    return std::make_shared<std::string>(it->second);
}

void ICommConfig::SetCommBlob(const char* section, const char* key, const std::string& value) {
    if (!section || !key) {
        OM_WARN();
        return;
    }
    ConfigState& state = Config();
    std::lock_guard<std::mutex> guard(state.lock);
    state.values[{section, key}] = value;
}

void ICommConfig::RemoveCommBlob(const char* section, const char* key) {
    if (!section || !key) return;
    ConfigState& state = Config();
    std::lock_guard<std::mutex> guard(state.lock);
    state.values.erase({section, key});
}

void ICommConfig::ResetForTesting() {
    ConfigState& state = Config();
    std::lock_guard<std::mutex> guard(state.lock);
    state.values.clear();
}

bool GetBestMacAddr(char* out) {
    if (!out) {
        OM_WARN();
        return false;
    }
    out[0] = 0;
    for (int pos = 0; pos < 255; ++pos) {
        char mac[OM::OM_SYSINFO_CAPACITY] = {};
        if (!OM::GetMACAddress(mac, pos, true)) break;
        if (std::strcmp(mac, "00-00-00-00-00-00") == 0) continue;
        std::strncpy(out, mac, 31);
        out[31] = 0;
        return true;
    }
    return false;
}

int GetMonthLastDay(int year, int month) {
    return OM::GetYearMonthLastDay(year, month);
}

bool IsUseTIMSDK() {
    const auto value = ICommConfig::GetCommBlob("IM", "UseTIMSDK");
    return value && *value != "0";
}

std::u16string GetModuleFolderPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string text(path, static_cast<std::size_t>(n));
    const auto slash = text.rfind('/');
    if (slash == std::string::npos) return {};
    return Utf8ToWide(text.substr(0, slash + 1));
}

std::u16string GetAppDataFolderPath() {
    std::string folder = EnvOr("XDG_CONFIG_HOME");
    if (folder.empty()) {
        const std::string home = EnvOr("HOME");
        if (home.empty()) return {};
        folder = home + "/.config";
    }
    return WithSlash(Utf8ToWide(folder));
}

namespace Util {
std::string BytesToHex(const void* data, std::size_t length) {
    if (!data || length == 0) return {};
    static const char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
    return out;
}
}  // namespace Util
