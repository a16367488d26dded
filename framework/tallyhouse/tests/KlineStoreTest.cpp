#include "KlineDiagnostics.h"
#include "KlineTestSupport.h"

#include <Bedrock/OMTime.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_TimeShare.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace klinetest;

namespace {

constexpr std::int64_t kNow = 1'800'000'000;

class KlineStore : public testing::Test {
protected:
    void SetUp() override {
        OM::SetSvrTimeStamp(kNow);
        IQVData_Quote_Kline::Init();
    }
    void TearDown() override { IQVData_Quote_Kline::UnInit(); }

    // Takes a copy and hands it back at the given server time.
    static void UseOnce(const Qdt_Quote_KlineDataIdentifier& id, std::int64_t at) {
        QVData_Quote_KlineBase* copy = IQVData_Quote_Kline::CopyData(id);
        ASSERT_NE(copy, nullptr);
        OM::SetSvrTimeStamp(at);
        IQVData_Quote_Kline::DeleteCopiedData(copy);
    }

    static bool Holds(const Qdt_Quote_KlineDataIdentifier& id) {
        Qdt_Quote_KlinePoint push(1, 8), out;
        return IQVData_Quote_Kline::UpdateWithPushItem(id, push, out).enResult != QV_Quote_KlineDataUpdate_Failure;
    }
};

struct CleanCase {
    QV_Quote_Kline_Cache_Strategy strategy;
    std::int32_t keep;
    std::int32_t remain;
};

TEST_F(KlineStore, CleaningDropsTheLongestInactiveSeries) {
    const CleanCase cases[] = {{QV_Quote_Kline_Cache_Strategy_Small, 20, 10},
                               {QV_Quote_Kline_Cache_Strategy_Medium, 50, 25},
                               {QV_Quote_Kline_Cache_Strategy_Large, 100, 50}};
    for (const CleanCase& c : cases) {
        IQVData_Quote_Kline::UnInit();
        IQVData_Quote_Kline::Init();
        IQVData_Quote_Kline::SetCacheStrategy(c.strategy);
        for (std::int32_t i = 0; i < c.keep; ++i) UseOnce(MakeId(1000 + i), kNow + i);
        EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), c.keep);
        EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), c.keep);
        // One more inactive series than tolerated: the oldest go.
        UseOnce(MakeId(1000 + c.keep), kNow + c.keep);
        EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), c.remain) << c.keep;
        EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), c.remain);
        const std::int32_t removed = c.keep + 1 - c.remain;
        for (std::int32_t i = 0; i <= c.keep; ++i) EXPECT_EQ(Holds(MakeId(1000 + i)), i >= removed) << i;
    }
}

TEST_F(KlineStore, CleaningIsLoggedWithEveryRemovedSeries) {
    for (std::int32_t i = 0; i < 20; ++i) UseOnce(MakeId(1000 + i), kNow + i);
    TakeLogLines();
    UseOnce(MakeId(1020), kNow + 20);
    const auto lines = TakeLogLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    const std::string prefix = "01-15 16:00:20 | K7R | Warning | KlineDL__ | QVData_Quote_Kline_Imp::CleanCacheIfNeeded ";
    EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
    EXPECT_NE(line.find(" | CleanInactive:(11) RemainInactive:(10) Active:(0)\n    <KlineDataIdentifier ID:1000 "),
              std::string::npos);
    std::size_t listed = 0;
    for (std::size_t at = line.find("\n    <KlineDataIdentifier"); at != std::string::npos;
         at = line.find("\n    <KlineDataIdentifier", at + 1)) {
        ++listed;
    }
    EXPECT_EQ(listed, 11u);
    EXPECT_NE(line.find("ID:1010 "), std::string::npos);
    EXPECT_EQ(line.find("ID:1011 "), std::string::npos);
}

TEST_F(KlineStore, CleaningWaitsForItsInterval) {
    for (std::int32_t i = 0; i < 21; ++i) UseOnce(MakeId(1000 + i), kNow + i);
    ASSERT_EQ(IQVData_Quote_Kline::GetSeriesCount(), 10);
    const std::int64_t cleaned = kNow + 20;
    // Eleven more inactive series within 20 s of the cleaning: kept.
    for (std::int32_t i = 0; i < 11; ++i) UseOnce(MakeId(2000 + i), cleaned + 1 + i);
    EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), 21);
    UseOnce(MakeId(2011), cleaned + 20);
    EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), 22);
    UseOnce(MakeId(2012), cleaned + 21);
    EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), 10);
    EXPECT_TRUE(Holds(MakeId(2012)));
    EXPECT_FALSE(Holds(MakeId(1019)));
}

TEST_F(KlineStore, ActiveSeriesAreNeverCleaned) {
    std::vector<QVData_Quote_KlineBase*> held;
    for (std::int32_t i = 0; i < 5; ++i) held.push_back(IQVData_Quote_Kline::CopyData(MakeId(500 + i)));
    for (std::int32_t i = 0; i < 21; ++i) UseOnce(MakeId(1000 + i), kNow + i);
    EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), 15);
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_TRUE(Holds(MakeId(500 + i)));
    for (auto* copy : held) IQVData_Quote_Kline::DeleteCopiedData(copy);
}

