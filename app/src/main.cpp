// The main program. For now it brings up the framework base: the log
// channels, routed into the process's log, and the failed-check reporting.
#include "MainAppLogCenter.h"

#include <Bedrock/OMEncode.h>
#include <Bedrock/OMLog.h>
#include <Logbook/Logbook.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kLogChannels = 3;

std::string ToUtf8(const std::u16string& text) {
    std::vector<char> out(4 * text.size() + 1);
    if (OM::UnicodeToUTF8(text.c_str(), out.data(), static_cast<int>(out.size())) <= 0) return {};
    return out.data();
}

}  // namespace

int main() {
    CVLLogManager::SetLogFilePrefix(u"vlqv", 0);
    const bool logOpen = CVLLogManager::Create();

    OMLog_Init(kLogChannels);
    MainAppLogCenter::Start(kLogChannels);

    OMLog_Begin(1, 2) << "vlqv: framework base started with " << kLogChannels
                      << " log channels" << OMLog_End;

    MainAppLogCenter::Stop(kLogChannels);
    OMLog_UnInit();
    CVLLogManager::Release();

    if (logOpen)
        std::printf("vlqv: framework base started; log written to %s\n",
                    ToUtf8(CVLLogManager::GetLogFilePath()).c_str());
    else
        std::printf("vlqv: framework base started; the log file could not be opened\n");
    return 0;
}
