#include "Quote/Kline/KlineSupport.h"

#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>

#include <functional>

namespace qv_kline {

std::string TimeText(std::uint64_t time, std::int32_t timeZone) {
    char text[OM::OM_TIME_STR_CAPACITY] = {};
    if (!OM::TimeStampToTimeStr(static_cast<std::int64_t>(time), text, OM::OMTimeFmt_YMD_HMS, "-", timeZone)) {
        return std::string();
    }
    return text;
}

std::uint64_t ServerNow() { return static_cast<std::uint64_t>(OM::GetSvrTimeStamp()); }

// INTERIM: replaced by Bedrock's hash and bounded copy once merged.
std::uint64_t HashText(const char* text) { return text ? std::hash<std::string>{}(text) : 0; }

void CopyText(char* out, const char* text, int capacity) {
    int i = 0;
    for (; i < capacity - 1 && text[i]; ++i) out[i] = text[i];
    out[i] = 0;
    if (text[i]) OM_WARN();
}

void WriteLog(QV_LogLevel, const char*, const char*, int, const std::string&) {}

}  // namespace qv_kline
