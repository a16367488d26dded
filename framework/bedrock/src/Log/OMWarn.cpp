// Temporary stand-in until failed-check statistics and log records land.
#include <Bedrock/OMWarn.h>

void OMWarn_WriteLog(const char*, int) {}
int OMWarn_Win32(const char* file, int line) {
    OMWarn_WriteLog(file, line);
    return 0;
}
void OMWarn_SetLogIndex(int) {}
void OMWarn_SetLogCallBack(OMWarnCallBack, bool) {}
void OMWarn_EnableReport(bool) {}
int OMWarn_GetStatistics_C(OMWarnStatsItem**) { return 0; }
void OMWarn_GetStatistics_C_Delete(OMWarnStatsItem* items) { delete[] items; }
