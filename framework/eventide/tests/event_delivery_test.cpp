#include <Eventide/IMgr_Event.h>

#include <memory>

#include "Event/Handles.h"
#include "EventideTestSupport.h"

namespace {

using namespace evtest;

class StubPreReceiver : public IEventidePreReceiver {
public:
    bool enabled = true;
    std::vector<unsigned> seen;
    bool IsEnabled() override { return enabled; }
    unsigned OnEvent(unsigned eventId, unsigned, const OMLParam&, bool) override {
        seen.push_back(eventId);
        return 0;
    }
};

using EventDeliveryTest = EventideFixture;

TEST_F(EventDeliveryTest, EventIdRangeIsInclusive1089To131071) {
    Recorder rec;
    RecordingReceiver r(rec);
    StubPreReceiver pre;
    IMgr_Event::SetPreReceiver(&pre);
    struct Case {
        unsigned id;
        bool accepted;
    };
    for (const Case c : {Case{1088, false}, Case{1089, true}, Case{131071, true},
                         Case{131072, false}, Case{275, false}, Case{0, false}}) {
        EXPECT_EQ(IMgr_Event::AddHandler(c.id, &r), c.accepted) << c.id;
        EXPECT_EQ(IMgr_Event::RemoveHandler(c.id, &r), c.accepted) << c.id;
        // A refused id does not even reach the pre-receiver.
        pre.seen.clear();
        IMgr_Event::NotifyEvent(c.id, 0, OMLParam(), false);
        EXPECT_EQ(pre.seen.size(), c.accepted ? 1u : 0u) << c.id;
    }
    IMgr_Event::SetPreReceiver(nullptr);
}

TEST_F(EventDeliveryTest, RegistrationErrors) {
    Recorder rec;
    RecordingReceiver r(rec);
    EXPECT_FALSE(IMgr_Event::AddHandler(5000, nullptr));
    EXPECT_FALSE(IMgr_Event::RemoveHandler(5000, &r));  // never added
    ASSERT_TRUE(IMgr_Event::AddHandler(5000, &r));
    EXPECT_FALSE(IMgr_Event::AddHandler(5000, &r));  // twice
    IMgr_Event::NotifyEvent(5000, 1, OMLParam(), false);
    EXPECT_EQ(rec.Count(), 1u);  // called once per event all the same
    EXPECT_TRUE(IMgr_Event::RemoveHandler(5000, &r));
    EXPECT_FALSE(IMgr_Event::RemoveHandler(5000, &r));
    IMgr_Event::NotifyEvent(5000, 1, OMLParam(), false);
    EXPECT_EQ(rec.Count(), 1u);
}

TEST_F(EventDeliveryTest, SynchronousRaiseOnOwnThreadRunsBeforeReturning) {
    Recorder rec;
    RecordingReceiver r(rec);
    ASSERT_TRUE(IMgr_Event::AddHandler(7000, &r));
    OMLParam p(42, 0, 0, 0, 0);
    p.SetExData("abc", 3);
    IMgr_Event::NotifyEvent(7000, 9, p, false);
    ASSERT_EQ(rec.Count(), 1u);
    const Hit h = rec.Hits()[0];
    EXPECT_EQ(h.eventId, 7000u);
    EXPECT_EQ(h.value, 9u);
    EXPECT_EQ(h.p1, 42);
    EXPECT_EQ(h.exData, "abc");
    EXPECT_NE(h.copy, &p);  // receivers get a copy, never the raiser's record
    EXPECT_EQ(h.thread, GetCurrentThreadId());
}

TEST_F(EventDeliveryTest, AsyncRaiseArrivesOnlyThroughTheQueue) {
    Recorder rec;
    RecordingReceiver r(rec);
    ASSERT_TRUE(IMgr_Event::AddHandler(7001, &r));
    IMgr_Event::NotifyEvent(7001, 3, OMLParam(), true);
    EXPECT_EQ(rec.Count(), 0u);
    ASSERT_TRUE(vltest::PumpUntil([&] { return rec.Count() == 1; }));
    EXPECT_EQ(rec.Hits()[0].value, 3u);
}

TEST_F(EventDeliveryTest, ReceiversOfOneThreadShareOneCopyInAddressOrder) {
    // A few receivers, and more than a queued copy holds in place.
    for (const int count : {4, 11}) {
        SCOPED_TRACE(count);
        Recorder rec;
        // Registered in an order unrelated to their addresses.
        std::vector<std::unique_ptr<RecordingReceiver>> rs;
        for (int i = 0; i < count; ++i) rs.push_back(std::make_unique<RecordingReceiver>(rec));
        for (int i = count - 1; i >= 0; --i) ASSERT_TRUE(IMgr_Event::AddHandler(8000, rs[i].get()));
        ASSERT_EQ(rs.front()->GetWindow(), rs.back()->GetWindow());

        IMgr_Event::NotifyEvent(8000, 5, OMLParam(), true);
        MSG m;
        int queued = 0;
        while (PeekMessageW(&m, nullptr, 8000, 8000, PM_REMOVE)) {
            ++queued;
            DispatchMessageW(&m);
        }
        EXPECT_EQ(queued, 1);

        const auto hits = rec.Hits();
        ASSERT_EQ(hits.size(), static_cast<std::size_t>(count));
        for (std::size_t i = 1; i < hits.size(); ++i) {
            EXPECT_LT(hits[i - 1].receiver, hits[i].receiver);
            EXPECT_EQ(hits[i].copy, hits[0].copy);
        }
    }
}

TEST_F(EventDeliveryTest, ReceiversOnTwoThreadsRunOnTheirOwnThreads) {
    Recorder rec;
    LoopThread a, b;
    const auto listen = [](RecordingReceiver& r) { IMgr_Event::AddHandler(9000, &r); };
    RemoteReceiver ra(a, rec, listen);
    RemoteReceiver rb(b, rec, listen);
    EXPECT_NE(ra->GetWindow(), rb->GetWindow());

    IMgr_Event::NotifyEvent(9000, 1, OMLParam(), true);
    ASSERT_TRUE(vltest::WaitUntil([&] { return rec.Count() == 2; }));
    // A synchronous raise returns only after both threads ran their receivers.
    IMgr_Event::NotifyEvent(9000, 2, OMLParam(), false);
    EXPECT_EQ(rec.Count(), 4u);

    for (const Hit& h : rec.Hits()) EXPECT_EQ(h.thread, h.receiver == ra.get() ? a.Id() : b.Id());
}

// The raiser holds no lock while it waits for the other thread, so a handler
// there may register and raise back to the raiser synchronously.
TEST_F(EventDeliveryTest, CrossThreadSynchronousRaiseMayRaiseBack) {
    Recorder rec;
    LoopThread other;
    RemoteReceiver remote(other, rec, [](RecordingReceiver& r) {
        IMgr_Event::AddHandler(10000, &r);
        r.onEvent = [&r](unsigned) {
            IMgr_Event::AddHandler(10002, &r);
            IMgr_Event::NotifyEvent(10001, 7, OMLParam(), false);
        };
    });

    std::atomic<bool> returned{false};
    std::atomic<DWORD> raiserId{0};
    const EventideReceiver* back = nullptr;
    std::thread raiser([&] {
        raiserId = GetCurrentThreadId();
        RecordingReceiver home(rec);
        back = &home;
        IMgr_Event::AddHandler(10001, &home);
        // While blocked here, this thread answers the send coming back.
        IMgr_Event::NotifyEvent(10000, 1, OMLParam(), false);
        returned = true;
    });
    const bool done = vltest::WaitUntil([&] { return returned.load(); });
    if (!done) raiser.detach();  // deadlocked: fail without hanging
    ASSERT_TRUE(done);
    raiser.join();

    const auto hits = rec.Hits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].receiver, remote.get());
    EXPECT_EQ(hits[0].thread, other.Id());
    EXPECT_EQ(hits[1].receiver, back);
    EXPECT_EQ(hits[1].thread, raiserId.load());
}

