// Raise-to-delivery of an event on another thread, against the raw platform
// queue it rides on (PostMessage to a hidden window of that thread), measured
// in the same run on the same two threads, one delivery of each in turn,
// each from an idle receiver.
// Reported per delivery and as the ratio event / raw.
#include <Eventide/EventideReceiver.h>
#include <Eventide/IEventide.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <benchmark/benchmark.h>
#include <platform/windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

constexpr unsigned kEventId = 5000;
constexpr int kBatchSize = 200;
constexpr UINT kRawMessage = WM_USER + 5;
constexpr WCHAR kRawClass[] = u"EventsBenchRaw";

std::atomic<std::uint64_t> g_delivered{0};

class CountingReceiver : public EventideReceiver {
public:
    void EventideProc(unsigned, unsigned, const OMLParam*) override { ++g_delivered; }
};

LRESULT CALLBACK RawProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRawMessage) {
        ++g_delivered;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A thread with an event receiver and a plain hidden window, both served by
// its message loop.
class ReceivingThread {
public:
    ReceivingThread() {
        m_thread = std::thread([this] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &RawProc;
            wc.lpszClassName = kRawClass;
            RegisterClassExW(&wc);
            m_raw = CreateWindowExW(0, kRawClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    nullptr, nullptr);
            auto receiver = std::make_unique<CountingReceiver>();
            IMgr_Event::AddHandler(kEventId, receiver.get());
            m_id = GetCurrentThreadId();
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
            receiver.reset();
            DestroyWindow(m_raw);
        });
        while (m_id.load() == 0) std::this_thread::yield();
    }
    ~ReceivingThread() {
        PostThreadMessageW(m_id, WM_QUIT, 0, 0);
        m_thread.join();
    }
    HWND Raw() const { return m_raw; }

private:
    std::thread m_thread;
    HWND m_raw = nullptr;
    std::atomic<DWORD> m_id{0};
};

// Nanoseconds from `send()` until the receiving thread has counted the
// delivery. Each send starts from an idle receiver: it is given time to
// finish the previous message and go back to waiting, as a UI thread between
// events does, so neither side is timed against the tail of the other's
// delivery.
template <class Fn>
double NanosToDelivery(Fn send) {
    const auto settle = std::chrono::steady_clock::now() + std::chrono::microseconds(30);
    while (std::chrono::steady_clock::now() < settle) {
    }
    const std::uint64_t before = g_delivered.load();
    const auto start = std::chrono::steady_clock::now();
    send();
    while (g_delivered.load() == before) {
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

// event / raw of the last run, printed after the table.
double g_ratio = 0;

void BM_RaiseToDeliveryAcrossThreads(benchmark::State& state) {
    IEventide::Init();
    double rawNs = 0;
    double eventNs = 0;
    {
        ReceivingThread receiver;
        const OMLParam param(1, 2, 3, 4, 5);
        for (auto _ : state) {
            // Alternating one by one, so both sides meet the same machine:
            // the same receiving thread, the same sleeps and wake-ups.
            for (int i = 0; i < kBatchSize; ++i) {
                rawNs += NanosToDelivery([&] { PostMessageW(receiver.Raw(), kRawMessage, 0, 0); });
                eventNs +=
                    NanosToDelivery([&] { IMgr_Event::NotifyEvent(kEventId, 0, param, true); });
            }
        }
    }
    IEventide::UnInit();
    const double n = static_cast<double>(state.iterations()) * kBatchSize;
    state.counters["raw_post_ns"] = rawNs / n;
    state.counters["event_ns"] = eventNs / n;
    state.counters["event_over_raw"] = eventNs / rawNs;
    g_ratio = eventNs / rawNs;
}
BENCHMARK(BM_RaiseToDeliveryAcrossThreads)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("RATIO event_raise_to_delivery_over_raw_post %.2f 1.50\n", g_ratio);
    return 0;
}
