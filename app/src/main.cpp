// The main program. It brings up the framework in the order the whole
// client relies on (log channels, event module, switchboard, data center,
// protocol center, the event pre-receiver on the message bus) and takes it
// down again in the reverse order. With --console it then runs the terminal
// view against the server a demo line names, until Ctrl-C (or q).
#include "ConsoleView.h"
#include "MainAppLogCenter.h"

#include <AppPreReceiver/EventidePreReceiverImpl.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMLog.h>
#include <Common/IMessageDispatch.h>
#include <Crossway/ICrossway.h>
#include <Dealhouse/IDealhouse.h>
#include <Eventide/IEventide.h>
#include <Eventide/IMgr_Event.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Logbook/Logbook.h>
#include <Protoforge/IProtoforge.h>
#include <Tallyhouse/ITallyhouse.h>
#include <platform/windows.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kLogChannels = 3;

std::string ToUtf8(const std::u16string& text) {
    std::vector<char> out(4 * text.size() + 1);
    if (OM::UnicodeToUTF8(text.c_str(), out.data(), static_cast<int>(out.size())) <= 0) return {};
    return out.data();
}

// The framework modules, started in the order the process depends on:
// Eventide before anything that raises events, the switchboard before the
// data center, the data center before the protocol center (whose modules
// store into it), the pre-receiver once the bus exists on this (the UI)
// thread.
class Framework {
public:
    Framework() {
        OMLog_Init(kLogChannels);
        MainAppLogCenter::Start(kLogChannels);
        OM::OMRandomInit();  // request ids and unique ids draw on it
        IEventide::Init();
        ILedgerbank::Init(true);  // account and login facts; needs the event module only
        ICrossway::InitAll();
        ITallyhouse::InitAll();
        IProtoforge::SetMain(true);  // this is the process that holds the connections
        IProtoforge::InitAll();
        IDealhouse::InitAll();  // builds on the protocol center, so after it and stopped before it
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue
        m_busUp = qv_common::IMessageDispatch::Init();
        IMgr_Event::SetPreReceiver(&m_preReceiver);
    }

    ~Framework() {
        IEventide::Stop();
        // Its receivers leave the switchboard first, so no reply reaches a
        // module once the data center it stores into is gone.
        IDealhouse::UnInitAll();
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        ICrossway::UnInitAll();
        // After Stop only the pre-receiver still sees events; it goes last.
        IMgr_Event::SetPreReceiver(nullptr);
        ILedgerbank::UnInit();
        IEventide::UnInit();
        if (m_busUp) qv_common::IMessageDispatch::UnInit();
        MainAppLogCenter::Stop(kLogChannels);
        OMLog_UnInit();
    }

    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;

    bool IsUp() const { return m_busUp && IEventide::IsInited(); }

private:
    EventidePreReceiverImpl m_preReceiver;
    bool m_busUp = false;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: vlqv [--console (--demo-line <line> | --demo-line-file <path>) [--demo-order]]\n"
                 "  --demo-order  places the demo orders at start (on a terminal, key b does too; q quits)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool console = false;
    vlqv::ConsoleOptions options;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--console") {
            console = true;
        } else if (arg == "--demo-order") {
            options.placeDemoOrder = true;
        } else if (arg == "--demo-line" && i + 1 < argc) {
            line = argv[++i];
        } else if (arg == "--demo-line-file" && i + 1 < argc) {
            std::ifstream in(argv[++i]);
            if (!in || !std::getline(in, line)) {
                std::fprintf(stderr, "vlqv: cannot read a line from %s\n", argv[i]);
                return 2;
            }
        } else {
            return Usage();
        }
    }
    if (console) {
        const std::optional<vlqv::DemoLine> demo = vlqv::ParseDemoLine(line);
        if (!demo) {
            std::fprintf(stderr, "vlqv: --console needs the demo server's line (VL_DEMO_SERVER port=... user=...)\n");
            return 2;
        }
        options.demo = *demo;
    } else if (options.placeDemoOrder || !line.empty()) {
        return Usage();
    }

    CVLLogManager::SetLogFilePrefix(u"vlqv", 0);
    const bool logOpen = CVLLogManager::Create();

    bool up = false;
    int consoleCode = 0;
    {
        Framework framework;
        up = framework.IsUp();
        OMLog_Begin(1, 2) << "vlqv: framework base started with " << kLogChannels
                          << " log channels" << OMLog_End;
        OMLog_Begin(1, 2) << "vlqv: event module, switchboard, data center and protocol center "
                          << (up ? "running" : "failed to start") << OMLog_End;
        if (console && up) consoleCode = vlqv::RunConsole(options);
    }
    CVLLogManager::Release();

    if (logOpen)
        std::printf("vlqv: framework base %s; log written to %s\n", up ? "started" : "failed",
                    ToUtf8(CVLLogManager::GetLogFilePath()).c_str());
    else
        std::printf("vlqv: framework base %s; the log file could not be opened\n",
                    up ? "started" : "failed");
    return up ? consoleCode : 1;
}
