// Pipe endpoints against a bare Unix-socket ping-pong measured in the same
// run: a request and its answer, and 1 MiB carried each way.
#include <Switchyard/SwitchyardHandles.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "TimeCollector.h"

namespace {

constexpr std::uint32_t kMiB = 1u << 20;

struct Endpoints {
    ISwitchyard* server = nullptr;
    ISwitchyard* client = nullptr;
    ISwitchyardInit* serverInit = nullptr;
    ISwitchyardInit* clientInit = nullptr;
    CSwitchyardRequestHandle echo;
    const tagSwitchyardNode serverNode{3, 900001, 80};
    const tagSwitchyardNode clientNode{3, 900002, 80};

    Endpoints() {
        GetSwitchyardManager()->CreateIpc(u"BenchNet", &serverNode, &server);
        GetSwitchyardManager()->CreateIpc(u"BenchNet", &clientNode, &client);
        void* init = nullptr;
        server->QueryInterface(IID_ISwitchyardInit, &init);
        serverInit = static_cast<ISwitchyardInit*>(init);
        client->QueryInterface(IID_ISwitchyardInit, &init);
        clientInit = static_cast<ISwitchyardInit*>(init);
        for (ISwitchyardInit* i : {serverInit, clientInit}) {
            i->SetMaxMessageSize(2 * kMiB);
            i->Open(this);
        }
        ISwitchyard* pipe = server;
        echo.Attach([pipe](ISwitchyardMessage* r) -> long {
            const std::uint8_t* data = nullptr;
            std::uint32_t n = 0;
            r->GetData(&data, &n);
            return pipe->PostResponse(r, 0, data, n);
        }, server, 10);
    }
    ~Endpoints() {
        echo.Detach();
        for (ISwitchyardInit* i : {serverInit, clientInit}) {
            i->Shutdown();
            i->Release();
        }
        server->Release();
        client->Release();
    }
};

void Endpoint(benchmark::State& state, std::uint32_t size) {
    Endpoints e;
    std::vector<std::uint8_t> payload(size, 0x5A);
    for (auto _ : state) {
        ISwitchyardMessage* response = nullptr;
        if (e.client->SendRequest(&e.serverNode, 10, payload.data(), size, 5000, nullptr,
                                  &response) != S_OK) {
            state.SkipWithError("request failed");
            break;
        }
        response->Release();
    }
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n) {
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}
bool ReadAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n) {
        const ssize_t r = recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// The same exchange over a bare socket pair with an echo thread: the floor.
void Bare(benchmark::State& state, std::uint32_t size) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    const std::size_t total = 44 + size;
    std::thread echo([fd = fds[1], total] {
        std::vector<std::uint8_t> buffer(total);
        while (ReadAll(fd, buffer.data(), total) && WriteAll(fd, buffer.data(), total)) {
        }
    });
    std::vector<std::uint8_t> out(total, 0x5A), in(total);
    for (auto _ : state) {
        if (!WriteAll(fds[0], out.data(), total) || !ReadAll(fds[0], in.data(), total)) break;
    }
    shutdown(fds[0], SHUT_RDWR);
    echo.join();
    close(fds[0]);
    close(fds[1]);
}

void BM_EndpointRoundTrip(benchmark::State& state) { Endpoint(state, 16); }
void BM_BareRoundTrip(benchmark::State& state) { Bare(state, 16); }
void BM_EndpointMiB(benchmark::State& state) {
    Endpoint(state, kMiB);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kMiB);
}
void BM_BareMiB(benchmark::State& state) {
    Bare(state, kMiB);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kMiB);
}
BENCHMARK(BM_EndpointRoundTrip)->UseRealTime();
BENCHMARK(BM_BareRoundTrip)->UseRealTime();
BENCHMARK(BM_EndpointMiB)->UseRealTime();
BENCHMARK(BM_BareMiB)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/vlbench-XXXXXX";
    if (mkdtemp(folder)) setenv("VL_RUNTIME_DIR", folder, 1);
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Thread hops (reactor, worker, waiter) cost a few bare round trips;
    // copies dominate the MiB case.
    std::printf("RATIO switchyard_roundtrip %.2f %.2f\n",
                reporter.Ratio("BM_EndpointRoundTrip/real_time", "BM_BareRoundTrip/real_time"), 25.0);
    std::printf("RATIO switchyard_mib %.2f %.2f\n",
                reporter.Ratio("BM_EndpointMiB/real_time", "BM_BareMiB/real_time"), 8.0);
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
