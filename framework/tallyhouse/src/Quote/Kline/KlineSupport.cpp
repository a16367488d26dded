#include "Quote/Kline/KlineSupport.h"

#include "QVData_Log.h"

#include <Bedrock/OMTime.h>

namespace qv_kline {

std::string TimeText(std::uint64_t time, std::int32_t timeZone) {
    char text[OM::OM_TIME_STR_CAPACITY] = {};
    if (!OM::TimeStampToTimeStr(static_cast<std::int64_t>(time), text, OM::OMTimeFmt_YMD_HMS, "-", timeZone)) {
        return std::string();
    }
    return text;
}

std::uint64_t ServerNow() { return static_cast<std::uint64_t>(OM::GetSvrTimeStamp()); }

// The data center writes its K-line lines on the main program's third channel.
constexpr unsigned int kLogChannel = 2;

std::string LogLine(QV_LogLevel level, const char* tag, const char* place, int line, const std::string& text) {
    return qv_data::LogPrefix(level, tag, place, line) + text;
}

void WriteLog(QV_LogLevel level, const char* tag, const char* place, int line, const std::string& text) {
    qv_data::WriteLog(kLogChannel, level, tag, place, line, text);
}

}  // namespace qv_kline
