// GlobalMemoryStatusEx over /proc/meminfo and the process's address-space
// limit.
#include <platform/kernel.h>
#include <platform/sysinfo.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50L
#endif

// Kibibytes of the named /proc/meminfo lines.
struct MemInfo {
    unsigned long long total = 0, available = 0, swapTotal = 0, swapFree = 0;
    bool haveTotal = false, haveAvailable = false;
};

bool ReadMemInfo(MemInfo* info) {
    FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file) return false;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        char name[64] = {};
        unsigned long long kib = 0;
        if (std::sscanf(line, "%63[^:]: %llu", name, &kib) != 2) continue;
        if (!std::strcmp(name, "MemTotal")) {
            info->total = kib;
            info->haveTotal = true;
        } else if (!std::strcmp(name, "MemAvailable")) {
            info->available = kib;
            info->haveAvailable = true;
        } else if (!std::strcmp(name, "SwapTotal")) {
            info->swapTotal = kib;
        } else if (!std::strcmp(name, "SwapFree")) {
            info->swapFree = kib;
        }
    }
    std::fclose(file);
    return info->haveTotal && info->haveAvailable && info->available <= info->total;
}

}  // namespace

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MemInfo info;
    if (!ReadMemInfo(&info) || info.total == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    status->ullTotalPhys = info.total * 1024;
    status->ullAvailPhys = info.available * 1024;
    status->ullTotalPageFile = (info.total + info.swapTotal) * 1024;
    status->ullAvailPageFile = (info.available + info.swapFree) * 1024;
    status->dwMemoryLoad = static_cast<DWORD>((info.total - info.available) * 100 / info.total);
    // The address space a 64-bit process may use: its limit when one is set,
    // else the 128 TiB user half of the x86-64 address space.
    constexpr unsigned long long kUserSpace = 1ULL << 47;
    unsigned long long space = kUserSpace;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < space)
        space = limit.rlim_cur;
    status->ullTotalVirtual = space;
    status->ullAvailVirtual = space;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}
