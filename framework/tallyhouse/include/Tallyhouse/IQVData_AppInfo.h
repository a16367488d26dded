// Description of the running client that the protocols put into their
// requests, and the display language. Filled once at start-up; logout keeps it.
#pragma once

#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstddef>
#include <cstdint>

enum QV_AppLanguage : std::int32_t {
    QV_AppLanguage_0 = 0,
    QV_AppLanguage_1 = 1,
    QV_AppLanguage_2 = 2,
};

// Narrow, zero-terminated texts.
struct Qdt_AppInfo {
    char reserved[8];
    char szMac[64];
    char szLocalIP[64];
    char szSystem[64];
    char szMac2[64];
    char szDeviceID[128];
    char szSystem2[64];
};
static_assert(sizeof(Qdt_AppInfo) == 456);
static_assert(offsetof(Qdt_AppInfo, szDeviceID) == 264 && offsetof(Qdt_AppInfo, szSystem2) == 392);

class QVData_AppInfo;

class TALLYHOUSE_EXPORT IQVData_AppInfo {
public:
    static void Init();
    static void UnInit();
    static void Clear();
    static bool IsInited();

    static void SetAppInfo(const Qdt_AppInfo& info);
    // False (out zeroed) before the first SetAppInfo.
    static bool GetAppInfo(Qdt_AppInfo* out);
    static void SetAppLanguage(QV_AppLanguage language);
    static QV_AppLanguage GetAppLanguage();

private:
    static plat::FacadeSlot<QVData_AppInfo> ms_pImpl;
};
