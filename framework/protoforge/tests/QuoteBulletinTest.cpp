// Bulletin pulls (6518): answers from the store while the cache is held,
// announced and stored server answers, fill chains (and where they stop),
// timer pulls, texts and closes.
#include <Protoforge/IQVBiz_Qot_Bulletin.h>
#include <Protoforge/IQVBiz_Qot_CacheManager.h>
#include <Tallyhouse/ITallyhouse.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include <cstring>

#include "ProtoforgeTestSupport.h"
#include "QuoteTaskQueue.h"
#include "QuoteTestSupport.h"
#include "VLCmd6518.pb.h"

namespace {

using qtest::kHK1;
constexpr QV_BulletinType kKind = QV_BulletinType_1;

VLCMD6518::Bulletin_Rsp Answer(std::initializer_list<unsigned> times, const std::string& title = "t") {
    VLCMD6518::Bulletin_Rsp rsp;
    rsp.set_result(0);
    rsp.set_stock_id(kHK1);
    rsp.set_value_3(0);
    for (const unsigned t : times) {
        auto* item = rsp.add_items();
        item->set_bulletin_id(t);  // one id per time
        item->set_type(VLCMD6518::BULLETIN_ANNOUNCE);
        item->set_time(t);
        item->set_title(title);
        item->set_url("u");
        item->set_flags(3);
        item->set_status(1);
    }
    return rsp;
}

VLCMD6518::Bulletin_Req LastReq(vltest::FakeTCPSender& quote) {
    VLCMD6518::Bulletin_Req req;
    EXPECT_TRUE(req.ParseFromString(quote.SentWithCmd(6518).back().body));
    return req;
}

int StoredCount() {
    Qdt_Qot_Bulletin* pItems = nullptr;
    const int n = IQVData_Qot_Bulletin::GetItemList(kHK1, kKind, 0, 4294967295u, &pItems);
    if (pItems) ITallyhouse::DeleteArr(pItems);
    return n;
}

class BulletinTest : public qtest::QuoteEnv {};

TEST_F(BulletinTest, AHeldCacheAnswersCoveredRangesFromTheStore) {
    IQVBiz_Qot_CacheManagerAuto held(9, kHK1, QV_QuoteCache_Bulletin);
    std::vector<Qdt_Qot_Bulletin> stored;
    for (unsigned j = 0; j < 30; ++j) {  // newest first, as the server sends them
        const unsigned i = 29 - j;
        Qdt_Qot_Bulletin b{};
        b.nID = static_cast<std::int32_t>(i + 1);
        b.enType = kKind;
        b.nTime = i == 29 ? 900 : 100 + 27 * i;
        stored.push_back(b);
    }
    IQVData_Qot_Bulletin::AddItemList(kHK1, kKind, stored.data(), 30);
    vltest::EventRecorder events({QV_Event_Bulletin});
    const std::uint64_t nKey = IQVBiz_Qot_Bulletin::PullBulletin(kHK1, kKind, 100, 900, 10);
    EXPECT_NE(nKey, 0u);
    EXPECT_TRUE(m_layer.Quote().SentWithCmd(6518).empty());
    ASSERT_TRUE(events.PumpUntilCount(1));
    const auto e = events.Events()[0];
    EXPECT_EQ(static_cast<std::uint64_t>(e.p[0]), nKey);
    EXPECT_EQ(e.p[2], 10);
    ASSERT_EQ(e.exData.size(), 10 * sizeof(Qdt_Qot_Bulletin));
    Qdt_Qot_Bulletin first{};
    std::memcpy(&first, e.exData.data(), sizeof(first));
    EXPECT_EQ(first.nTime, 100u + 27 * 28);  // the newest strictly before 900
}

TEST_F(BulletinTest, ServerAnswersAreAnnouncedAndStoredOnlyWhileHeld) {
    vltest::EventRecorder events({QV_Event_Bulletin});
    ASSERT_NE(IQVBiz_Qot_Bulletin::PullBulletin(kHK1, kKind, 0, 1000, 5), 0u);
    const auto req = LastReq(m_layer.Quote());
    EXPECT_EQ(req.end_time(), 1000u);
    EXPECT_EQ(req.count(), 5u);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(Answer({500, 400}))));
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events()[0].p[2], 2);
    Qdt_Qot_Bulletin first{};
    std::memcpy(&first, events.Events()[0].exData.data(), sizeof(first));
    EXPECT_TRUE(first.bFlag1);
    EXPECT_TRUE(first.bFlag2);
    EXPECT_EQ(first.szText1[0], u't');
    EXPECT_LE(StoredCount(), 0);

    IQVBiz_Qot_CacheManager::AddRef(9, QV_QuoteCache_Bulletin, kHK1);
    ASSERT_NE(IQVBiz_Qot_Bulletin::PullBulletin(kHK1, kKind, 0, 1000, 5), 0u);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(Answer({500, 400}))));
    ASSERT_TRUE(events.PumpUntilCount(2));
    EXPECT_EQ(StoredCount(), 2);

    // Result 1: a success without bulletins, still announced.
    VLCMD6518::Bulletin_Rsp none = Answer({});
    none.set_result(1);
    ASSERT_NE(IQVBiz_Qot_Bulletin::PullBulletin(kHK1, kKind, 0, 50, 5), 0u);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(none)));
    ASSERT_TRUE(events.PumpUntilCount(3));
    EXPECT_EQ(events.Events()[2].nValue, 0u);
    EXPECT_EQ(events.Events()[2].p[2], 0);
}

