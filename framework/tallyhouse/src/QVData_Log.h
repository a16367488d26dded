// Diagnostic lines of the data center: server time, " | K7R | ", level, tag
// and, when given, the writing place and line, then the message.
#pragma once

#include <Tallyhouse/QVData_Define.h>

#include <string>

namespace qv_data {

// The line's fixed prefix.
std::string LogPrefix(QV_LogLevel level, const char* tag, const char* file, int line);
// Writes prefix and text as one line of the log channel.
void WriteLog(unsigned int channel, QV_LogLevel level, const char* tag, const char* file, int line,
              const std::string& text);

}  // namespace qv_data
