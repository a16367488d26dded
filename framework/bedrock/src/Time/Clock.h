// The one place where Bedrock reads the system clock.
#pragma once

#include <cstdint>

namespace bedrock_time {

// The system time in 100-ns units since 1601-01-01 UTC.
std::int64_t SystemTime100ns();

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDelta100ns = 116444736000000000LL;

}  // namespace bedrock_time