TEST_F(EventDeliveryTest, AfterStopOnlyThePreReceiverSeesEvents) {
    Recorder rec;
    RecordingReceiver r(rec);
    StubPreReceiver pre;
    IMgr_Event::SetPreReceiver(&pre);
    ASSERT_TRUE(IMgr_Event::AddHandler(6000, &r));
    IMgr_Event::NotifyEvent(6000, 1, OMLParam(), true);  // queued before the stop

    IEventide::Stop();
    EXPECT_TRUE(IEventide::IsStoped());
    IMgr_Event::NotifyEvent(6000, 2, OMLParam(), false);
    IMgr_Event::NotifyEvent(6000, 3, OMLParam(), true);
    Drain();

    EXPECT_EQ(pre.seen, (std::vector<unsigned>{6000, 6000, 6000}));
    EXPECT_EQ(rec.Count(), 0u);
    IMgr_Event::SetPreReceiver(nullptr);
}

TEST_F(EventDeliveryTest, DisabledPreReceiverSeesNothing) {
    StubPreReceiver pre;
    pre.enabled = false;
    IMgr_Event::SetPreReceiver(&pre);
    IMgr_Event::NotifyEvent(6001, 0, OMLParam(), false);
    EXPECT_TRUE(pre.seen.empty());
    IMgr_Event::SetPreReceiver(nullptr);
}

