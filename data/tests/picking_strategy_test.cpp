#include <Eventide/IEventide.h>
#include <Eventide/IMgr_Timer.h>
#include <Ledgerbank/IData_PickingStrategy.h>
#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>

#include <cstring>
#include <optional>
#include <vector>

// The timer thread's pass count, so that time moves one 15 ms pass at a time.
#include "../../framework/eventide/src/Timer/TimerThreads.h"
#include "LedgerbankTestSupport.h"

namespace {

using namespace std::chrono_literals;

class PickingStrategyTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        eventide::ClearStoppedForTesting();
        IEventide::Init();
        StoresTest::SetUp();
        ILedgerbank::Init(true);  // on the real clock: some stores time the processor
        m_clock.emplace();
    }
    void TearDown() override {
        m_clock.reset();
        StoresTest::TearDown();
        IEventide::UnInit();
        eventide::ClearStoppedForTesting();
    }
    // Lets the timer thread make `passes` passes, then runs what they queued.
    void Passes(int passes) {
        auto count = [] { return eventide::PassCountForTesting(eventide::PollingThread::Timers); };
        ASSERT_GE(count(), 0);
        const std::int64_t target = count() + passes;
        // A wait begun on the real clock may need a step more to end; a
        // step never gives more than one pass.
        for (int steps = 0; count() < target; ++steps) {
            ASSERT_LT(steps, 4 * passes + 100) << "timer thread stalled";
            const std::int64_t before = count();
            m_clock->Advance(15);
            (void)vltest::WaitUntil([&] { return count() > before; }, 200ms);
        }
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    static bool Stored(std::uint32_t strategy) {
        Dts_PickingStockItem* items = nullptr;
        std::int32_t count = 0, v1 = 0, v2 = 0;
        return IData_PickingStrategy::GetPickingStocksData(strategy, items, count, v1, v2);
    }
    std::optional<vltest::FakeClock> m_clock;
};

std::vector<Dts_PickingInfoItem> Infos(int n, std::uint32_t firstId) {
    std::vector<Dts_PickingInfoItem> items(static_cast<std::size_t>(n));
    std::memset(items.data(), 0, items.size() * sizeof items[0]);
    for (int i = 0; i < n; ++i) items[static_cast<std::size_t>(i)].strategy_id = firstId + i;
    return items;
}

TEST_F(PickingStrategyTest, StrategyListsReportWhetherTheyChanged) {
    Dts_PickingInfoItem* out = reinterpret_cast<Dts_PickingInfoItem*>(1);
    std::int32_t count = -1, version = -1;
    IData_PickingStrategy::GetPickingInfo(3, out, count, version);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(version, 0);

    auto items = Infos(2, 100);
    struct Step {
        std::vector<Dts_PickingInfoItem> items;
        std::int32_t version;
        bool changed;
    };
    auto changedByte = items;
    changedByte[1].values[2] = 1;
    const Step steps[] = {
        {items, 7, true},         {items, 7, false}, {items, 8, true}, {changedByte, 8, true},
        {Infos(1, 100), 8, true}, {{}, 8, true},     {{}, 8, false},
    };
    for (const Step& s : steps)
        EXPECT_EQ(IData_PickingStrategy::UpdatePickingInfo(
                      3, s.items.data(), static_cast<std::int32_t>(s.items.size()), s.version),
                  s.changed)
            << s.items.size() << " items, version " << s.version;

    IData_PickingStrategy::UpdatePickingInfo(3, items.data(), 2, 9);
    IData_PickingStrategy::GetPickingInfo(3, out, count, version);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(version, 9);
    EXPECT_EQ(out[1].strategy_id, 101u);
    IData_PickingStrategy::GetPickingInfo_Delete(out);
}

TEST_F(PickingStrategyTest, PickedStocksExpireAfterTheirFirstStoreAndClearStopsTimers) {
    vltest::WarnProbe warns;
    Dts_PickingStockItem stocks[2]{};
    stocks[1].stock = 55;
    IData_PickingStrategy::SetPickingStocksData(1, stocks, 2, 4, 5, 0);  // at least 1 s
    Dts_PickingStockItem* view = nullptr;
    std::int32_t count = 0, v1 = 0, v2 = 0;
    ASSERT_TRUE(IData_PickingStrategy::GetPickingStocksData(1, view, count, v1, v2));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(view[1].stock, 55u);
    EXPECT_EQ(v1, 4);
    EXPECT_EQ(v2, 5);
    Passes(60);  // 900 ms
    EXPECT_TRUE(Stored(1));
    Passes(10);
    EXPECT_FALSE(Stored(1));

    // Stored again one second into a three-second expiry: not extended.
    IData_PickingStrategy::SetPickingStocksData(2, stocks, 2, 0, 0, 3);
    Passes(70);
    IData_PickingStrategy::SetPickingStocksData(2, stocks, 1, 0, 0, 3);
    EXPECT_TRUE(warns.Expect(2));  // replaced, and its timer already ran
    Passes(110);                   // 2.7 s in
    ASSERT_TRUE(Stored(2));
    ASSERT_TRUE(IData_PickingStrategy::GetPickingStocksData(2, view, count, v1, v2));
    EXPECT_EQ(count, 1);
    Passes(30);  // 3.15 s in; an extended list would live until 4 s
    EXPECT_FALSE(Stored(2));

    // After the expiry a new store starts a new timer.
    IData_PickingStrategy::SetPickingStocksData(2, nullptr, 0, 0, 0, 1);
    ASSERT_TRUE(IData_PickingStrategy::GetPickingStocksData(2, view, count, v1, v2));
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(warns.Expect(0));
    Passes(70);
    EXPECT_FALSE(Stored(2));

    // Clear drops the lists and their timers; a later store expires in full.
    IData_PickingStrategy::SetPickingStocksData(3, stocks, 2, 0, 0, 2);
    Passes(40);
    ILedgerbank::ClearAllData();
    EXPECT_FALSE(Stored(3));
    IData_PickingStrategy::SetPickingStocksData(3, stocks, 2, 0, 0, 1);
    Passes(50);
    EXPECT_TRUE(Stored(3));
    Passes(20);
    EXPECT_FALSE(Stored(3));
    EXPECT_TRUE(warns.Expect(0));
}

TEST_F(PickingStrategyTest, AbsentStoreGivesNeutralResults) {
    ILedgerbank::UnInit();
    Dts_PickingInfoItem item{};
    EXPECT_FALSE(IData_PickingStrategy::UpdatePickingInfo(1, &item, 1, 1));
    IData_PickingStrategy::SetPickingStocksData(1, nullptr, 0, 0, 0, 1);
    IData_PickingStrategy::Clear();
    EXPECT_FALSE(Stored(1));
    EXPECT_FALSE(lbtest::FindRow(LedgerbankRowsForTesting(), "IData_PickingStrategy")->present);
}

}  // namespace
