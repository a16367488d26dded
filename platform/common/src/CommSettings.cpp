#include <Common/CommSettings.h>

#include <Bedrock/OMFileHelper.h>
#include <platform/text.h>

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

using Section = std::map<std::string, std::string>;
using Store = std::map<std::string, Section>;

std::u16string Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::u16string out(std::size_t(std::max(n, 0)), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(const WCHAR* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();
    return out;
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

std::string Home() { return EnvOr("HOME", "/tmp"); }

// Values keep any byte; a line break or backslash is written escaped so a
// value can never start a line of its own.
std::string Escape(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char n = text[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ValidName(const char* name) {
    if (!name || !*name) return false;
    return std::strpbrk(name, "[]=\r\n") == nullptr;
}

class ConfigFiles {
public:
    static ConfigFiles& Get() {
        // Made on first use and never destroyed: settings are read from
        // static destructors of other libraries at exit.
        static ConfigFiles& files = *new ConfigFiles;
        return files;
    }

    std::mutex mu;

    std::string FolderLocked() const {
        if (!m_folder.empty()) return m_folder;
        return EnvOr("XDG_CONFIG_HOME", Home() + "/.config") + "/vlclient";
    }
    void UseFolderLocked(const std::string& folder) {
        m_folder = folder;
        m_loaded[0] = m_loaded[1] = false;
        m_store[0].clear();
        m_store[1].clear();
    }

    Store& StoreLocked(int which) {
        if (!m_loaded[which]) {
            m_store[which] = Load(Path(which));
            m_loaded[which] = true;
        }
        return m_store[which];
    }

    bool SaveLocked(int which) {
        std::error_code ec;
        const std::string folder = FolderLocked();
        std::filesystem::create_directories(folder, ec);
        ::chmod(folder.c_str(), 0700);
        std::string text;
        for (const auto& [section, keys] : m_store[which]) {
            if (keys.empty()) continue;
            text += "[" + section + "]\n";
            for (const auto& [key, value] : keys) text += key + "=" + Escape(value) + "\n";
        }
        const std::u16string path = Wide(Path(which));
        // New files are made with mode 0600 and a replaced file keeps its mode.
        return OMFileHelper::SaveDataToFile(path.c_str(), text.data(), int(text.size()));
    }

private:
    std::string Path(int which) const {
        return FolderLocked() + (which == 1 ? "/secrets.conf" : "/common.conf");
    }

    static Store Load(const std::string& path) {
        Store store;
        std::ifstream in(path, std::ios::binary);
        std::string line, section;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#' || line[0] == ';') continue;
            if (line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                continue;
            }
            const auto eq = line.find('=');
            if (eq == std::string::npos || eq == 0 || section.empty()) continue;
            store[section][line.substr(0, eq)] = Unescape(line.substr(eq + 1));
        }
        return store;
    }

    std::string m_folder;
    bool m_loaded[2] = {false, false};
    Store m_store[2];
};

int Which(int flag) { return (flag & CommSettings::kSecret) ? 1 : 0; }

bool CopyWide(const std::string& utf8, WCHAR* buffer, int capacity) {
    if (!buffer || capacity <= 0) return false;
    const std::u16string w = Wide(utf8);
    if (int(w.size()) + 1 > capacity) {
        buffer[0] = 0;
        return false;
    }
    std::copy(w.begin(), w.end(), buffer);
    buffer[w.size()] = 0;
    return true;
}

void CopyNarrow(const std::string& text, char* buffer, std::size_t capacity) {
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

}  // namespace

std::shared_ptr<const std::string> CommSettings::GetCommBlob(const char* section, const char* key,
                                                            int flag) {
    if (!ValidName(section) || !ValidName(key)) return nullptr;
    auto& files = ConfigFiles::Get();
    std::lock_guard lock(files.mu);
    Store& store = files.StoreLocked(Which(flag));
    auto s = store.find(section);
    if (s == store.end()) return nullptr;
    auto k = s->second.find(key);
    if (k == s->second.end()) return nullptr;
    return std::make_shared<const std::string>(k->second);
}

bool CommSettings::SaveCommBlob(const char* section, const char* key, const std::string& value,
                               int flags) {
    if (!ValidName(section) || !ValidName(key)) return false;
    auto& files = ConfigFiles::Get();
    std::lock_guard lock(files.mu);
    Section& keys = files.StoreLocked(Which(flags))[section];
    auto old = keys.find(key);
    const bool had = old != keys.end();
    const std::string before = had ? old->second : std::string();
    keys[key] = value;
    if (files.SaveLocked(Which(flags))) return true;
    // The file is as it was; so is what we hand out.
    if (had)
        keys[key] = before;
    else
        keys.erase(key);
    return false;
}

bool CommSettings::DeleteComm(const char* section, const char* key, int flags) {
    if (!ValidName(section) || !ValidName(key)) return false;
    auto& files = ConfigFiles::Get();
    std::lock_guard lock(files.mu);
    Section& keys = files.StoreLocked(Which(flags))[section];
    auto it = keys.find(key);
    if (it == keys.end()) return true;
    const std::string before = it->second;
    keys.erase(it);
    if (files.SaveLocked(Which(flags))) return true;
    keys[key] = before;
    return false;
}

std::int64_t CommSettings::GetCommInt(const char* section, const char* key, std::int64_t def,
                                     int flag) {
    auto text = GetCommBlob(section, key, flag);
    if (!text || text->empty()) return def;
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    return ec == std::errc() && ptr == end ? value : def;
}

bool CommSettings::SaveCommInt(const char* section, const char* key, std::int64_t value, int flags) {
    return SaveCommBlob(section, key, std::to_string(value), flags);
}

std::string CommSettings::GetCommString(const char* section, const char* key, const std::string& def,
                                       int flag) {
    auto text = GetCommBlob(section, key, flag);
    return text ? *text : def;
}

void CommSettings::UseFolder(const std::string& folder) {
    auto& files = ConfigFiles::Get();
    std::lock_guard lock(files.mu);
    files.UseFolderLocked(folder);
}

std::string CommSettings::Folder() {
    auto& files = ConfigFiles::Get();
    std::lock_guard lock(files.mu);
    return files.FolderLocked();
}

bool GetGlobalProxyInfo(StoreProxyInfo* info) {
    if (!info) return false;
    *info = StoreProxyInfo{};
    info->nType = int(CommSettings::GetCommInt("Proxy", "Type", 0));
    info->nPort = int(CommSettings::GetCommInt("Proxy", "Port", 0));
    CopyNarrow(CommSettings::GetCommString("Proxy", "Host", ""), info->szHost, sizeof info->szHost);
    CopyNarrow(CommSettings::GetCommString("Proxy", "User", ""), info->szUser, sizeof info->szUser);
    CopyNarrow(CommSettings::GetCommString("Proxy", "Password", "", CommSettings::kSecret),
               info->szPassword, sizeof info->szPassword);
    return true;
}

bool SaveGlobalProxyInfo(const StoreProxyInfo& info) {
    return CommSettings::SaveCommInt("Proxy", "Type", info.nType) &&
           CommSettings::SaveCommBlob("Proxy", "Host", info.szHost) &&
           CommSettings::SaveCommInt("Proxy", "Port", info.nPort) &&
           CommSettings::SaveCommBlob("Proxy", "User", info.szUser) &&
           CommSettings::SaveCommBlob("Proxy", "Password", info.szPassword, CommSettings::kSecret);
}

bool GetIEProxySetting(WCHAR* host, int capacity, int* port) {
    std::string url;
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
        url = EnvOr(name, "");
        if (!url.empty()) break;
    }
    if (url.empty()) return false;
    int defaultPort = 80;
    if (auto scheme = url.find("://"); scheme != std::string::npos) {
        if (url.compare(0, scheme, "https") == 0) defaultPort = 443;
        url.erase(0, scheme + 3);
    }
    url = url.substr(0, url.find('/'));
    if (auto at = url.rfind('@'); at != std::string::npos) url.erase(0, at + 1);
    std::string name;
    std::string portText;
    if (!url.empty() && url[0] == '[') {
        const auto close = url.find(']');
        if (close == std::string::npos) return false;
        name = url.substr(1, close - 1);
        if (close + 1 < url.size() && url[close + 1] == ':') portText = url.substr(close + 2);
    } else {
        const auto colon = url.find(':');
        name = url.substr(0, colon);
        if (colon != std::string::npos) portText = url.substr(colon + 1);
    }
    int value = defaultPort;
    if (!portText.empty()) {
        auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        if (ec != std::errc() || ptr != portText.data() + portText.size() || value <= 0 ||
            value > 65535)
            return false;
    }
    if (name.empty() || !CopyWide(name, host, capacity)) return false;
    if (port) *port = value;
    return true;
}

void GetDeviceIDEx(char* buffer) {
    if (!buffer) return;
    static std::mutex mu;
    static std::string made;  // kept for the run even when it could not be saved
    std::lock_guard lock(mu);
    std::string id = CommSettings::GetCommString("Device", "Id", made);
    const bool valid = id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                       });
    if (!valid) {
        unsigned char raw[16];
        std::size_t got = 0;
        while (got < sizeof raw) {
            const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) got += std::size_t(n);
        }
        id.clear();
        char hex[3];
        for (unsigned char b : raw) {
            std::snprintf(hex, sizeof hex, "%02x", b);
            id += hex;
        }
        made = id;
        CommSettings::SaveCommBlob("Device", "Id", id);
    }
    std::memcpy(buffer, id.c_str(), 33);
}

bool DeleteTheFile(const WCHAR* path) {
    if (!path || !*path) return false;
    return ::unlink(Narrow(path).c_str()) == 0;
}
