#include <Bedrock/OMMsgThread.h>
#include <platform/windows.h>
#include <testing/LoopDriver.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <testing/WarnProbe.h>

using vltest::WarnProbe;

namespace {

// Records where and when its handlers ran.
class Recording : public OMMsgThread {
public:
    std::atomic<DWORD> createdOn{0};
    std::atomic<DWORD> deletedOn{0};
    std::atomic<DWORD> preOn{0};
    std::atomic<std::uint32_t> preMessage{0};
    std::atomic<int> preCalls{0};
    bool consume = false;
    std::atomic<int> selfDelete{-1};
    std::vector<HWND> windowsSeen;  // touched on the thread only

    void OnCreateThread() override { createdOn = ::GetCurrentThreadId(); }
    void OnDeleteThread() override { deletedOn = ::GetCurrentThreadId(); }
    bool PreThreadMsg(std::uint32_t message, std::uint32_t wParam, void* lParam) override {
        preOn = ::GetCurrentThreadId();
        preMessage = message;
        ++preCalls;
        if (message == WM_APP + 9) selfDelete = DeleteThread(this);
        return consume;
    }
    // Lets a test pretend another object runs under a given id.
    void PretendRunning(std::uint64_t id) { m_u64ThreadId = id; }
    using OMMsgThread::PostThreadMsg;
    using OMMsgThread::SendThreadMsg;
};

struct CallbackLog {
    static inline std::atomic<std::uint64_t> id{0};
    static inline std::atomic<std::uint32_t> message{0}, wParam{0};
    static inline std::atomic<void*> lParam{nullptr};
    static inline std::atomic<DWORD> on{0};
    static void Record(std::uint64_t i, std::uint32_t m, std::uint32_t w, void* l) {
        id = i;
        message = m;
        wParam = w;
        lParam = l;
        on = ::GetCurrentThreadId();
    }
    static void Reset() {
        id = 0;
        message = 0;
        on = 0;
    }
};

TEST(OMMsgThreadLife, CreateRunsOnCreateFirstAndDeleteRunsOnDeleteFirst) {
    Recording thread;
    EXPECT_EQ(thread.GetThreadID(), 0u);
    ASSERT_TRUE(OMMsgThread::CreateThread(&thread));
    const std::uint64_t id = thread.GetThreadID();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(thread.createdOn.load(), id) << "OnCreateThread not run, or not on the thread";
    EXPECT_NE(id, OMThread_GetCurrentID());
    EXPECT_TRUE(OMMsgThread::IsRegisteredThread(id));

    EXPECT_FALSE(OMMsgThread::CreateThread(&thread)) << "started twice";
    EXPECT_EQ(thread.GetThreadID(), id);
    EXPECT_TRUE(OMMsgThread::IsRegisteredThread(id));

    // A posted message reaches PreThreadMsg on the thread itself.
    int payload = 0;
    EXPECT_TRUE(OMMsgThread::PostThreadMsg(id, WM_APP + 1, 5, &payload));
    EXPECT_TRUE(vltest::WaitUntil([&] { return thread.preMessage == WM_APP + 1; }));
    EXPECT_EQ(thread.preOn.load(), id);

    EXPECT_TRUE(OMMsgThread::DeleteThread(&thread));
    EXPECT_EQ(thread.deletedOn.load(), id) << "OnDeleteThread not run before DeleteThread returned";
    EXPECT_EQ(thread.GetThreadID(), 0u);
    EXPECT_FALSE(OMMsgThread::IsRegisteredThread(id));
    EXPECT_FALSE(OMMsgThread::PostThreadMsg(id, WM_APP, 0, nullptr));

    ASSERT_TRUE(OMMsgThread::CreateThread(&thread));
    EXPECT_NE(thread.GetThreadID(), id) << "a restarted thread needs a new id";
    EXPECT_TRUE(OMMsgThread::DeleteThread(&thread));
}

TEST(OMMsgThreadMessages, SendRunsHandlersOnTheCallersThread) {
    Recording thread;
    ASSERT_TRUE(OMMsgThread::CreateThread(&thread));
    const std::uint64_t id = thread.GetThreadID();
    const DWORD me = ::GetCurrentThreadId();
    int payload = 0;

    // Not consumed and no callback: still true.
    EXPECT_TRUE(OMMsgThread::SendThreadMsg(id, WM_APP + 2, 0, nullptr));
    EXPECT_EQ(thread.preOn.load(), me);

    CallbackLog::Reset();
    EXPECT_TRUE(OMMsgThread::SetThreadCallBack(id, &CallbackLog::Record));
    EXPECT_TRUE(OMMsgThread::SendThreadMsg(id, WM_APP + 3, 77, &payload));
    EXPECT_EQ(CallbackLog::on.load(), me);
    EXPECT_EQ(CallbackLog::id.load(), id);
    EXPECT_EQ(CallbackLog::message.load(), WM_APP + 3u);
    EXPECT_EQ(CallbackLog::wParam.load(), 77u);
    EXPECT_EQ(CallbackLog::lParam.load(), &payload);

    // Consumed messages do not reach the callback.
    CallbackLog::Reset();
    thread.consume = true;
    EXPECT_TRUE(OMMsgThread::SendThreadMsg(id, WM_APP + 4, 0, nullptr));
    EXPECT_EQ(CallbackLog::message.load(), 0u);
    thread.consume = false;

    // A posted message the handler leaves goes to the callback on the thread.
    EXPECT_TRUE(OMMsgThread::PostThreadMsg(id, WM_APP + 5, 6, &payload));
    EXPECT_TRUE(vltest::WaitUntil([] { return CallbackLog::message == WM_APP + 5; }));
    EXPECT_EQ(CallbackLog::on.load(), id);

    EXPECT_TRUE(OMMsgThread::DeleteThread(&thread));
    EXPECT_FALSE(thread.SendThreadMsg(WM_APP, 0, nullptr)) << "not running";
    EXPECT_FALSE(thread.PostThreadMsg(WM_APP, 0, nullptr)) << "not running";
}

// Window messages reach their window procedures even when PreThreadMsg
// consumes them.
std::atomic<int> g_windowCalls{0};
LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP + 6) ++g_windowCalls;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WindowOwner : public Recording {
public:
    std::atomic<HWND> hwnd{nullptr};
    void OnCreateThread() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = CountingProc;
        wc.lpszClassName = u"MsgThreadTestWindow";
        RegisterClassExW(&wc);
        hwnd = CreateWindowExW(0, u"MsgThreadTestWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, nullptr, nullptr);
    }
    void OnDeleteThread() override { DestroyWindow(hwnd); }
};

