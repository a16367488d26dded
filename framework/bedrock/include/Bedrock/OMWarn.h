// Failed-check reporting: every module reports a refused argument or a failed
// system call with its own source place, then carries on with its fallback.
#pragma once

#include <Bedrock/BedrockExport.h>

#include <cstdint>

struct OMWarnStatsItem {
    std::int32_t nReserved;  // always 0
    char szPlace[260];       // "file line", NUL-terminated
    std::int32_t nCount;
};

using OMWarnCallBack = void (*)(const char* file, int line);

extern "C++" {
BEDROCK_EXPORT void OMWarn_WriteLog(const char* file, int line);
BEDROCK_EXPORT int OMWarn_Win32(const char* file, int line);
BEDROCK_EXPORT void OMWarn_SetLogIndex(int index);
BEDROCK_EXPORT void OMWarn_SetLogCallBack(OMWarnCallBack callback, bool callbackOnly);
BEDROCK_EXPORT void OMWarn_EnableReport(bool enable);
BEDROCK_EXPORT int OMWarn_GetStatistics_C(OMWarnStatsItem** items);
BEDROCK_EXPORT void OMWarn_GetStatistics_C_Delete(OMWarnStatsItem* items);
}

// Reports the current source place (file name without folders, and line).
#define OM_WARN() OMWarn_WriteLog(__FILE_NAME__, __LINE__)
