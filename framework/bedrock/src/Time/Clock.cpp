#include "Time/Clock.h"

#include <platform/kernel.h>

namespace bedrock_time {

std::int64_t SystemTime100ns() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                     ft.dwLowDateTime);
}

}  // namespace bedrock_time
