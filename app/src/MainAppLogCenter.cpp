#include "MainAppLogCenter.h"

#include <Bedrock/OMLog.h>
#include <Bedrock/OMWarn.h>
#include <Logbook/Logbook.h>

#include <platform/kernel.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace MainAppLogCenter {

const char* CategoryOfChannel(unsigned int channel) {
    switch (channel) {
        case 0: return "GID_ASSERT";
        case 1: return "GID_MAIN";
        case 2: return "GID_QT";
        default: return "Common";
    }
}

int LogbookLevelOf(int frameworkLevel) {
    switch (frameworkLevel) {
        case 1: return 1;
        case 2: return 2;
        case 8: return 4;
        case 16: return 5;
        default: return 3;
    }
}

void K7RQVLogCallBack(unsigned int channel, int level, const char* text) {
    if (!text) return;
    const int logbookLevel = LogbookLevelOf(level);
    if (Logbook::IsLevelEnable(logbookLevel))
        Logbook(logbookLevel, CategoryOfChannel(channel), "MainAppLogCenter", "K7RQVLogCallBack",
                __LINE__)
            << text;
}

void OMAssertLogCallBackFunc(const char* file, int line) {
    // A failed check inside a loop must not flood the log.
    static std::atomic<std::uint64_t> s_lastTick{0};
    const std::uint64_t now = ::GetTickCount64();
    std::uint64_t last = s_lastTick.load();
    if (now - last < 1000 || !s_lastTick.compare_exchange_strong(last, now)) return;

    if (!file) {
        if (Logbook::IsLevelEnable(4))
            Logbook(4, "ASSERT", "MainAppLogCenter", "OMAssertLogCallBackFunc", __LINE__) << "null";
        return;
    }
    const char* name = std::strrchr(file, '\\');
    name = name ? name + 1 : file;
    std::string bare(name, std::min<std::size_t>(std::strlen(name), 63));
    bare = bare.substr(0, bare.find('.'));
    char text[1024];
    std::snprintf(text, sizeof text, "Assert File: %s line=%d", bare.c_str(), line);
    if (Logbook::IsLevelEnable(4))
        Logbook(4, "ASSERT", "MainAppLogCenter", "OMAssertLogCallBackFunc", __LINE__) << text;
}

void Start(unsigned int channelCount) {
    for (unsigned int i = 0; i < channelCount; ++i) OMLog_SetCallBack(i, K7RQVLogCallBack, true);
    OMWarn_SetLogIndex(0);
    OMWarn_SetLogCallBack(OMAssertLogCallBackFunc, true);
    OMWarn_EnableReport(false);
}

void Stop(unsigned int channelCount) {
    for (unsigned int i = 0; i < channelCount; ++i) OMLog_SetCallBack(i, nullptr, false);
    OMWarn_SetLogCallBack(nullptr, false);
    OMWarn_SetLogIndex(-1);
}

}  // namespace MainAppLogCenter
