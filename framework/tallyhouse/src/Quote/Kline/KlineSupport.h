// Text and log helpers shared by the K-line records, caches and store.
#pragma once

#include <Tallyhouse/QVData_Quote_KlineDefine.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qv_kline {

// Formats into a buffer of N bytes; a text that does not fit comes out empty,
// never cut, so a log line is either whole or absent.
template <std::size_t N, typename... Args>
std::string FormatFixed(const char* format, Args... args) {
    char buffer[N] = {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    const int written = std::snprintf(buffer, N, format, args...);
#pragma GCC diagnostic pop
    if (written < 0 || static_cast<std::size_t>(written) >= N) return std::string();
    return std::string(buffer, static_cast<std::size_t>(written));
}

// Date and time text (year to second) of a stamp in the given zone.
std::string TimeText(std::uint64_t time, std::int32_t timeZone);
// Current server time in seconds.
std::uint64_t ServerNow();
// 64-bit hash of a text, the same in every process.
std::uint64_t HashText(const char* text);
// Bounded copy that cuts an overlong text (and reports the cut).
void CopyText(char* out, const char* text, int capacity);

// One diagnostic line of the data center on log channel 2.
void WriteLog(QV_LogLevel level, const char* tag, const char* place, int line, const std::string& text);

}  // namespace qv_kline

#define QV_KLINE_WARN_LINE(tag, place, text) \
    ::qv_kline::WriteLog(QV_LogLevel_Warning, tag, place, __LINE__, text)