TEST(OMMsgThreadMessages, WindowMessagesAreDispatchedWhateverPreThreadMsgSays) {
    WindowOwner thread;
    thread.consume = true;
    ASSERT_TRUE(OMMsgThread::CreateThread(&thread));
    ASSERT_NE(thread.hwnd.load(), nullptr);
    g_windowCalls = 0;
    PostMessageW(thread.hwnd, WM_APP + 6, 0, 0);
    EXPECT_TRUE(vltest::WaitUntil([] { return g_windowCalls == 1; }));
    EXPECT_EQ(thread.preMessage.load(), WM_APP + 6u);
    EXPECT_TRUE(OMMsgThread::DeleteThread(&thread));
    EXPECT_FALSE(IsWindow(thread.hwnd));
}

// Polls the quit flag instead of reading messages.
class Polling : public Recording {
public:
    std::atomic<bool> looping{false};
    bool CustomLoop() override {
        looping = true;
        while (!IsQuit()) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        // Stay until the quit message is in the queue, so that the post in
        // DeleteThread finds the thread alive.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_POSTMESSAGE);
        return true;
    }
};

TEST(OMMsgThreadLife, CustomLoopReplacesTheStandardLoop) {
    Polling thread;
    ASSERT_TRUE(OMMsgThread::CreateThread(&thread));
    EXPECT_TRUE(vltest::WaitUntil([&] { return thread.looping.load(); }));
    const std::uint64_t id = thread.GetThreadID();
    EXPECT_TRUE(OMMsgThread::DeleteThread(&thread)) << "the quit message could be posted";
    EXPECT_EQ(thread.deletedOn.load(), id);
    EXPECT_EQ(thread.preCalls.load(), 0) << "the standard loop ran";
}

