#include "QVData_Log.h"

#include <Bedrock/OMLog.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>

namespace qv_data {

namespace {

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

std::string LogPrefix(QV_LogLevel level, const char* tag, const char* file, int line) {
    char stamp[OM::OM_TIME_STR_CAPACITY] = {};
    if (!OM::TimeStampToTimeStr(OM::GetSvrTimeStamp(), stamp, OM::OMTimeFmt_MD_HMS, "-", 8)) stamp[0] = '\0';
    std::string out = stamp;
    out += " | K7R | ";
    out += LevelName(level);
    out += " | ";
    out += tag ? tag : "";
    out += " | ";
    if (file) {
        out += file;
        out += ' ';
        out += std::to_string(line);
        out += " | ";
    }
    return out;
}

void WriteLog(unsigned int channel, QV_LogLevel level, const char* tag, const char* file, int line,
              const std::string& text) {
    const std::string prefix = LogPrefix(level, tag, file, line);
    OMLog_Begin(channel, level) << prefix << text << OMLog_End;
}

}  // namespace qv_data
