// Processor facts.
#include <Bedrock/OMSystem.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>

#include <platform/kernel.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define BEDROCK_HAS_CPUID 1
#endif

namespace {

struct Regs {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

bool CpuId(unsigned leaf, Regs* r) {
#ifdef BEDROCK_HAS_CPUID
    return __get_cpuid(leaf, &r->eax, &r->ebx, &r->ecx, &r->edx) != 0;
#else
    (void)leaf;
    (void)r;
    return false;
#endif
}

std::atomic<std::uint32_t> g_cachedMHz{0};

// Clears a processor-text buffer; false (reported) for a null one.
bool Cleared(char* out) {
    if (!out) {
        OM_WARN();
        return false;
    }
    std::memset(out, 0, OM::OM_SYSINFO_CAPACITY);
    return true;
}

}  // namespace

namespace OM {

std::uint64_t GetCPUCycles() {
#ifdef BEDROCK_HAS_CPUID
    return __rdtsc();
#else
    return static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

int GetCPUCoreNum() {
    const unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}

std::uint32_t GetCPUFreq() {
    // Count processor cycles across 1/16 second of the performance counter,
    // at the highest priorities so that nothing else runs in between.
    HANDLE process = GetCurrentProcess();
    HANDLE thread = GetCurrentThread();
    const DWORD savedClass = GetPriorityClass(process);
    const int savedPriority = GetThreadPriority(thread);
    // What cannot be saved is not raised, so it cannot be left raised.
    if (savedClass == 0 || !SetPriorityClass(process, REALTIME_PRIORITY_CLASS)) OM_WARN();
    if (savedPriority == THREAD_PRIORITY_ERROR_RETURN ||
        !SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL)) {
        OM_WARN();
    }

    LARGE_INTEGER frequency{}, counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    const LONGLONG target = counter.QuadPart + frequency.QuadPart / 16;
    const std::uint64_t t0 = GetCPUCycles();
    do {
        QueryPerformanceCounter(&counter);
    } while (counter.QuadPart < target);
    const std::uint64_t t1 = GetCPUCycles();

    if (savedPriority != THREAD_PRIORITY_ERROR_RETURN) SetThreadPriority(thread, savedPriority);
    if (savedClass != 0) SetPriorityClass(process, savedClass);
    return static_cast<std::uint32_t>((t1 - t0) / 62500);
}

double CPUCyclesToMicroSecond(std::uint64_t cycles) {
    std::uint32_t mhz = g_cachedMHz.load(std::memory_order_relaxed);
    if (mhz == 0) {
        mhz = GetCPUFreq();
        g_cachedMHz.store(mhz, std::memory_order_relaxed);
    }
    return mhz ? static_cast<double>(cycles) / mhz : 0.0;
}

double CPUCyclesToMilliSecond(std::uint64_t cycles) { return CPUCyclesToMicroSecond(cycles) / 1000; }

std::uint64_t GetCPUID() {
    Regs r;
    if (!CpuId(1, &r)) return 0;
    return (std::uint64_t{r.eax} << 32) | r.edx;
}

char* GetCPUIDHex(char* out) {
    if (!Cleared(out)) return out;
    const std::uint64_t id = GetCPUID();
    OM::om_sprintf(out, OM_SYSINFO_CAPACITY, "%08X%08X", static_cast<unsigned>(id),
                  static_cast<unsigned>(id >> 32));
    return out;
}

char* GetCPUManufacturer(char* out) {
    if (!Cleared(out)) return out;
    Regs r;
    if (CpuId(0, &r)) {
        std::memcpy(out, &r.ebx, 4);
        std::memcpy(out + 4, &r.edx, 4);
        std::memcpy(out + 8, &r.ecx, 4);
    }
    return out;
}

char* GetCPUType(char* out) {
    if (!Cleared(out)) return out;
    Regs top;
    if (!CpuId(0x80000000u, &top) || top.eax < 0x80000004u) return out;
    for (unsigned i = 0; i < 3; ++i) {
        Regs r;
        CpuId(0x80000002u + i, &r);
        std::memcpy(out + 16 * i, &r.eax, 4);
        std::memcpy(out + 16 * i + 4, &r.ebx, 4);
        std::memcpy(out + 16 * i + 8, &r.ecx, 4);
        std::memcpy(out + 16 * i + 12, &r.edx, 4);
    }
    return out;
}

}  // namespace OM
