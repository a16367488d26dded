// Market event notices: the per-market-type requests, the state pull answer
// compared with the store, and the 6301 push with its trade-date and state
// entries, unknown entries skipped by their length.
#include <Protoforge/IQVBiz_Qot_EventNotice.h>
#include <Tallyhouse/IQVData_Qot_EventNotice.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include <cstring>

#include "ProtoforgeTestSupport.h"
#include "QuoteTestSupport.h"
#include "VLCmd6822.pb.h"
#include "VLCmd6823.pb.h"
#include "VLCommonQta.pb.h"

namespace {

void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// One entry: type, length, content.
std::string Entry(std::uint16_t nType, const std::string& content) {
    std::string out;
    PutU16(out, nType);
    PutU16(out, static_cast<std::uint16_t>(content.size()));
    return out + content;
}

std::string Push(std::initializer_list<std::string> entries) {
    std::string out;
    PutU16(out, static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries) out += e;
    return out;
}

std::string Dates(std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> markets) {
    std::string out(1, static_cast<char>(markets.size()));
    for (const auto& [id, date] : markets) {
        out.push_back(static_cast<char>(id));
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((date >> (8 * i)) & 0xFF));
    }
    return out;
}

class EventNoticeTest : public qtest::QuoteEnv {
protected:
    void SendPush(const std::string& body) {
        IQVBiz_Qot_EventNotice::OnPush_EventNotice(m_layer.Quote().ConnID(), body.data(),
                                                   static_cast<int>(body.size()));
    }
};

TEST_F(EventNoticeTest, OneRequestPerMarketTypeInItsOrder) {
    const auto markets = [&](unsigned nCmd) {
        std::vector<int> out;
        for (const auto& p : m_layer.Quote().SentWithCmd(nCmd)) {
            EXPECT_EQ(p.extra.size(), 2u);
            EXPECT_EQ(p.extra[1], '\0');
            out.push_back(p.extra[0]);
        }
        return out;
    };
    EXPECT_TRUE(IQVBiz_Qot_EventNotice::SubEventNotice());
    EXPECT_TRUE(IQVBiz_Qot_EventNotice::PullEventNotice());
    EXPECT_EQ(markets(6822), (std::vector<int>{1, 2, 3, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(markets(6823), (std::vector<int>{1, 2, 3, 6, 5, 7, 8, 9, 10}));
    EXPECT_EQ(IQVBiz_Qot_EventNotice::PendingCountForTesting(), 18u);
    m_layer.Quote().Close();
    EXPECT_EQ(IQVBiz_Qot_EventNotice::PendingCountForTesting(), 0u);

    // A refused registration: a failed check, nothing stored.
    ASSERT_TRUE(IQVBiz_Qot_EventNotice::SubEventNotice());
    VLCmd6822::Register_Res refused;
    refused.set_result(3);
    vltest::WarnProbe warn;
    pftest::TakeLogLines();
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(refused)));
    EXPECT_EQ(warn.Count(), 1);
    EXPECT_NE(pftest::WaitForLineWith(2, "enProtoRet=-1 nSvrRet=3"), "");
}

TEST_F(EventNoticeTest, StatePullsAnnounceOnlyWhatChanged) {
    vltest::EventRecorder events({QV_Event_MarketState, QV_Event_MarketTradeDate});
    VLCmd6823::MarketStatus_Rsp rsp;
    auto* s = rsp.add_market_statuses();
    s->set_market_id(1);
    s->set_status(5);
    s->set_trade_date(20261217);
    s->set_status_text("open");
    s->set_status_text_alt("x");
    const auto answer = [&] {
        ASSERT_TRUE(IQVBiz_Qot_EventNotice::PullEventNotice());
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
    };
    answer();
    ASSERT_TRUE(events.PumpUntilCount(2));
    const auto state = events.EventsOf(QV_Event_MarketState);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].p[0], 1);
    EXPECT_EQ(state[0].p[1], 1);  // market id 1 is market type 1
    EXPECT_EQ(state[0].p[2], 5);
    ASSERT_EQ(state[0].exData.size(), sizeof(Qdt_Qot_MarketStateInfo));
    Qdt_Qot_MarketStateInfo info{};
    std::memcpy(&info, state[0].exData.data(), sizeof(info));
    EXPECT_EQ(info.szText1[0], u'o');
    EXPECT_EQ(events.EventsOf(QV_Event_MarketTradeDate)[0].p[2], 20261217);

    events.Clear();
    answer();  // the same state again
    EXPECT_FALSE(vltest::PumpUntil([&] { return !events.Events().empty(); }, std::chrono::milliseconds(30)));
    s->set_status_text_alt("y");
    answer();
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events()[0].nEventID, QV_Event_MarketState);
    EXPECT_FALSE(vltest::PumpUntil([&] { return events.Events().size() > 1; }, std::chrono::milliseconds(30)));
}

TEST_F(EventNoticeTest, TradeDatePushesAnnounceChangesAfterTheFirst) {
    vltest::EventRecorder events({QV_Event_MarketTradeDate});
    SendPush(Push({Entry(5, Dates({{1, 20261216}}))}));
    EXPECT_FALSE(vltest::PumpUntil([&] { return !events.Events().empty(); }, std::chrono::milliseconds(30)));
    Qdt_Qot_MarketTradeDate stored{};
    ASSERT_TRUE(IQVData_Qot_EventNotice::GetMarketTradeDate(QV_QuoteMktID(1), &stored));
    EXPECT_EQ(stored.nTradeDate, 20261216);

    pftest::TakeLogLines();
    SendPush(Push({Entry(5, Dates({{1, 20261217}, {2, 20261217}}))}));
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events()[0].p[2], 20261217);
    EXPECT_NE(pftest::WaitForLineWith(2, "EventNotice MarketTradeDate Id:1 Type:1 Date:20261217"), "");
}

TEST_F(EventNoticeTest, UnknownEntriesAreSkippedByTheirLength) {
    vltest::EventRecorder events({QV_Event_MarketState});
    Qdt_Qot_MarketStateInfo before{};
    before.enMarketID = QV_QuoteMktID(10);
    before.nState = 7;
    IQVData_Qot_EventNotice::SetMarketStateInfo(before);
    VLCommonQta::MarketStatusList list;
    auto* item = list.add_item_list();
    item->set_market_id(10);
    item->set_status(7);
    item->set_status_text("closed");
    pftest::TakeLogLines();
    vltest::WarnProbe warn;
    SendPush(Push({Entry(7, std::string(12, '\x05')), Entry(9, qtest::Bytes(list))}));
    EXPECT_NE(pftest::WaitForLineWith(2, "EventNotice Unparsed Type:7"), "");
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events()[0].p[1], 2);  // market id 10 is market type 2
    EXPECT_EQ(events.Events()[0].p[2], 7);
    EXPECT_EQ(warn.Count(), 0);

    // A state entry that does not decode: a failed check and a dump.
    SendPush(Push({Entry(9, "\xff\xff")}));
    EXPECT_GE(warn.Count(), 2);
}

}  // namespace
