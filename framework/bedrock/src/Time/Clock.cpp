#include "Time/Clock.h"

#include <ctime>

namespace bedrock_time {

std::int64_t SystemTime100ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + kEpochDelta100ns;
}

}  // namespace bedrock_time
