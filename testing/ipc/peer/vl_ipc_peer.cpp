// Helper process for two-process tests.
//   vl_ipc_peer echo <kind> <process id, 0 = own> <tag>
// opens that endpoint through the manager interface and answers:
//   10 echo the payload; 11 never answer; 12 answer status 5, no data;
//   13 says "got 13", then echoes after 200 ms.
// Prints "ready" once listening, then runs its message loop until killed.
#include <platform/pipe.h>
#include <platform/windows.h>

#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/CShareAgent.h>

#include <unistd.h>

#include "TabPeer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int RunEcho(int argc, char** argv) {
    if (argc < 5) return 2;
    tagSwitchyardNode node;
    node.kind = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    node.processId = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    if (node.processId == 0) node.processId = GetCurrentProcessId();
    node.tag = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    CIPCManageHelper::Init(node);
    static int owner;
    auto echo = [](ISwitchyardMessage* request) -> long {
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        request->GetData(&data, &length);
        CIPCManageHelper::PostResponse(request, 0, data, length);
        return 0;
    };
    CIPCManageHelper::Register(&owner, echo, 10);
    CIPCManageHelper::Register(&owner, [](ISwitchyardMessage*) -> long { return 0; }, 11);
    CIPCManageHelper::Register(
        &owner,
        [](ISwitchyardMessage* request) -> long {
            CIPCManageHelper::PostResponse(request, 5, nullptr, 0);
            return 0;
        },
        12);
    CIPCManageHelper::Register(
        &owner,
        [echo](ISwitchyardMessage* request) -> long {
            std::printf("got 13\n");  // a test may kill the peer from here on
            std::fflush(stdout);
            Sleep(200);
            return echo(request);
        },
        13);
    std::printf("ready %u\n", static_cast<unsigned>(GetCurrentProcessId()));
    std::fflush(stdout);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    CIPCManageHelper::Uninit();
    return 0;
}

// mutex <name>: creates and takes the named mutex, says "ready <created
// error>", then stays until killed (dying with it held).
int RunMutex(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string name = argv[2];
    const std::u16string wide(name.begin(), name.end());
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
    const DWORD created = GetLastError();
    if (!mutex || WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) return 3;
    std::printf("ready %u\n", static_cast<unsigned>(created));
    std::fflush(stdout);
    for (;;) pause();
}

std::u16string Wide(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// store <store> <process> <key> <value> [grow MiB]: opens, writes, says
// "ready <open error>", then stays until killed.
// storeget <store> <process> <key>: prints "ready <open error> <value>" and ends.
int RunStore(int argc, char** argv, bool stay) {
    if (argc < 5) return 2;
    CShareAgent store;
    const int error = store.Open(Wide(argv[2]), Wide(argv[3]));
    if (stay) {
        if (error == 0 && argc >= 6) store.SetValue(argv[4], ShareValue::Bytes(argv[5]));
        if (error == 0 && argc >= 7) {
            const std::size_t mib = std::strtoul(argv[6], nullptr, 10);
            store.SetValue("big", ShareValue::Bytes(std::string(mib << 20, 'g')));
        }
        std::printf("ready %d\n", error);
        std::fflush(stdout);
        for (;;) pause();
    }
    ShareValue value;
    const bool found = error == 0 && store.GetValue(argv[4], &value);
    std::printf("ready %d %s\n", error, found ? value.bytes.c_str() : "-");
    std::fflush(stdout);
    return 0;
}

// pipeecho: serves \\.\pipe\peer\echo with the platform's overlapped pipe
// functions and a completion port, echoing every read; one client at a
// time, the next after a hang-up.
int RunPipeEcho() {
    const char16_t* name = u"\\\\.\\pipe\\peer\\echo";
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    HANDLE pipe = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, 0, 1, 8192,
                                   8192, 5000, nullptr);
    if (!port || pipe == INVALID_HANDLE_VALUE || !CreateIoCompletionPort(pipe, port, 1, 0)) {
        return 3;
    }
    static char buffer[65536];
    OVERLAPPED connect{}, read{}, write{};
    auto listen = [&] {
        // A client that came first gets no completion: start reading at once.
        if (!ConnectNamedPipe(pipe, &connect) && GetLastError() == ERROR_PIPE_CONNECTED) {
            ReadFile(pipe, buffer, sizeof buffer, nullptr, &read);
        }
    };
    listen();
    std::printf("ready %u\n", static_cast<unsigned>(GetCurrentProcessId()));
    std::fflush(stdout);
    for (;;) {
        DWORD n = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED done = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(port, &n, &key, &done, INFINITE);
        if (!done) return 4;
        if (!ok) {
            DisconnectNamedPipe(pipe);
            listen();
        } else if (done == &read) {
            WriteFile(pipe, buffer, n, nullptr, &write);
        } else {
            ReadFile(pipe, buffer, sizeof buffer, nullptr, &read);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strncmp(argv[1], "-tab_process=", 13) == 0) return RunTab(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "mutex") == 0) return RunMutex(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "groupmain") == 0) return RunGroupMain(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "echo") == 0) return RunEcho(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "pipeecho") == 0) return RunPipeEcho();
    if (argc >= 2 && std::strcmp(argv[1], "store") == 0) return RunStore(argc, argv, true);
    if (argc >= 2 && std::strcmp(argv[1], "storeget") == 0) return RunStore(argc, argv, false);
    std::fprintf(stderr, "usage: vl_ipc_peer echo <kind> <pid> <tag>\n");
    return 2;
}