TEST(OMMsgThreadErrors, RefusedArgumentsAndUnknownIdsAreReported) {
    Recording idle;
    Recording running;
    ASSERT_TRUE(OMMsgThread::CreateThread(&running));
    Recording impostor;
    impostor.PretendRunning(running.GetThreadID());
    const std::uint64_t unknown = 0xFFFFFFF0u;
    // Each refusal returns false; `reports` is how many failed checks it
    // reports (an unknown id is only a failed check where it is looked up).
    const struct {
        const char* name;
        std::function<bool()> call;
        int reports;
    } cases[] = {
        {"create null", [] { return OMMsgThread::CreateThread(nullptr); }, 1},
        {"create running", [&] { return OMMsgThread::CreateThread(&running); }, 1},
        {"delete null", [] { return OMMsgThread::DeleteThread(nullptr); }, 1},
        {"register null", [] { return OMMsgThread::RegisterThread(nullptr); }, 1},
        {"register id 0", [&] { return OMMsgThread::RegisterThread(&idle); }, 1},
        {"register a taken id", [&] { return OMMsgThread::RegisterThread(&impostor); }, 1},
        {"unregister null", [] { return OMMsgThread::UnRegisterThread(nullptr); }, 1},
        {"unregister id 0", [&] { return OMMsgThread::UnRegisterThread(&idle); }, 1},
        {"unregister another object's entry",
         [&] { return OMMsgThread::UnRegisterThread(&impostor); }, 1},
        {"is registered 0", [] { return OMMsgThread::IsRegisteredThread(0); }, 1},
        {"is registered unknown", [&] { return OMMsgThread::IsRegisteredThread(unknown); }, 0},
        {"send 0", [] { return OMMsgThread::SendThreadMsg(0, WM_APP, 0, nullptr); }, 1},
        {"send unknown", [&] { return OMMsgThread::SendThreadMsg(unknown, WM_APP, 0, nullptr); }, 1},
        {"post 0", [] { return OMMsgThread::PostThreadMsg(0, WM_APP, 0, nullptr); }, 1},
        {"post unknown", [&] { return OMMsgThread::PostThreadMsg(unknown, WM_APP, 0, nullptr); }, 1},
        {"callback 0", [] { return OMMsgThread::SetThreadCallBack(0, &CallbackLog::Record); }, 1},
        {"callback unknown",
         [&] { return OMMsgThread::SetThreadCallBack(unknown, &CallbackLog::Record); }, 1},
        {"send to an idle object", [&] { return idle.SendThreadMsg(WM_APP, 0, nullptr); }, 0},
        {"post to an idle object", [&] { return idle.PostThreadMsg(WM_APP, 0, nullptr); }, 0},
    };
    for (const auto& c : cases) {
        WarnProbe probe;
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(probe.CountFrom("OMMsgThread.cpp"), c.reports) << c.name;
    }
    EXPECT_FALSE(OMMsgThread::DeleteThread(&idle)) << "never started";
    EXPECT_EQ(idle.deletedOn.load(), 0u);
    EXPECT_TRUE(OMMsgThread::IsRegisteredThread(running.GetThreadID()));
    impostor.PretendRunning(0);
    EXPECT_TRUE(OMMsgThread::DeleteThread(&running));
}

