#include <Crossway/QVInter_StockInfo.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>
#include <vltesting_switchboard/FakeStockHooks.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using vltest::StockInfoCall;
using vltest::TableStockInfo;

namespace {

constexpr std::uint64_t kTencent = 54047868453564;
constexpr std::uint64_t kApple = 205189;
const std::uint64_t kPushTypes[] = {0, 3, 27};

bool SameRecord(const Qdt_StockBasicInfo& a, const Qdt_StockBasicInfo& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct NamedCall {
    const char* name;
    std::function<bool()> call;
};

// Every hook call with arguments that are fine in themselves.
std::vector<NamedCall> ValidCalls(Qdt_StockBasicInfo* pOut) {
    static const Qdt_QotPushMonitorInfo items[2] = {};
    return {
        {"GetBasicInfoByID", [=] { return IQVInter_StockInfo::GetBasicInfoByID(kTencent, pOut); }},
        {"GetBasicInfoByIDEx",
         [=] { return IQVInter_StockInfo::GetBasicInfoByIDEx(20000001, pOut); }},
        {"GetBasicInfoByCode",
         [=] {
             return IQVInter_StockInfo::GetBasicInfoByCode(u"00700", QV_QuoteMktType_HK, pOut);
         }},
        {"Sub", [] { return IQVInter_StockInfo::Sub(1, kTencent, kPushTypes, 3, 0); }},
        {"UnSub", [] { return IQVInter_StockInfo::UnSub(1, kTencent, kPushTypes, 3, 0); }},
        {"ReportQotPushMonitorInfo",
         [] {
             return IQVInter_MonitorReport::ReportQotPushMonitorInfo(
                 static_cast<QV_MonitorMktType>(1), items, 2);
         }},
    };
}

TEST(StockHooks, EveryCallWithoutAnImplementationIsRefused) {
    vltest::WarnProbe checks;
    Qdt_StockBasicInfo out{};
    out.nStockID = 99;
    const Qdt_StockBasicInfo before = out;
    for (const NamedCall& c : ValidCalls(&out)) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(checks.Expect(1));
    }
    EXPECT_TRUE(SameRecord(out, before));
}

class StockInfoHookTest : public ::testing::Test {
protected:
    StockInfoHookTest() {
        stocks.Add(kTencent, u"00700", QV_QuoteMktType_HK, 3, 0x11)
            .Add(kApple, u"AAPL", QV_QuoteMktType_US, 3, 0)
            .Add(30000000, u"AAPL240119C190000", QV_QuoteMktType_US_OPTIONS, 8, 2);
    }
    TableStockInfo stocks;
    vltest::WarnProbe checks;
};

TEST_F(StockInfoHookTest, LookupsForwardToTheImplementation) {
    Qdt_StockBasicInfo out{};
    EXPECT_TRUE(IQVInter_StockInfo::GetBasicInfoByID(kTencent, &out));
    EXPECT_TRUE(SameRecord(
        out, vltest::MakeStockBasicInfo(kTencent, u"00700", QV_QuoteMktType_HK, 3, 0x11)));
    EXPECT_TRUE(IQVInter_StockInfo::GetBasicInfoByCode(u"AAPL", QV_QuoteMktType_US, &out));
    EXPECT_EQ(out.nStockID, kApple);

    // The implementation's "no" comes back as it is, and is no failed check.
    EXPECT_FALSE(IQVInter_StockInfo::GetBasicInfoByID(1234, &out));
    EXPECT_FALSE(IQVInter_StockInfo::GetBasicInfoByCode(u"AAPL", QV_QuoteMktType_HK, &out));
    EXPECT_TRUE(checks.Expect(0));

    const std::vector<StockInfoCall> byCode = stocks.CallsOf(StockInfoCall::ByCode);
    ASSERT_EQ(byCode.size(), 2u);
    EXPECT_EQ(byCode[1].code, u"AAPL");
    EXPECT_EQ(byCode[1].eMarket, QV_QuoteMktType_HK);
    EXPECT_EQ(stocks.CallsOf(StockInfoCall::ByID).size(), 2u);
}

TEST_F(StockInfoHookTest, SubAndUnSubForwardUnchanged) {
    EXPECT_TRUE(IQVInter_StockInfo::Sub(0xABCDEF0123ull, kTencent, kPushTypes, 3, 7));
    stocks.SetUnSubResult(false);
    EXPECT_FALSE(IQVInter_StockInfo::UnSub(42, kApple, kPushTypes, 2, 0));
    // A count of 0 with an array is passed on too.
    EXPECT_TRUE(IQVInter_StockInfo::Sub(42, kApple, kPushTypes, 0, 1));

    const std::vector<StockInfoCall> calls = stocks.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].eKind, StockInfoCall::Sub);
    EXPECT_EQ(calls[0].nOwnerKey, 0xABCDEF0123ull);
    EXPECT_EQ(calls[0].nStockID, kTencent);
    EXPECT_EQ(calls[0].pushTypes, (std::vector<std::uint64_t>{0, 3, 27}));
    EXPECT_EQ(calls[0].nOption, 7u);
    EXPECT_EQ(calls[1].eKind, StockInfoCall::UnSub);
    EXPECT_EQ(calls[1].nOwnerKey, 42u);
    EXPECT_EQ(calls[1].pushTypes, (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(calls[2].nCount, 0u);
    EXPECT_TRUE(checks.Expect(0));
}

TEST_F(StockInfoHookTest, BadArgumentsNeverReachTheImplementation) {
    Qdt_StockBasicInfo out{};
    const std::vector<NamedCall> cases = {
        {"ByID null out", [] { return IQVInter_StockInfo::GetBasicInfoByID(kTencent, nullptr); }},
        {"ByIDEx null out",
         [] { return IQVInter_StockInfo::GetBasicInfoByIDEx(20000001, nullptr); }},
        {"ByCode null out",
         [] {
             return IQVInter_StockInfo::GetBasicInfoByCode(u"00700", QV_QuoteMktType_HK, nullptr);
         }},
        {"ByCode null code",
         [&] { return IQVInter_StockInfo::GetBasicInfoByCode(nullptr, QV_QuoteMktType_HK, &out); }},
        {"ByCode empty code",
         [&] { return IQVInter_StockInfo::GetBasicInfoByCode(u"", QV_QuoteMktType_HK, &out); }},
        {"ByCode negative market",
         [&] {
             return IQVInter_StockInfo::GetBasicInfoByCode(u"00700", QV_QuoteMktType_UNKNOWN, &out);
         }},
        {"Sub null push types", [] { return IQVInter_StockInfo::Sub(1, kTencent, nullptr, 3, 0); }},
        {"UnSub null push types",
         [] { return IQVInter_StockInfo::UnSub(1, kTencent, nullptr, 3, 0); }},
    };
    for (const NamedCall& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(checks.Expect(1));
    }
    EXPECT_TRUE(stocks.Calls().empty());
}

TEST_F(StockInfoHookTest, ByIDExGivesOptionIdsADefaultRecord) {
    struct Case {
        std::uint64_t nStockID;
        bool bResult;
        std::uint32_t nMarketType;  // when defaulted
    };
    const Case cases[] = {
        {20000000, false, 0}, {20000001, true, 7},   {49999999, true, 7},
        {50000000, false, 0}, {80000000, false, 0},  {80000001, true, 9},
        {99999999, true, 9},  {100000000, false, 0}, {1234, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nStockID);
        Qdt_StockBasicInfo out =
            vltest::MakeStockBasicInfo(777, u"OLD", QV_QuoteMktType_SH, 1, 0xFF);
        const Qdt_StockBasicInfo before = out;
        EXPECT_EQ(IQVInter_StockInfo::GetBasicInfoByIDEx(c.nStockID, &out), c.bResult);
        if (c.bResult) {
            EXPECT_EQ(out.nMarketType, c.nMarketType);
            EXPECT_EQ(out.nSecurityType, 8);
            EXPECT_EQ(out.szCode[0], u'\0');
            EXPECT_EQ(out.nFlags, 0u);
            EXPECT_EQ(out.nStockID, 777u);  // the caller's, not the id asked for
        } else {
            EXPECT_TRUE(SameRecord(out, before));
        }
    }
    EXPECT_EQ(stocks.CallsOf(StockInfoCall::ByID).size(), std::size(cases));

    // A known option keeps what the implementation says.
    Qdt_StockBasicInfo out{};
    EXPECT_TRUE(IQVInter_StockInfo::GetBasicInfoByIDEx(30000000, &out));
    EXPECT_EQ(std::u16string(out.szCode), u"AAPL240119C190000");
    EXPECT_EQ(out.nFlags, 2u);
    EXPECT_TRUE(checks.Expect(0));
}

TEST(MonitorReportHook, ForwardsOnlyRealReports) {
    vltest::RecordingMonitorReport reports;
    vltest::WarnProbe checks;
    Qdt_QotPushMonitorInfo items[2] = {};
    items[0].nSubType = 3;
    items[0].arrDelayCount[6] = 9;
    items[1].nSubType = 35;
    items[1].nTotalCount = 1000;
    const auto market = static_cast<QV_MonitorMktType>(2);

    EXPECT_TRUE(IQVInter_MonitorReport::ReportQotPushMonitorInfo(market, items, 2));
    reports.SetResult(false);
    EXPECT_FALSE(IQVInter_MonitorReport::ReportQotPushMonitorInfo(market, items, 1));
    EXPECT_TRUE(checks.Expect(0));

    EXPECT_FALSE(IQVInter_MonitorReport::ReportQotPushMonitorInfo(market, items, 0));
    EXPECT_TRUE(checks.Expect(1));
    EXPECT_FALSE(IQVInter_MonitorReport::ReportQotPushMonitorInfo(market, items, -1));
    EXPECT_TRUE(checks.Expect(1));
    EXPECT_FALSE(IQVInter_MonitorReport::ReportQotPushMonitorInfo(market, nullptr, 2));
    EXPECT_TRUE(checks.Expect(1));
    EXPECT_FALSE(
        IQVInter_MonitorReport::ReportQotPushMonitorInfo(QV_MonitorMktType_None, items, 2));
    EXPECT_TRUE(checks.Expect(1));

    const std::vector<vltest::MonitorReportCall> calls = reports.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].eMarket, market);
    ASSERT_EQ(calls[0].items.size(), 2u);
    EXPECT_EQ(calls[0].items[0].arrDelayCount[6], 9u);
    EXPECT_EQ(calls[0].items[1].nTotalCount, 1000u);
    EXPECT_EQ(calls[1].items.size(), 1u);
}

TEST(StockHooks, RemovingAnImplementationRefusesAgain) {
    Qdt_StockBasicInfo out{};
    {
        TableStockInfo stocks;
        stocks.Add(kTencent, u"00700", QV_QuoteMktType_HK);
        EXPECT_TRUE(IQVInter_StockInfo::GetBasicInfoByID(kTencent, &out));
    }
    vltest::WarnProbe checks;
    EXPECT_FALSE(IQVInter_StockInfo::GetBasicInfoByID(kTencent, &out));
    EXPECT_TRUE(checks.Expect(1));
}

}  // namespace