TEST_F(KlineStore, CopiesAreIndependentAndCountedOnce) {
    const auto id = MakeId(700);
    QVData_Quote_KlineBase* a = IQVData_Quote_Kline::CopyData(id);
    QVData_Quote_KlineBase* b = IQVData_Quote_Kline::CopyData(id);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), 0);

    // A response goes into the store's object, not into copies already out.
    auto points = Points::Series(100, 10, 3);
    auto rsp = KlineResponse(id, Qdt_Quote_KlineReqRange(100, 3u), points.get());
    EXPECT_EQ(IQVData_Quote_Kline::UpdateWithResponsePacket(rsp.get(), QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer)
                  .enResult,
              QV_Quote_KlineDataUpdate_Changed);
    EXPECT_TRUE(dynamic_cast<QVData_Quote_Kline*>(a)->GetAllKlinePoints().empty());
    std::unique_ptr<QVData_Quote_KlineBase> fresh(IQVData_Quote_Kline::CopyData(id));
    EXPECT_EQ(dynamic_cast<QVData_Quote_Kline*>(fresh.get())->GetAllKlinePoints().size(), 3u);
    IQVData_Quote_Kline::DeleteCopiedData(fresh.release());

    IQVData_Quote_Kline::DeleteCopiedData(a);
    EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), 0);
    IQVData_Quote_Kline::DeleteCopiedData(b);
    EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), 1);
    // Taking it again makes it active again.
    QVData_Quote_KlineBase* c = IQVData_Quote_Kline::CopyData(id);
    EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), 0);
    IQVData_Quote_Kline::DeleteCopiedData(c);
}

TEST_F(KlineStore, SeriesKindFollowsTheIdentifier) {
    std::unique_ptr<QVData_Quote_KlineBase> ts(IQVData_Quote_Kline::CopyData(MakeId(1, QV_Quote_KlineType_TimeShare)));
    std::unique_ptr<QVData_Quote_KlineBase> k(IQVData_Quote_Kline::CopyData(MakeId(1, QV_Quote_KlineType_1Min)));
    EXPECT_NE(dynamic_cast<QVData_Quote_TimeShare*>(ts.get()), nullptr);
    EXPECT_NE(dynamic_cast<QVData_Quote_Kline*>(k.get()), nullptr);
    IQVData_Quote_Kline::DeleteCopiedData(ts.release());
    IQVData_Quote_Kline::DeleteCopiedData(k.release());
}

TEST_F(KlineStore, UnknownSeriesAreNeverCreatedByUpdates) {
    const auto id = MakeId(900);
    Qdt_Quote_KlinePoint push(100, 8), out;
    const auto r = IQVData_Quote_Kline::UpdateWithPushItem(id, push, out);
    EXPECT_EQ(r.enResult, QV_Quote_KlineDataUpdate_Failure);
    EXPECT_STREQ(r.szText, "GetData(dataIdentifier) is nullptr.");
    auto rsp = KlineResponse(id, Qdt_Quote_KlineReqRange(100, 3u), nullptr);
    const auto r2 = IQVData_Quote_Kline::UpdateWithResponsePacket(rsp.get(), QV_Quote_KlineDataUpdateStrategy_AlwaysReplace);
    EXPECT_EQ(r2.enResult, QV_Quote_KlineDataUpdate_Failure);
    EXPECT_STREQ(r2.szText, "klineData is nullptr.");
    EXPECT_EQ(IQVData_Quote_Kline::UpdateWithResponsePacket(nullptr, QV_Quote_KlineDataUpdateStrategy_AlwaysReplace)
                  .enResult,
              QV_Quote_KlineDataUpdate_InvalidInput);
    Qdt_Quote_KlineReqPacket request(id, Qdt_Quote_KlineReqRange(100, 3u));
    EXPECT_FALSE(IQVData_Quote_Kline::HasEnoughForRequest(request));
    EXPECT_FALSE(IQVData_Quote_Kline::GetIncrementalRequestForLatestTradeDay(0, request));
    EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), 0);
}

TEST_F(KlineStore, RemovalsKeepCopiesValidAndCountsRight) {
    QVData_Quote_KlineBase* held = IQVData_Quote_Kline::CopyData(MakeId(1, QV_Quote_KlineType_Day, 1));
    UseOnce(MakeId(2, QV_Quote_KlineType_Day, 1), kNow);
    UseOnce(MakeId(3, QV_Quote_KlineType_Day, 10), kNow);
    QVData_Quote_KlineBase* other = IQVData_Quote_Kline::CopyData(MakeId(4, QV_Quote_KlineType_Day, 10));
    EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), 2);

    IQVData_Quote_Kline::RemoveDataForMarket(QV_QuoteMktID(1));
    EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), 2);
    EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), 1);
    EXPECT_TRUE(Holds(MakeId(3)));
    EXPECT_FALSE(Holds(MakeId(1)));

    // Returning a copy of a removed series changes nothing.
    EXPECT_EQ(held->DataIdentifier().nStockID, 1u);
    IQVData_Quote_Kline::DeleteCopiedData(held);
    EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), 1);

    IQVData_Quote_Kline::RemoveData(MakeId(4));
    EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), 1);
    IQVData_Quote_Kline::DeleteCopiedData(other);
    EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), 1);

    IQVData_Quote_Kline::Clear();
    EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), 0);
    EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), 0);
    EXPECT_TRUE(IQVData_Quote_Kline::IsInited());
}

