#include "KlineDiagnostics.h"

#include <testing/WarnProbe.h>

#include <Bedrock/OMLog.h>
#include <Bedrock/OMWarn.h>

#include <gtest/gtest.h>

#include <mutex>

namespace klinetest {
namespace {

std::mutex g_lock;
std::vector<std::string> g_lines;

void OnLine(unsigned int, int, const char* text) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.emplace_back(text);
}

// The channels the main program would create, with channel 2 captured.
class LogChannels : public testing::Environment {
public:
    void SetUp() override {
        OMLog_Init(3);
        OMLog_SetCallBack(2, OnLine, true);
    }
    void TearDown() override {
        OMLog_SetCallBack(2, nullptr, false);
        OMLog_UnInit();
    }
};

[[maybe_unused]] testing::Environment* const g_channels = testing::AddGlobalTestEnvironment(new LogChannels);

}  // namespace

std::vector<std::string> TakeLogLines() {
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<std::string> lines;
    lines.swap(g_lines);
    return lines;
}

std::vector<std::string> TakeFailedChecks() { return vltest::TakeFailedChecks(); }

}  // namespace klinetest