TEST_F(BulletinTest, TextsThatDoNotFitAreLeftEmpty) {
    vltest::EventRecorder events({QV_Event_Bulletin});
    for (const std::size_t nLen : {std::size_t{255}, std::size_t{300}}) {
        ASSERT_NE(IQVBiz_Qot_Bulletin::PullBulletin(kHK1, kKind, 0, 1000, 5), 0u);
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(Answer({500}, std::string(nLen, 'x')))));
    }
    ASSERT_TRUE(events.PumpUntilCount(2));
    Qdt_Qot_Bulletin kept{}, dropped{};
    std::memcpy(&kept, events.Events()[0].exData.data(), sizeof(kept));
    std::memcpy(&dropped, events.Events()[1].exData.data(), sizeof(dropped));
    EXPECT_EQ(kept.szText1[254], u'x');
    EXPECT_EQ(dropped.szText1[0], 0);
}

TEST_F(BulletinTest, FillChainsPageBackwardsUntilEnoughCame) {
    qtest::TaskQueue tasks;
    ASSERT_TRUE(IQVBiz_Qot_Bulletin::SetTimerPullBulletin(4, kHK1, kKind, 20, 60));
    auto req = LastReq(m_layer.Quote());
    EXPECT_EQ(req.start_time(), 0u);
    EXPECT_EQ(req.end_time(), 4294967295u);
    EXPECT_EQ(req.count(), 100u);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(
        QV_ProtoRet_SvrReply,
        qtest::Bytes(Answer({990, 980, 970, 960, 950, 940, 930, 920, 910, 900, 890, 880, 870, 860, 850}))));
    ASSERT_EQ(m_layer.Quote().SentWithCmd(6518).size(), 2u);
    req = LastReq(m_layer.Quote());
    EXPECT_EQ(req.end_time(), 850u);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(Answer({840, 830, 820, 810, 800}))));
    EXPECT_EQ(m_layer.Quote().SentWithCmd(6518).size(), 2u);  // five came, five were wanted
    EXPECT_EQ(StoredCount(), 20);

    // Killing the last timer of the stock releases its cache, and the bulletins go.
    EXPECT_TRUE(IQVBiz_Qot_Bulletin::KillTimerPullBulletin(4, kHK1, kKind));
    EXPECT_LE(StoredCount(), 0);
}

TEST_F(BulletinTest, AFillChainWhoseCursorDoesNotMoveStops) {
    qtest::TaskQueue tasks;
    ASSERT_TRUE(IQVBiz_Qot_Bulletin::SetTimerPullBulletin(4, kHK1, kKind, 20, 60));
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(Answer({990, 980}))));
    ASSERT_EQ(m_layer.Quote().SentWithCmd(6518).size(), 2u);
    vltest::WarnProbe warn;
    // The same page again: its oldest bulletin is not older than the end asked for.
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(Answer({990, 980}))));
    EXPECT_EQ(m_layer.Quote().SentWithCmd(6518).size(), 2u);
    EXPECT_EQ(warn.Count(), 1);
    IQVBiz_Qot_Bulletin::KillTimerPullBulletin(4, kHK1, kKind);
}

TEST_F(BulletinTest, TimerPullsAskForNewerBulletinsAndStayQuietWhenNoneCame) {
    qtest::TaskQueue tasks;
    ASSERT_TRUE(IQVBiz_Qot_Bulletin::SetTimerPullBulletin(4, kHK1, kKind, 1, 1));
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(Answer({700}))));
    vltest::EventRecorder events({QV_Event_Bulletin});
    const auto sent = [&] { return m_layer.Quote().SentWithCmd(6518).size(); };
    for (int pass = 0; pass < 400 && sent() < 2; ++pass) {
        m_clock.Advance(100);
        vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(2));
        tasks.RunDue();
    }
    ASSERT_EQ(sent(), 2u);
    const auto req = LastReq(m_layer.Quote());
    EXPECT_EQ(req.start_time(), 700u);
    EXPECT_EQ(req.count(), 50u);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(Answer({}))));
    EXPECT_FALSE(vltest::PumpUntil([&] { return !events.Events().empty(); }, std::chrono::milliseconds(30)));
    IQVBiz_Qot_Bulletin::KillTimerPullBulletin(4, kHK1, kKind);
}

TEST_F(BulletinTest, AClosedConnectionEndsThePullInFlight) {
    vltest::EventRecorder events({QV_Event_Bulletin});
    ASSERT_NE(IQVBiz_Qot_Bulletin::PullBulletin(kHK1, kKind, 0, 1000, 5), 0u);
    m_layer.Quote().Close();
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(static_cast<int>(events.Events()[0].nValue), -10001);
}

}  // namespace
