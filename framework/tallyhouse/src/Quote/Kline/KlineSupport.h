// Text and log helpers shared by the K-line records, caches and store.
#pragma once

#include <Bedrock/OMString.h>
#include <Tallyhouse/QVData_Quote_KlineDefine.h>
#include <Tallyhouse/QVData_Quote_KlineItemVector.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qv_kline {

// Formats into a buffer of N bytes; a text that does not fit comes out empty,
// never cut, so a log line is either whole or absent.
template <std::size_t N, typename... Args>
std::string FormatFixed(const char* format, Args... args) {
    char buffer[N] = {};
    const int written = OM::om_sprintf(buffer, static_cast<int>(N), format, args...);
    if (written < 0) return std::string();
    return std::string(buffer, static_cast<std::size_t>(written));
}

// A request time that means "none": both 32-bit halves all ones.
inline bool IsAllOnesTime(std::uint64_t time) { return time == QV_KLINE_TIME_ALL_ONES; }

// Whether an answer that does not touch the cached data takes its place.
inline bool ResponseReplacesCache(QV_Quote_KlineDataUpdateStrategy strategy, bool newer) {
    return strategy == QV_Quote_KlineDataUpdateStrategy_AlwaysReplace ||
           (strategy == QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer && newer);
}

// Puts copies of `source` in place of `cached` once `clear` has emptied the
// cache. False, with the cache untouched, when a copy fails.
template <typename T, typename Clear>
bool ReplaceWithCopies(std::vector<T*>& cached, const std::vector<T*>& source, Clear clear) {
    std::unique_ptr<std::vector<T*>> copies(CloneItemVector(&source));
    if (!copies) return false;
    clear();
    cached.swap(*copies);
    return true;
}

// Makes `cached` hold copies of `source`, reusing the cached items: the
// items beyond what `cached` holds are copied first, so a failed copy leaves
// `cached` untouched (false); then the kept items are overwritten in place and
// the surplus freed. A cache reloaded page by page keeps its memory instead of
// freeing and allocating every item.
template <typename T>
bool ReplaceReusingItems(std::vector<T*>& cached, const std::vector<T*>& source) {
    const std::size_t keep = std::min(cached.size(), source.size());
    std::vector<T*> extra;
    extra.reserve(source.size() - keep);
    for (std::size_t i = keep; i < source.size(); ++i) {
        T* copy = new (std::nothrow) T(*source[i]);
        if (!copy) {
            FreeItemVector(&extra);
            return false;
        }
        extra.push_back(copy);
    }
    for (std::size_t i = 0; i < keep; ++i) *cached[i] = *source[i];
    for (std::size_t i = keep; i < cached.size(); ++i) delete cached[i];
    cached.resize(keep);
    cached.insert(cached.end(), extra.begin(), extra.end());
    return true;
}

// Date and time text (year to second) of a stamp in the given zone.
std::string TimeText(std::uint64_t time, std::int32_t timeZone);
// Current server time in seconds.
std::uint64_t ServerNow();
// The text of one diagnostic line: server time, " | K7R | ", level, tag and,
// when given, the writing place and line.
std::string LogLine(QV_LogLevel level, const char* tag, const char* place, int line, const std::string& text);
// One diagnostic line of the data center on log channel 2.
void WriteLog(QV_LogLevel level, const char* tag, const char* place, int line, const std::string& text);

// A record's description on log channel 2 with the tag "Kline".
inline void LogRecord(QV_LogLevel level, const std::string& description) {
    WriteLog(level, "Kline", nullptr, 0, description);
}

}  // namespace qv_kline

#define QV_KLINE_WARN_LINE(tag, place, text) \
    ::qv_kline::WriteLog(QV_LogLevel_Warning, tag, place, __LINE__, text)
