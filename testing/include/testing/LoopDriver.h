// Drives the calling thread's message queue until a condition holds. Every
// wait is bounded in real time, so a test that would hang fails instead with
// a message saying what it waited for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace vltest {

using namespace std::chrono_literals;

// The real-time limit of a wait in tests; generous, since only a fault
// should ever reach it.
inline constexpr std::chrono::milliseconds kWaitLimit = 10s;

// Reads and dispatches the calling thread's messages until `done` returns
// true. A WM_QUIT read meanwhile is dropped.
::testing::AssertionResult PumpUntil(const std::function<bool()>& done,
                                     std::chrono::milliseconds limit = kWaitLimit);

// Waits, without reading messages, until `done` returns true.
::testing::AssertionResult WaitUntil(const std::function<bool()>& done,
                                     std::chrono::milliseconds limit = kWaitLimit);

}  // namespace vltest
