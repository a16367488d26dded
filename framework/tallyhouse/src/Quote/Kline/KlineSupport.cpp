#include "Quote/Kline/KlineSupport.h"

#include <Bedrock/OMLog.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>

namespace qv_kline {

std::string TimeText(std::uint64_t time, std::int32_t timeZone) {
    char text[OM::OM_TIME_STR_CAPACITY] = {};
    if (!OM::TimeStampToTimeStr(static_cast<std::int64_t>(time), text, OM::OMTimeFmt_YMD_HMS, "-", timeZone)) {
        return std::string();
    }
    return text;
}

std::uint64_t ServerNow() { return static_cast<std::uint64_t>(OM::GetSvrTimeStamp()); }

namespace {

// The data center writes its K-line lines on the main program's third channel.
constexpr unsigned int kLogChannel = 2;

const char* LevelName(QV_LogLevel level) {
    switch (level) {
        case QV_LogLevel_Debug: return "Debug";
        case QV_LogLevel_Info: return "Info";
        case QV_LogLevel_Warning: return "Warning";
        case QV_LogLevel_Error: return "Error";
        case QV_LogLevel_Fatal: return "Fatal";
    }
    OM_WARN();
    return "";
}

}  // namespace

std::string LogLine(QV_LogLevel level, const char* tag, const char* place, int line, const std::string& text) {
    char stamp[OM::OM_TIME_STR_CAPACITY] = {};
    if (!OM::TimeStampToTimeStr(OM::GetSvrTimeStamp(), stamp, OM::OMTimeFmt_MD_HMS, "-", 8)) stamp[0] = '\0';
    std::string out = stamp;
    out += " | K7R | ";
    out += LevelName(level);
    out += " | ";
    out += tag ? tag : "";
    out += " | ";
    if (place) {
        out += place;
        out += ' ';
        out += std::to_string(line);
        out += " | ";
    }
    return out + text;
}

void WriteLog(QV_LogLevel level, const char* tag, const char* place, int line, const std::string& text) {
    OMLog_Begin(kLogChannel, level) << LogLine(level, tag, place, line, text) << OMLog_End;
}

}  // namespace qv_kline
