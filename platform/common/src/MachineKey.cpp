#include <Bedrock/OMHash.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Common/MachineKey.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace {

// Built-in base key; deployments may set their own with "Common"/"XKey".
constexpr unsigned char kDefaultXKey[32] = {
    0x5a, 0x13, 0xc7, 0x2e, 0x91, 0x4b, 0xe8, 0x06, 0x7d, 0x3f, 0xa2, 0x58, 0xc4, 0x19, 0x6e, 0xb0,
    0x27, 0xd5, 0x8c, 0x43, 0xfa, 0x61, 0x0e, 0x9b, 0x35, 0xe2, 0x7a, 0x14, 0xcd, 0x88, 0x52, 0x3c};

std::atomic<std::uint64_t> g_testId{0};

std::string ReadFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::uint64_t MachineId() {
    std::string text = ReadFirstLine("/etc/machine-id");
    if (text.empty()) text = ReadFirstLine("/var/lib/dbus/machine-id");
    if (text.empty()) {
        char own[33] = {};
        GetDeviceIDEx(own);
        text = own;
    }
    const std::uint64_t id = OM::HashStrToUInt64(text.c_str());
    return id ? id : 1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::uint64_t GetDeviceID() {
    if (const std::uint64_t id = g_testId.load()) return id;
    static const std::uint64_t id = MachineId();
    return id;
}

void SetDeviceIDForTesting(std::uint64_t id) {
    g_testId.store(id);
}

bool GetXKey(unsigned char* key, int length) {
    if (!key || length < 1 || length > 32) {
        OM_WARN();
        return false;
    }
    unsigned char bytes[32];
    std::memcpy(bytes, kDefaultXKey, sizeof bytes);
    const auto setting = ICommConfig::GetCommBlob("Common", "XKey");
    if (setting && setting->size() == 64) {
        unsigned char parsed[32];
        bool ok = true;
        for (int i = 0; i < 32 && ok; ++i) {
            const int hi = HexValue((*setting)[2 * i]), lo = HexValue((*setting)[2 * i + 1]);
            ok = hi >= 0 && lo >= 0;
            parsed[i] = static_cast<unsigned char>(hi * 16 + lo);
        }
        if (ok) std::memcpy(bytes, parsed, sizeof bytes);
    }
    std::memcpy(key, bytes, static_cast<std::size_t>(length));
    return true;
}
