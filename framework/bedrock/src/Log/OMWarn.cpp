// The receiving end of every failed check in the client.
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMLog.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>

#include <atomic>
#include <map>
#include <string>

namespace {

// Reporters may run before main and during exit, from any thread, so the table
// is made on first use and never destroyed.
struct WarnTable {
    OMCriticalSection lock;  // re-entrant: the bounded copy reports while it is held
    std::map<std::uint64_t, OMWarnStatsItem> items;
};

WarnTable& Table() {
    static WarnTable* table = new WarnTable;
    return *table;
}

// Settings are read without the table's lock; a report racing with a change
// sees the old or the new value.
std::atomic<int> g_nLogIndex{-1};
std::atomic<OMWarnCallBack> g_pfnCallBack{nullptr};
std::atomic<bool> g_bCallBackOnly{false};
std::atomic<bool> g_bReport{true};

void Count(const char* file, int line) {
    char lineBuf[OM::kNumberTextBufLen];
    std::string place(file);
    place += ' ';
    place += OM::Int32ToStr_Fast(line, lineBuf);
    const std::uint64_t key = OM::HashStrToUInt64(place.c_str());

    WarnTable& table = Table();
    OMCriticalSectionAutoEL guard(&table.lock);
    if (auto it = table.items.find(key); it != table.items.end()) {
        ++it->second.nCount;
        return;
    }
    OMWarnStatsItem item{};
    // A place text over 259 characters is cut, and the copy reports the cut
    // as a failed check of its own, re-entering this table.
    OM::StrCopy(item.szPlace, place.c_str(), static_cast<int>(sizeof item.szPlace));
    item.nCount = 1;
    auto [it, inserted] = table.items.try_emplace(key, item);
    if (!inserted) ++it->second.nCount;
}

}  // namespace

void OMWarn_WriteLog(const char* file, int line) {
    const bool hasFile = file && *file;
    if (hasFile) Count(file, line);

    const int index = g_nLogIndex.load(std::memory_order_relaxed);
    if (index < 0) return;
    // A check that fails while a report is being logged is counted only:
    // logging it would report again and never end.
    static thread_local bool t_bLogging = false;
    if (!t_bLogging && !g_bCallBackOnly.load(std::memory_order_relaxed)) {
        t_bLogging = true;
        IOMLog& log = OMLog_Begin(static_cast<unsigned int>(index), 4);
        if (hasFile) log << file;
        log << " " << line << OMLog_End;
        t_bLogging = false;
    }
    if (g_nLogIndex.load(std::memory_order_relaxed) < 0) return;
    if (OMWarnCallBack callback = g_pfnCallBack.load(std::memory_order_relaxed)) callback(file, line);
}

int OMWarn_Win32(const char* file, int line) {
    OMWarn_WriteLog(file, line);
    return 0;
}

void OMWarn_SetLogIndex(int index) { g_nLogIndex.store(index, std::memory_order_relaxed); }

void OMWarn_SetLogCallBack(OMWarnCallBack callback, bool callbackOnly) {
    g_pfnCallBack.store(callback, std::memory_order_relaxed);
    g_bCallBackOnly.store(callback != nullptr && callbackOnly, std::memory_order_relaxed);
}

// Kept for callers that switch reporting off; nothing reads the switch.
void OMWarn_EnableReport(bool enable) { g_bReport.store(enable, std::memory_order_relaxed); }

int OMWarn_GetStatistics_C(OMWarnStatsItem** items) {
    if (!items) {
        // Nowhere to put them: keep the counts for a later call.
        OM_WARN();
        return 0;
    }
    WarnTable& table = Table();
    OMCriticalSectionAutoEL guard(&table.lock);
    const int n = static_cast<int>(table.items.size());
    if (n > 0) {
        OMWarnStatsItem* out = new OMWarnStatsItem[n];
        int i = 0;
        for (const auto& [key, item] : table.items) out[i++] = item;
        *items = out;
    }
    table.items.clear();
    return n;
}

void OMWarn_GetStatistics_C_Delete(OMWarnStatsItem* items) { delete[] items; }