TEST(OMMsgThreadMends, DeleteThreadOnItselfIsRefusedInsteadOfHanging) {
    Recording thread;
    ASSERT_TRUE(OMMsgThread::CreateThread(&thread));
    WarnProbe probe;
    EXPECT_TRUE(OMMsgThread::PostThreadMsg(thread.GetThreadID(), WM_APP + 9, 0, nullptr));
    ASSERT_TRUE(vltest::WaitUntil([&] { return thread.selfDelete != -1; }));
    EXPECT_EQ(thread.selfDelete.load(), 0);
    EXPECT_EQ(probe.CountFrom("OMMsgThread.cpp"), 1) << "the refusal is a failed check";
    EXPECT_TRUE(OMMsgThread::IsRegisteredThread(thread.GetThreadID()));
    EXPECT_TRUE(OMMsgThread::DeleteThread(&thread));
}

// Runs `body` on a thread of its own and waits for it with a deadline, so a
// regression that blocks for ever fails the test instead of hanging it. A
// body that never returns is left behind, blocked, with its own stack.
::testing::AssertionResult FinishesInTime(void (*body)()) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread runner([body, done] {
        body();
        *done = true;
    });
    ::testing::AssertionResult finished = vltest::WaitUntil([&] { return done->load(); });
    if (finished) {
        runner.join();
    } else {
        runner.detach();
    }
    return finished;
}

TEST(OMMsgThreadMends, FailedRegistrationLeavesNoThreadWaitingAndDeleteReturns) {
    EXPECT_TRUE(FinishesInTime([] {
        // Thread ids are handed out in rising steps of 4; take the next ones
        // before the thread that will get one of them exists. Several, so a
        // thread started elsewhere in the meantime cannot free the victim.
        ::GetCurrentThreadId();
        DWORD probe = 0;
        ASSERT_TRUE(OMThread_Create([](void*) -> DWORD { return 0; }, nullptr, &probe));
        constexpr int kImpostors = 8;
        Recording impostors[kImpostors];
        for (int i = 0; i < kImpostors; ++i) {
            impostors[i].PretendRunning(OMThread_GetID(probe + 4 * (i + 1)));
            ASSERT_TRUE(OMMsgThread::RegisterThread(&impostors[i]));
        }

        Recording victim;
        WarnProbe warnings;
        EXPECT_FALSE(OMMsgThread::CreateThread(&victim));
        EXPECT_GE(warnings.CountFrom("OMMsgThread.cpp"), 1) << "the failed start is reported";
        EXPECT_EQ(victim.GetThreadID(), 0u);
        EXPECT_EQ(victim.createdOn.load(), 0u) << "the refused thread ran OnCreateThread";
        EXPECT_EQ(victim.deletedOn.load(), 0u);
        EXPECT_FALSE(OMMsgThread::DeleteThread(&victim));  // returns at once: not running
        for (int i = 0; i < kImpostors; ++i)
            EXPECT_FALSE(PostThreadMessageW(probe + 4 * (i + 1), WM_APP, 0, 0))
                << "a refused thread lives on";

        for (Recording& impostor : impostors) {
            EXPECT_TRUE(OMMsgThread::UnRegisterThread(&impostor));
            impostor.PretendRunning(0);
        }
        // The object can still be started normally.
        ASSERT_TRUE(OMMsgThread::CreateThread(&victim));
        EXPECT_TRUE(OMMsgThread::DeleteThread(&victim));
    })) << "CreateThread or DeleteThread blocked after a failed registration";
}

