// Positions and funds of trading accounts.
#include "TradeTestSupport.h"

#include <Tallyhouse/IQVData_Trd_Acc.h>

#include <Bedrock/OMTime.h>

using namespace trade_test;

namespace {
constexpr std::uint64_t kAcc = 1001;

Qdt_Trd_AccFund Fund(std::int64_t power, std::int64_t prevPower, std::int64_t power2 = 0, std::int64_t prev2 = 0) {
    Qdt_Trd_AccFund f{};
    f.power = power;
    f.prevPower = prevPower;
    f.power2 = power2;
    f.prevPower2 = prev2;
    return f;
}
}  // namespace

class TradeAccStore : public TradeStoresTest {};

TEST_F(TradeAccStore, PositionEmptinessIsDecidedByTheFirstTypeFound) {
    IQVData_Trd_Acc::SetPositionList(kAcc, {MakePosition(1, u"00700", 0, QV_PositionType_Long),
                                            MakePosition(2, u"00700", 100, QV_PositionType_Short),
                                            MakePosition(3, u"AAPL", 5, QV_PositionType_Short)});
    struct Case {
        const char16_t* code;
        QV_PositionType type;
        bool empty;
    };
    const Case cases[] = {
        {u"00700", QV_PositionType_Any, true},   // type 0 exists with 0 and decides
        {u"00700", QV_PositionType_Short, false},
        {u"AAPL", QV_PositionType_Any, false},   // type 0 absent, type 1 holds shares
        {u"aapl", QV_PositionType_Any, true},    // codes compare case-sensitively
        {u"09988", QV_PositionType_Any, true},   // not held
        {u"", QV_PositionType_Any, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code, c.code + std::char_traits<char16_t>::length(c.code)));
        EXPECT_EQ(IQVData_Trd_Acc::IsPositionEmpty(kAcc, c.code, c.type), c.empty);
    }
    checks.Take();
    EXPECT_TRUE(IQVData_Trd_Acc::IsPositionEmpty(kAcc, nullptr, QV_PositionType_Any));
    EXPECT_EQ(checks.Count(), 1);
}

TEST_F(TradeAccStore, PositionChangesCompareWithThePreviousQuantities) {
    Qdt_Trd_AccPosition moved = MakePosition(1, u"00700", 300);
    moved.prevQuantity = 200;
    moved.sellableQuantity = moved.prevSellableQuantity = 100;
    Qdt_Trd_AccPosition sellable = MakePosition(2, u"00005", 300, QV_PositionType_Short);
    sellable.prevQuantity = 300;
    sellable.sellableQuantity = 50;
    Qdt_Trd_AccPosition still = MakePosition(3, u"00001", 300);
    still.prevQuantity = 300;
    IQVData_Trd_Acc::SetPositionList(kAcc, {moved, sellable, still});

    EXPECT_TRUE(IQVData_Trd_Acc::IsPositionChanged(kAcc, u"00700", QV_PositionType_Any));
    EXPECT_TRUE(IQVData_Trd_Acc::IsPositionChanged(kAcc, u"00005", QV_PositionType_Any));
    EXPECT_FALSE(IQVData_Trd_Acc::IsPositionChanged(kAcc, u"00005", QV_PositionType_Long));
    EXPECT_FALSE(IQVData_Trd_Acc::IsPositionChanged(kAcc, u"00001", QV_PositionType_Any));
    EXPECT_FALSE(IQVData_Trd_Acc::IsPositionChanged(kAcc, u"", QV_PositionType_Any));
    EXPECT_TRUE(IQVData_Trd_Acc::IsPowerOrPositionChanged(kAcc, u"00700", QV_PositionType_Long));
    EXPECT_FALSE(IQVData_Trd_Acc::IsPowerOrPositionChanged(kAcc, u"00001", QV_PositionType_Long));
}

