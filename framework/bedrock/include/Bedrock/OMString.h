// Null-tolerant string and number utilities for narrow and wide (UTF-16)
// text. Every operation answers a null pointer or a bad size with a failed
// check (OMWarn) and a fixed fallback instead of crashing. Capacities and
// lengths count characters of the operation's own width.
#pragma once

#include <Bedrock/BedrockExport.h>
#include <platform/types.h>

#include <cstdarg>
#include <cstdint>

namespace OM {

// Buffer sizes the number texts need.
constexpr int kNumberTextBufLen = 32;        // integer _Fast forms: NUL at index 31
constexpr int kDoubleFastBufLen = 50;        // DoubleToStr_Fast: '.' at index 31

BEDROCK_EXPORT int StrLen(const char* text);
BEDROCK_EXPORT int StrLen(const WCHAR* text);

// Copies at most capacity-1 characters and a NUL; returns the number copied.
// A source that does not fit is cut, with a failed check.
BEDROCK_EXPORT int StrCopy(char* dst, const char* src, int capacity);
BEDROCK_EXPORT int StrCopy(WCHAR* dst, const WCHAR* src, int capacity);

// -1, 0 or 1, comparing characters as unsigned values; n <= 0: unbounded.
BEDROCK_EXPORT int StrCompare(const char* lhs, const char* rhs);
BEDROCK_EXPORT int StrCompare(const char* lhs, const char* rhs, int n);
BEDROCK_EXPORT int StrCompare(const WCHAR* lhs, const WCHAR* rhs);
BEDROCK_EXPORT int StrCompare(const WCHAR* lhs, const WCHAR* rhs, int n);

// ASCII letters only.
BEDROCK_EXPORT void StrMakeLower(char* text);
BEDROCK_EXPORT void StrMakeLower(WCHAR* text);
BEDROCK_EXPORT void StrMakeUpper(char* text);
BEDROCK_EXPORT void StrMakeUpper(WCHAR* text);

// Number to text. Plain forms write at the start of the buffer (at least 12,
// 11, 21, 21 and 32 characters); _Fast forms return a pointer into it.
BEDROCK_EXPORT char* Int32ToStr(std::int32_t value, char* buffer);
BEDROCK_EXPORT WCHAR* Int32ToStr(std::int32_t value, WCHAR* buffer);
BEDROCK_EXPORT char* UInt32ToStr(std::uint32_t value, char* buffer);
BEDROCK_EXPORT WCHAR* UInt32ToStr(std::uint32_t value, WCHAR* buffer);
BEDROCK_EXPORT char* Int64ToStr(std::int64_t value, char* buffer);
BEDROCK_EXPORT WCHAR* Int64ToStr(std::int64_t value, WCHAR* buffer);
BEDROCK_EXPORT char* UInt64ToStr(std::uint64_t value, char* buffer);
BEDROCK_EXPORT WCHAR* UInt64ToStr(std::uint64_t value, WCHAR* buffer);
BEDROCK_EXPORT char* DoubleToStr(double value, char* buffer);
BEDROCK_EXPORT WCHAR* DoubleToStr(double value, WCHAR* buffer);

BEDROCK_EXPORT char* Int32ToStr_Fast(std::int32_t value, char* buffer);
BEDROCK_EXPORT WCHAR* Int32ToStr_Fast(std::int32_t value, WCHAR* buffer);
BEDROCK_EXPORT char* UInt32ToStr_Fast(std::uint32_t value, char* buffer);
BEDROCK_EXPORT WCHAR* UInt32ToStr_Fast(std::uint32_t value, WCHAR* buffer);
BEDROCK_EXPORT char* Int64ToStr_Fast(std::int64_t value, char* buffer);
BEDROCK_EXPORT WCHAR* Int64ToStr_Fast(std::int64_t value, WCHAR* buffer);
BEDROCK_EXPORT char* UInt64ToStr_Fast(std::uint64_t value, char* buffer);
BEDROCK_EXPORT WCHAR* UInt64ToStr_Fast(std::uint64_t value, WCHAR* buffer);
BEDROCK_EXPORT char* DoubleToStr_Fast(double value, char* buffer);
BEDROCK_EXPORT WCHAR* DoubleToStr_Fast(double value, WCHAR* buffer);

// Strict text to number: digits only (and one leading '-' for the signed
// forms and doubles, one '.' for doubles). *out is 0 on failure.
BEDROCK_EXPORT bool StrToInt32(const char* text, std::int32_t* out);
BEDROCK_EXPORT bool StrToInt32(const WCHAR* text, std::int32_t* out);
BEDROCK_EXPORT bool StrToUInt32(const char* text, std::uint32_t* out);
BEDROCK_EXPORT bool StrToUInt32(const WCHAR* text, std::uint32_t* out);
BEDROCK_EXPORT bool StrToInt64(const char* text, std::int64_t* out);
BEDROCK_EXPORT bool StrToInt64(const WCHAR* text, std::int64_t* out);
BEDROCK_EXPORT bool StrToUInt64(const char* text, std::uint64_t* out);
BEDROCK_EXPORT bool StrToUInt64(const WCHAR* text, std::uint64_t* out);
BEDROCK_EXPORT bool StrToDouble(const char* text, double* out);
BEDROCK_EXPORT bool StrToDouble(const WCHAR* text, double* out);

// Bounded formatting (Windows runtime conversions: %I64d, %s/%S by width).
// Writes at most capacity-1 characters and a NUL; returns the number
// written, or -1 when the text was cut or the arguments are refused.
BEDROCK_EXPORT int om_sprintf(char* out, int capacity, const char* format, ...);
BEDROCK_EXPORT int om_sprintf_valist(char* out, int capacity, const char* format, va_list args);
BEDROCK_EXPORT int om_swprintf(WCHAR* out, int capacity, const WCHAR* format, ...);
BEDROCK_EXPORT int om_swprintf_valist(WCHAR* out, int capacity, const WCHAR* format, va_list args);

// Hex dump, 16 bytes a line: to the console with a negative logIndex, else
// as level-4 records on that log channel.
BEDROCK_EXPORT void MemoryDump(const char* data, int length, int logIndex);

}  // namespace OM
