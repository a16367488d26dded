#include "Quote/Kline/KlineSupport.h"

#include <Bedrock/OMWarn.h>

#include <ctime>
#include <functional>

namespace qv_kline {

// INTERIM: replaced by Bedrock's time, hash and copy functions once merged.
std::string TimeText(std::uint64_t time, std::int32_t timeZone) {
    const std::time_t t = static_cast<std::time_t>(static_cast<std::int64_t>(time) + timeZone * 3600LL);
    std::tm parts{};
    if (!gmtime_r(&t, &parts)) return std::string();
    char text[128] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::uint64_t ServerNow() { return static_cast<std::uint64_t>(std::time(nullptr)); }

std::uint64_t HashText(const char* text) { return text ? std::hash<std::string>{}(text) : 0; }

void CopyText(char* out, const char* text, int capacity) {
    int i = 0;
    for (; i < capacity - 1 && text[i]; ++i) out[i] = text[i];
    out[i] = 0;
    if (text[i]) OM_WARN();
}

void WriteLog(QV_LogLevel, const char*, const char*, int, const std::string&) {}

}  // namespace qv_kline