TEST_F(TradeAccStore, StoredFundsCarryTheServerTimeOfTheStore) {
    OM::SetSvrTimeStamp(1700000000);
    Qdt_Trd_AccFund fund = Fund(500, 400);
    fund.updateTime = 12345;
    IQVData_Trd_Acc::SetAccFund(kAcc, fund);

    Qdt_Trd_AccFund out;
    ASSERT_TRUE(IQVData_Trd_Acc::GetAccFund(kAcc, &out));
    EXPECT_EQ(out.updateTime, 1700000000u);
    EXPECT_EQ(out.power, 500);
    // The forwarded record is the caller's, unchanged.
    ASSERT_EQ(recorder.Changes().size(), 1u);
    EXPECT_EQ(recorder.Changes()[0].exData, std::string(reinterpret_cast<const char*>(&fund), sizeof fund));
    EXPECT_FALSE(IQVData_Trd_Acc::GetAccFund(kAcc + 1, &out));
}

TEST_F(TradeAccStore, PowerChangesCompareBothBuyingPowers) {
    const struct {
        Qdt_Trd_AccFund fund;
        bool changed;
    } cases[] = {{Fund(5, 4), true}, {Fund(5, 5, 7, 6), true}, {Fund(5, 5, 7, 7), false}};
    for (const auto& c : cases) {
        IQVData_Trd_Acc::SetAccFund(kAcc, c.fund);
        EXPECT_EQ(IQVData_Trd_Acc::IsPowerChanged(kAcc), c.changed);
    }
    EXPECT_FALSE(IQVData_Trd_Acc::IsPowerChanged(kAcc + 1));
}

TEST_F(TradeAccStore, ClearingAnAccountLeavesAZeroFundAndNoPositions) {
    IQVData_Trd_Acc::SetAccFund(kAcc, Fund(5, 4));
    IQVData_Trd_Acc::SetPositionList(kAcc, {MakePosition(1, u"00700", 1)});
    IQVData_Trd_Acc::SetPositionList(kAcc + 1, {MakePosition(1, u"00700", 1)});
    IQVData_Trd_Acc::ClearAccData(kAcc);

    Qdt_Trd_AccFund out = Fund(1, 1);
    EXPECT_TRUE(IQVData_Trd_Acc::GetAccFund(kAcc, &out));
    EXPECT_TRUE(SameBytes(out, Qdt_Trd_AccFund{}));
    EXPECT_FALSE(IQVData_Trd_Acc::IsPowerChanged(kAcc));
    Qdt_Trd_AccPosition* positions = nullptr;
    EXPECT_EQ(IQVData_Trd_Acc::GetPositionList(kAcc, &positions), 0);
    EXPECT_EQ(IQVData_Trd_Acc::GetPositionList(kAcc + 1, &positions), 1);
    ITallyhouse::DeleteArr(positions);

    IQVData_Trd_Acc::Clear();
    EXPECT_FALSE(IQVData_Trd_Acc::GetAccFund(kAcc, &out));
}

TEST_F(TradeAccStore, AnEmptyPositionListEmptiesLocallyAndIsNotForwarded) {
    IQVData_Trd_Acc::SetPositionList(kAcc, {MakePosition(1, u"00700", 1)});
    recorder.Reset();
    IQVData_Trd_Acc::SetPositionList(kAcc, {});
    EXPECT_TRUE(recorder.Changes().empty());
    EXPECT_TRUE(IQVData_Trd_Acc::IsPositionEmpty(kAcc, u"00700", QV_PositionType_Any));
}

TEST_F(TradeAccStore, WithoutTheStoreReadersFailAndSettersStillForward) {
    IQVData_Trd_Acc::UnInit();
    checks.Take();
    EXPECT_FALSE(IQVData_Trd_Acc::IsPositionEmpty(kAcc, u"00700", QV_PositionType_Any));
    Qdt_Trd_AccFund fund;
    EXPECT_FALSE(IQVData_Trd_Acc::GetAccFund(kAcc, &fund));
    IQVData_Trd_Acc::SetAccFund(kAcc, Fund(1, 1));
    EXPECT_EQ(recorder.Changes().size(), 1u);
    EXPECT_EQ(checks.Count(), 3);
}