TEST_F(EventDeliveryTest, DestroyedReceiverIsSkippedAndItsWindowGoes) {
    Recorder rec;
    auto first = std::make_unique<RecordingReceiver>(rec);
    auto second = std::make_unique<RecordingReceiver>(rec);
    ASSERT_TRUE(IMgr_Event::AddHandler(6100, first.get()));
    ASSERT_TRUE(IMgr_Event::AddHandler(6100, second.get()));
    const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(first->GetWindow()));
    IMgr_Event::NotifyEvent(6100, 0, OMLParam(), true);
    const EventideReceiver* gone = first.get();
    first.reset();
    Drain();
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_NE(rec.Hits()[0].receiver, gone);
    EXPECT_TRUE(IsWindow(window));

    second.reset();  // the thread's last receiver takes the window along
    EXPECT_FALSE(IsWindow(window));
    RecordingReceiver third(rec);
    EXPECT_TRUE(third.IsOK());
    EXPECT_NE(third.GetWindow(), eventide::FromHwnd(window));
}

TEST_F(EventDeliveryTest, QueuedEventStillReachesAReceiverThatOnlyRemovedItsHandler) {
    Recorder rec;
    RecordingReceiver r(rec);
    ASSERT_TRUE(IMgr_Event::AddHandler(6200, &r));
    IMgr_Event::NotifyEvent(6200, 0, OMLParam(), true);
    ASSERT_TRUE(IMgr_Event::RemoveHandler(6200, &r));
    Drain();
    EXPECT_EQ(rec.Count(), 1u);
}

// Copies are released when their window closes with them still queued, and
// at once when their post fails (the leak checker of the test build reports
// any that is not).
TEST_F(EventDeliveryTest, CopiesThatCannotBeDeliveredAreFreed) {
    OMLParam p;
    p.SetExData("payload", 7);
    Recorder rec;
    std::uint64_t window = 0;
    {
        RecordingReceiver r(rec);
        ASSERT_TRUE(IMgr_Event::AddHandler(6300, &r));
        IMgr_Event::NotifyEvent(6300, 0, p, true);
        window = r.GetWindow();
    }
    EXPECT_FALSE(IsWindow(eventide::ToHwnd(window)));
    EXPECT_FALSE(eventide::PostEventForTesting(window, 6300, p));
    EXPECT_EQ(rec.Count(), 0u);
}

TEST_F(EventDeliveryTest, CallsBeforeInitAreRefused) {
    IEventide::UnInit();
    Recorder rec;
    RecordingReceiver r(rec);
    EXPECT_FALSE(IMgr_Event::AddHandler(5000, &r));
    EXPECT_FALSE(IMgr_Event::RemoveHandler(5000, &r));
    IMgr_Event::NotifyEvent(5000, 0, OMLParam(), false);
    EXPECT_EQ(rec.Count(), 0u);
    IEventide::Init();
}

// Events raised on one thread while the receiving thread's last receiver
// comes and goes: every copy is delivered or freed (the leak checker of the
// test build reports any that is lost with a closing window).
TEST_F(EventDeliveryTest, CopiesRaisedWhileTheWindowClosesAreNotLost) {
    Recorder rec;
    LoopThread t;
    std::atomic<bool> raising{true};
    std::thread raiser([&] {
        OMLParam p;
        p.SetExData("held", 4);
        while (raising.load()) {
            IMgr_Event::NotifyEvent(6400, 0, p, true);
            std::this_thread::yield();  // leaves the lock to the receiving thread now and then
        }
    });
    t.Run([&] {
        for (int i = 0; i < 3000; ++i) {
            RecordingReceiver r(rec);  // the thread's only receiver: its window comes and goes
            IMgr_Event::AddHandler(6400, &r);
            MSG m;  // a few are delivered, the rest are still queued when the window closes
            for (int k = 0; k < 3 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++k)
                DispatchMessageW(&m);
        }
    });
    raising = false;
    raiser.join();
    t.Run([] { Drain(); });
}

}  // namespace
