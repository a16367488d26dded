// Raise-to-delivery of an event on another thread, against the raw platform
// queue it rides on (PostMessage to a hidden window of that thread), measured
// in the same run. Reported per delivery and as the ratio event / raw.
#include <Eventide/EventideReceiver.h>
#include <Eventide/IEventide.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <benchmark/benchmark.h>
#include <platform/windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr unsigned kEventId = 5000;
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

template <class Fn>
double NanosPerDelivery(int count, Fn send) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const std::uint64_t before = g_delivered.load();
        send();
        while (g_delivered.load() == before) {
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / count;
}

void BM_RaiseToDeliveryAcrossThreads(benchmark::State& state) {
    IEventide::Init();
    double rawNs = 0;
    double eventNs = 0;
    {
        ReceivingThread receiver;
        const OMLParam param(1, 2, 3, 4, 5);
        constexpr int kBatch = 200;
        for (auto _ : state) {
            rawNs +=
                NanosPerDelivery(kBatch, [&] { PostMessageW(receiver.Raw(), kRawMessage, 0, 0); });
            eventNs += NanosPerDelivery(kBatch,
                                        [&] { IMgr_Event::NotifyEvent(kEventId, 0, param, true); });
        }
    }
    IEventide::UnInit();
    const double n = static_cast<double>(state.iterations());
    state.counters["raw_post_ns"] = rawNs / n;
    state.counters["event_ns"] = eventNs / n;
    state.counters["event_over_raw"] = eventNs / rawNs;
}
BENCHMARK(BM_RaiseToDeliveryAcrossThreads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