TEST(OMThreadFunctions, IdsAndCreate) {
    EXPECT_EQ(OMThread_GetCurrentID(), static_cast<std::uint64_t>(::GetCurrentThreadId()));
    EXPECT_EQ(OMThread_GetCurrent(), ::GetCurrentThreadId());
    EXPECT_EQ(OMThread_GetID(0xFFFFFFFCu), 0xFFFFFFFCull) << "zero-extended";
    {
        WarnProbe probe;
        EXPECT_EQ(OMThread_GetID(0), 0u);
        DWORD untouched = 7;
        EXPECT_FALSE(OMThread_Create(nullptr, nullptr, &untouched)) << "nothing to run";
        EXPECT_EQ(untouched, 7u);
        EXPECT_EQ(probe.CountFrom("OMMsgThread.cpp"), 2);
    }
    static std::atomic<DWORD> ranOn;
    static DWORD offset = 0;
    ranOn = 0;
    DWORD id = 0;
    ASSERT_TRUE(OMThread_Create(
        [](void* arg) -> DWORD {
            ranOn = ::GetCurrentThreadId() + *static_cast<DWORD*>(arg);
            return 0;
        },
        &offset, &id));
    EXPECT_TRUE(vltest::WaitUntil([&] { return ranOn != 0; }));
    EXPECT_EQ(ranOn.load(), id);
}

TEST(OMCriticalSectionTest, GuardWithNullOrFalseFlagDoesNothing) {
    OMCriticalSection section;
    {
        OMCriticalSectionAutoEL nothing(nullptr);
        OMCriticalSectionAutoEL skipped(&section, false);
    }
    // Re-entrant: the guard and a direct enter nest on one thread.
    {
        OMCriticalSectionAutoEL outer(&section);
        section.EnterCriticalSection();
        section.LeaveCriticalSection();
    }
    std::atomic<int> entered{-1};
    std::pair<OMCriticalSection*, std::atomic<int>*> args{&section, &entered};
    DWORD tid;
    OMThread_Create(
        [](void* p) -> DWORD {
            auto* args = static_cast<std::pair<OMCriticalSection*, std::atomic<int>*>*>(p);
            args->first->EnterCriticalSection();
            args->first->LeaveCriticalSection();
            *args->second = 1;
            return 0;
        },
        &args, &tid);
    EXPECT_TRUE(vltest::WaitUntil([&] { return entered == 1; })) << "the lock was left held";
}

}  // namespace

// Calls by id used to look the object up under the registry lock and use it
// after releasing it, so a DeleteThread and delete on the owner's side freed
// it under the caller. Under the address checker that was a use after free
// within a few thousand cycles.
TEST(OMMsgThreadMends, CallsByIdRacingDeleteNeverTouchAFreedThread) {
    WarnProbe probe;  // calls that miss report an unknown id
    std::atomic<std::uint64_t> target{0};
    std::atomic<bool> stop{false};
    std::atomic<int> reached{0};
    auto call = [&] {
        for (unsigned round = 0; !stop; ++round) {
            const std::uint64_t id = target.load();
            if (id == 0) continue;
            int sent = OMMsgThread::SendThreadMsg(id, WM_APP + 1, 0, nullptr) ? 1 : 0;
            // Few posts, so the thread's queue stays short and cycles fast.
            if (round % 64 == 0) sent += OMMsgThread::PostThreadMsg(id, WM_APP + 2, 0, nullptr);
            sent += OMMsgThread::SetThreadCallBack(id, &CallbackLog::Record) ? 1 : 0;
            reached += sent;
        }
    };
    std::thread callers[] = {std::thread(call), std::thread(call)};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int cycles = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        auto thread = std::make_unique<Recording>();
        if (!OMMsgThread::CreateThread(thread.get())) break;
        target = thread->GetThreadID();
        std::this_thread::yield();
        // The callers' posts may fill the queue so that the quit post fails;
        // the thread still ends on its quit flag.
        OMMsgThread::DeleteThread(thread.get());
        thread.reset();  // target still names it: callers keep trying
        ++cycles;
    }
    stop = true;
    for (std::thread& t : callers) t.join();
    EXPECT_GT(cycles, 10) << cycles;
    EXPECT_GT(reached.load(), 0) << "the callers never reached a live thread";
}
