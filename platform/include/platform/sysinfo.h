// Memory figures of the machine with the Win32 name, from /proc/meminfo.
#pragma once

#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

struct MEMORYSTATUSEX {
    DWORD dwLength;      // sizeof(MEMORYSTATUSEX), set by the caller
    DWORD dwMemoryLoad;  // percent of physical memory in use
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;  // physical memory plus swap
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;  // the process's address space
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;  // always 0
};
using LPMEMORYSTATUSEX = MEMORYSTATUSEX*;

// FALSE with ERROR_INVALID_PARAMETER for a null pointer or a dwLength other
// than the structure's size; FALSE with ERROR_NOT_SUPPORTED (50) when the
// figures cannot be read.
VLPLATFORM_EXPORT BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);
