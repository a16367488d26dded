// Cross-thread message throughput of the platform layer's queues, each next
// to a baseline measured in the same run: a plain mutex + condition-variable
// queue doing the same work.
#include <benchmark/benchmark.h>
#include <platform/windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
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

// The baseline: one consumer thread over a locked deque; a request may wait
// for its answer.
class PlainQueue {
public:
    struct Item {
        WPARAM value;
        LRESULT* answer;  // null for a post
        bool* done;
    };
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
        {
            std::lock_guard lock(m_mutex);
            m_items.push_back({value, nullptr, nullptr});
        }
        m_cv.notify_one();
    }
    LRESULT Send(WPARAM value) {
        LRESULT answer = 0;
        bool done = false;
        std::unique_lock lock(m_mutex);
        m_items.push_back({value, &answer, &done});
        m_cv.notify_all();
        m_doneCv.wait(lock, [&] { return done; });
        return answer;
    }

private:
    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_stop || !m_items.empty(); });
            if (m_items.empty()) return;
            Item item = m_items.front();
            m_items.pop_front();
            lock.unlock();
            const LRESULT answer = Counter(nullptr, kWork, item.value, 0);
            lock.lock();
            if (item.answer) {
                *item.answer = answer;
                *item.done = true;
                m_doneCv.notify_all();
            }
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cv, m_doneCv;
    std::deque<Item> m_items;
    bool m_stop = false;
    std::thread m_consumer;
};

void WaitHandled(long target) {
    while (g_handled.load(std::memory_order_relaxed) < target) std::this_thread::yield();
}

void BM_PostToDispatch_Platform(benchmark::State& state) {
    Receiver receiver;
    g_handled = 0;
    long posted = 0;
    for (auto _ : state) {
        PostMessageW(receiver.hwnd(), kWork, 0, 0);
        ++posted;
    }
    WaitHandled(posted);
    state.SetItemsProcessed(posted);
}

void BM_PostToDispatch_Baseline(benchmark::State& state) {
    PlainQueue queue;
    g_handled = 0;
    long posted = 0;
    for (auto _ : state) {
        queue.Post(0);
        ++posted;
    }
    WaitHandled(posted);
    state.SetItemsProcessed(posted);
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

BENCHMARK(BM_PostToDispatch_Platform)->UseRealTime();
BENCHMARK(BM_PostToDispatch_Baseline)->UseRealTime();
BENCHMARK(BM_SendRoundTrip_Platform)->UseRealTime();
BENCHMARK(BM_SendRoundTrip_Baseline)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_PostToDispatch", "BM_SendRoundTrip"}) {
        const std::string platform = std::string(name) + "_Platform/real_time";
        const std::string baseline = std::string(name) + "_Baseline/real_time";
        const double ratio = reporter.Ratio(platform, baseline);
        if (ratio <= 0) continue;
        std::printf("%s: platform %.0f ns, baseline %.0f ns, ratio %.2f\n", name,
                    reporter.times[platform], reporter.times[baseline], ratio);
    }
    benchmark::Shutdown();
    return 0;
}
