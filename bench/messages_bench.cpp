// Cross-thread messages through the platform layer's queues, from post to
// handled, each next to a baseline measured in the same run: a plain mutex +
// condition-variable queue doing the same work on the same threads.
#include <benchmark/benchmark.h>
#include <platform/windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "TimeCollector.h"

namespace {

constexpr UINT kWork = WM_APP + 1;

std::atomic<long> g_handled{0};

LRESULT CALLBACK Counter(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kWork) {
        g_handled.fetch_add(1, std::memory_order_relaxed);
        return static_cast<LRESULT>(wParam + 1);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A platform thread with one window, running GetMessage/DispatchMessage.
class Receiver {
public:
    Receiver() {
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = Counter;
            wc.lpszClassName = u"BenchReceiver";
            return RegisterClassExW(&wc);
        }();
        (void)atom;
        m_thread = CreateThread(nullptr, 0, Main, this, 0, &m_tid);
        while (!m_hwnd.load()) std::this_thread::yield();
    }
    ~Receiver() {
        PostThreadMessageW(m_tid, WM_QUIT, 0, 0);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    HWND hwnd() const { return m_hwnd; }

private:
    static DWORD WINAPI Main(LPVOID p) {
        auto* me = static_cast<Receiver*>(p);
        HWND hwnd = CreateWindowExW(0, u"BenchReceiver", u"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, nullptr, nullptr);
        me->m_hwnd = hwnd;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        DestroyWindow(hwnd);
        return 0;
    }
    HANDLE m_thread = nullptr;
    DWORD m_tid = 0;
    std::atomic<HWND> m_hwnd{nullptr};
};

// The baseline: one consumer thread over a locked deque, built as a careful
// queue is: a post wakes the consumer only when it sleeps, after the lock is
// released, and the consumer calls the same window procedure outside the
// lock. A send waits for its answer on its own condition.
class PlainQueue {
public:
    PlainQueue() : m_consumer([this] { Run(); }) {}
    ~PlainQueue() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_consumer.join();
    }
    void Post(WPARAM value) {
        std::unique_lock lock(m_mutex);
        m_items.push_back({value, nullptr});
        WakeConsumer(lock);
    }
    LRESULT Send(WPARAM value) {
        Reply reply;
        std::unique_lock lock(m_mutex);
        m_items.push_back({value, &reply});
        WakeConsumer(lock);
        lock.lock();
        m_doneCv.wait(lock, [&] { return reply.done; });
        return reply.answer;
    }

private:
    struct Reply {
        LRESULT answer = 0;
        bool done = false;
    };
    struct Item {
        WPARAM value;
        Reply* reply;  // null for a post
    };
    // Called with the lock held; returns with it released.
    void WakeConsumer(std::unique_lock<std::mutex>& lock) {
        const bool wake = m_sleeping;
        m_sleeping = false;
        lock.unlock();
        if (wake) m_cv.notify_one();
    }
    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (m_items.empty() && !m_stop) {
                m_sleeping = true;
                m_cv.wait(lock);
                m_sleeping = false;
            }
            if (m_items.empty()) return;
            const Item item = m_items.front();
            m_items.pop_front();
            lock.unlock();
            const LRESULT answer = Counter(nullptr, kWork, item.value, 0);
            lock.lock();
            if (item.reply) {
                item.reply->answer = answer;
                item.reply->done = true;
                m_doneCv.notify_one();
            }
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cv, m_doneCv;
    std::deque<Item> m_items;
    bool m_sleeping = false;
    bool m_stop = false;
    std::thread m_consumer;
};

void WaitHandled(long target) {
    while (g_handled.load(std::memory_order_relaxed) < target) std::this_thread::yield();
}

// Each iteration posts a burst and waits until the receiving thread has
// handled all of it: the time runs from the first post to the last handled
// message, wake-ups included. A burst of 1 is the latency of one message.
template <typename PostFn>
void PostBursts(benchmark::State& state, PostFn post) {
    const long burst = state.range(0);
    g_handled = 0;
    long posted = 0;
    for (auto _ : state) {
        for (long i = 0; i < burst; ++i) post();
        posted += burst;
        WaitHandled(posted);
    }
    state.SetItemsProcessed(posted);
}

void BM_PostToHandled_Platform(benchmark::State& state) {
    Receiver receiver;
    const HWND hwnd = receiver.hwnd();
    PostBursts(state, [hwnd] { PostMessageW(hwnd, kWork, 0, 0); });
}

void BM_PostToHandled_Baseline(benchmark::State& state) {
    PlainQueue queue;
    PostBursts(state, [&queue] { queue.Post(0); });
}

void BM_SendRoundTrip_Platform(benchmark::State& state) {
    Receiver receiver;
    for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(receiver.hwnd(), kWork, 1, 0));
    state.SetItemsProcessed(state.iterations());
}

void BM_SendRoundTrip_Baseline(benchmark::State& state) {
    PlainQueue queue;
    for (auto _ : state) benchmark::DoNotOptimize(queue.Send(1));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PostToHandled_Platform)->Arg(1)->Arg(64)->UseRealTime();
BENCHMARK(BM_PostToHandled_Baseline)->Arg(1)->Arg(64)->UseRealTime();
BENCHMARK(BM_SendRoundTrip_Platform)->UseRealTime();
BENCHMARK(BM_SendRoundTrip_Baseline)->UseRealTime();

// Platform time over baseline time, and the most it may be.
struct RatioLimit {
    const char* ratio;      // name on the RATIO line
    const char* benchmark;  // without the _Platform / _Baseline ending
    const char* args;       // "/<arg>" or ""
    double limit;
};
constexpr RatioLimit kRatios[] = {
    {"messages.post_to_handled.1", "BM_PostToHandled", "/1", 3.0},
    {"messages.post_to_handled.64", "BM_PostToHandled", "/64", 4.0},
    {"messages.send_round_trip", "BM_SendRoundTrip", "", 8.0},
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const RatioLimit& r : kRatios) {
        const std::string platform =
            std::string(r.benchmark) + "_Platform" + r.args + "/real_time";
        const std::string baseline =
            std::string(r.benchmark) + "_Baseline" + r.args + "/real_time";
        const double ratio = reporter.Ratio(platform, baseline);
        if (ratio <= 0) continue;
        std::printf("RATIO %s %.2f %.2f\n", r.ratio, ratio, r.limit);
    }
    benchmark::Shutdown();
    return 0;
}