TEST_F(KlineStore, CopyOfARemovedSeriesLeavesItsSuccessorAlone) {
    const auto id = MakeId(700);
    QVData_Quote_KlineBase* old = IQVData_Quote_Kline::CopyData(id);
    IQVData_Quote_Kline::RemoveData(id);
    // The series is taken again: a new one, in use by one copy.
    QVData_Quote_KlineBase* fresh = IQVData_Quote_Kline::CopyData(id);
    ASSERT_EQ(IQVData_Quote_Kline::GetSeriesCount(), 1);
    IQVData_Quote_Kline::DeleteCopiedData(old);
    EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), 0);
    IQVData_Quote_Kline::DeleteCopiedData(fresh);
    EXPECT_EQ(IQVData_Quote_Kline::GetInactiveCount(), 1);
}

TEST_F(KlineStore, RemovalsAndMissingSeriesAreLogged) {
    const auto held = MakeId(5, QV_Quote_KlineType_Day, 10);
    const auto missing = MakeId(6);
    std::unique_ptr<QVData_Quote_KlineBase> copy(IQVData_Quote_Kline::CopyData(held));
    const std::string stamp = "01-15 16:00:00 | K7R | Warning | ";
    struct Case {
        const char* place;
        std::function<void()> call;
        std::string text;                         // the warning line's end
        const Qdt_Quote_KlineDataIdentifier* id;  // the series described on the next line
    };
    Qdt_Quote_KlinePoint push(100, 8), out;
    auto rsp = KlineResponse(missing, Qdt_Quote_KlineReqRange(100, 3u), nullptr);
    const Case cases[] = {
        {"UpdateWithPushItem", [&] { IQVData_Quote_Kline::UpdateWithPushItem(missing, push, out); },
         " | GetData return nil.", &missing},
        {"UpdateWithResponsePacket",
         [&] { IQVData_Quote_Kline::UpdateWithResponsePacket(rsp.get(), QV_Quote_KlineDataUpdateStrategy_AlwaysReplace); },
         " | GetData return nil.", &missing},
        {"RemoveData", [&] { IQVData_Quote_Kline::RemoveData(missing); }, " | RemoveData ForIdentifier", &missing},
        {"RemoveDataForMarket", [&] { IQVData_Quote_Kline::RemoveDataForMarket(QV_QuoteMktID(10)); },
         " | RemoveDataForMarket enQuoteMarketID:10", &held},
        {"RemoveAllData", [&] { IQVData_Quote_Kline::RemoveAllData(); }, " | RemoveAllData", nullptr},
    };
    for (const Case& c : cases) {
        TakeLogLines();
        c.call();
        const auto lines = TakeLogLines();
        ASSERT_EQ(lines.size(), c.id ? 2u : 1u) << c.place;
        const std::string start = stamp + "KlineDL__ | QVData_Quote_Kline_Imp::" + c.place + " ";
        EXPECT_EQ(lines[0].compare(0, start.size(), start), 0) << lines[0];
        EXPECT_EQ(lines[0].substr(lines[0].size() - c.text.size()), c.text) << lines[0];
        if (c.id) {
            EXPECT_EQ(lines[1], stamp + "Kline | " + c.id->Description()) << c.place;
        }
    }
    EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), 0);
    IQVData_Quote_Kline::DeleteCopiedData(copy.release());
}

TEST(KlineStoreLifecycle, EveryOperationRefusesBeforeInit) {
    ASSERT_FALSE(IQVData_Quote_Kline::IsInited());
    TakeFailedChecks();
    const auto id = MakeId(1);
    EXPECT_EQ(IQVData_Quote_Kline::CopyData(id), nullptr);
    Qdt_Quote_KlineReqPacket request(id, Qdt_Quote_KlineReqRange(100, 3u));
    EXPECT_FALSE(IQVData_Quote_Kline::HasEnoughForRequest(request));
    Qdt_Quote_KlinePoint push(100, 8), out;
    const auto r = IQVData_Quote_Kline::UpdateWithPushItem(id, push, out);
    EXPECT_EQ(r.enResult, QV_Quote_KlineDataUpdate_NoChange);
    EXPECT_STREQ(r.szText, "");
    EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), -1);
    IQVData_Quote_Kline::Clear();
    IQVData_Quote_Kline::RemoveAllData();
    EXPECT_EQ(TakeFailedChecks().size(), 6u);
    IQVData_Quote_Kline::UnInit();
    IQVData_Quote_Kline::Init();
    IQVData_Quote_Kline::Init();
    EXPECT_TRUE(IQVData_Quote_Kline::IsInited());
    IQVData_Quote_Kline::UnInit();
    EXPECT_FALSE(IQVData_Quote_Kline::IsInited());
}

}  // namespace
