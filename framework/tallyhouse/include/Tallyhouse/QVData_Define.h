// Numbers shared by every store of the data center and by its callers.
#pragma once

#include <Crossway/QVQuoteMktType.h>

#include <cstdint>

// Market ids and security types are numbered by the quote protocols; the
// data center only carries them. Market types are the switchboard's.
enum QV_QuoteMktID : std::int32_t {};
enum QV_QuoteSecurityType : std::int32_t {};

// Levels of the data center's diagnostic lines.
enum QV_LogLevel : std::int32_t {
    QV_LogLevel_Debug = 1,
    QV_LogLevel_Info = 2,
    QV_LogLevel_Warning = 4,
    QV_LogLevel_Error = 8,
    QV_LogLevel_Fatal = 16,
};

// Largest values of their types: a quote field holding one has no value.
constexpr std::int64_t QV_NoValue64 = 9223372036854775807LL;
constexpr std::int32_t QV_NoValue32 = 2147483647;
