// The quote parser against the real quote store: each block's merge rule,
// the no-value defaults, the order book's volume change, the broker queue's
// fillers, the A-share detail cap, level-2 orders and tickers.
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <testing/WarnProbe.h>

#include "Quote/QVBiz_Qot_StockQuotePbParser.h"
#include "QuoteTestSupport.h"
#include "VLCmdStockQuoteAccumulateData.pb.h"
#include "VLCmdStockQuoteCoverageData.pb.h"
#include "VLCmdStockQuoteFetch.pb.h"

namespace cov = VLCmdStockQuoteCoverageData;

namespace {

constexpr std::uint64_t kID = 77;
constexpr std::int64_t kNV = QV_NoValue64;

class ParserTest : public qtest::QuoteEnv {
protected:
    // Parses one (bit, block) pair of security kID as a push.
    bool Parse(std::uint32_t nBit, const std::string& block, QVQuote_ChangedMap* pChanged = nullptr) {
        QVQuote_ChangedMap local;
        VLCmdStockQuoteSubData::BitQuote bq;
        bq.set_bit(nBit);
        bq.set_data(block);
        return QVBiz_Qot_StockQuotePbParser::ParseOneStockSubBit(pChanged ? pChanged : &local, bq, kID,
                                                                 {1234, 99});
    }
    bool Changed(std::uint32_t nBit, const std::string& block) {
        QVQuote_ChangedMap changed;
        EXPECT_TRUE(Parse(nBit, block, &changed));
        return changed.count(nBit) != 0;
    }
};

cov::OrderBookItem* AddLevel(google::protobuf::RepeatedPtrField<cov::OrderBookItem>* side, std::int64_t price,
                             std::int64_t volume) {
    auto* p = side->Add();
    p->set_price(price);
    p->set_volume(volume);
    p->set_order_count(1);
    return p;
}

}  // namespace

TEST_F(ParserTest, PriceNeedsNominalOrLastClose) {
    cov::Price p;
    p.set_server_time(5);
    p.set_exchange_time(6);
    EXPECT_FALSE(Changed(0, qtest::Bytes(p)));
    Qdt_Qot_SecQot_Price r;
    EXPECT_FALSE(IQVData_Qot_SecQot::GetPrice(kID, &r));

    p.Clear();
    p.set_price_last_close(90);
    EXPECT_TRUE(Changed(0, qtest::Bytes(p)));
    p.Clear();
    p.set_price_nominal(100);
    EXPECT_TRUE(Changed(0, qtest::Bytes(p)));
    ASSERT_TRUE(IQVData_Qot_SecQot::GetPrice(kID, &r));
    EXPECT_EQ(r.nPriceNominal, 100);
    EXPECT_EQ(r.nPriceLastClose, 90);  // kept
    EXPECT_EQ(r.nServerTime, kNV);     // never sent
    EXPECT_EQ(r.nRecvPushTime, 1234);
}

TEST_F(ParserTest, StateMinusOneAndEmptyBlocksAreIgnored) {
    cov::StockState s;
    s.set_state_type(-1);
    EXPECT_FALSE(Changed(1, qtest::Bytes(s)));
    s.set_state_type(3);
    EXPECT_TRUE(Changed(1, qtest::Bytes(s)));

    // A block that decodes but carries nothing: reported, nothing written.
    vltest::WarnProbe warn;
    EXPECT_FALSE(Changed(7, std::string("\x78\x01", 2)));  // only unknown field 15
    EXPECT_TRUE(warn.Expect(1));
}

TEST_F(ParserTest, OrderBookSidesAndVolumeChange) {
    cov::OrderBook first;
    first.set_bid_flag(1);
    AddLevel(first.mutable_bid_items(), 100, 5);
    AddLevel(first.mutable_bid_items(), 99, 0);
    ASSERT_TRUE(Changed(3, qtest::Bytes(first)));

    cov::OrderBook next;
    next.set_bid_flag(1);
    AddLevel(next.mutable_bid_items(), 100, 8);
    AddLevel(next.mutable_bid_items(), 99, 3);
    AddLevel(next.mutable_bid_items(), 98, 1);
    next.set_ask_flag(0);  // ask side untouched
    AddLevel(next.mutable_ask_items(), 101, 1);
    ASSERT_TRUE(Changed(3, qtest::Bytes(next)));
    Qdt_Qot_SecQot_OrderBook r;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetOrderBook(kID, &r));
    ASSERT_TRUE(r.spBidList);
    ASSERT_EQ(r.spBidList->size(), 3u);
    EXPECT_EQ((*r.spBidList)[0].nVolumeChange, 3);
    EXPECT_EQ((*r.spBidList)[1].nVolumeChange, 0);
    EXPECT_EQ((*r.spBidList)[2].nVolumeChange, 0);
    EXPECT_FALSE(r.spAskList && !r.spAskList->empty());

    cov::OrderBook emptied;
    emptied.set_bid_flag(1);
    ASSERT_TRUE(Changed(3, qtest::Bytes(emptied)));
    ASSERT_TRUE(IQVData_Qot_SecQot::GetOrderBook(kID, &r));
    EXPECT_TRUE(r.spBidList && r.spBidList->empty());
}

TEST_F(ParserTest, BrokerQueueFillsMissingPositions) {
    cov::HKBrokerQueue q;
    q.set_bid_flag(1);
    for (int pos : {2, 5}) {
        auto* p = q.add_bid_items();
        p->set_level(pos);
        p->add_broker_ids(pos * 10);
    }
    ASSERT_TRUE(Changed(9, qtest::Bytes(q)));
    Qdt_Qot_SecQot_HKBrokerQueue r;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetHKBrokerQueue(kID, &r));
    ASSERT_EQ(r.spBidList->size(), 6u);
    const std::int32_t kFiller = 0x7FFFFFFF;
    const std::int32_t positions[] = {kFiller, kFiller, 2, kFiller, kFiller, 5};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ((*r.spBidList)[i].nPosition, positions[i]) << i;
    EXPECT_EQ((*(*r.spBidList)[5].spBrokerIDs)[0], 50);
    EXPECT_EQ(r.nServerTimeMs, 0);  // absent scalars are written as 0

    // A side with a flag and no item rebuilds nothing: reported, not written.
    cov::HKBrokerQueue none;
    none.set_bid_flag(1);
    vltest::WarnProbe warn;
    EXPECT_FALSE(Changed(9, qtest::Bytes(none)));
    EXPECT_TRUE(warn.Expect(1));
}

TEST_F(ParserTest, ShareOrderDetailKeepsFiftyVolumesOfTheFirstItem) {
    cov::CNOrderBookDetail d;
    d.set_bid_flag(1);
    auto* first = d.add_bid_items();
    first->set_order_count(60);
    for (std::uint32_t v = 1; v <= 60; ++v) first->add_order_details(v);
    d.add_bid_items()->set_order_count(7);
    d.add_bid_items();
    ASSERT_TRUE(Changed(14, qtest::Bytes(d)));
    Qdt_Qot_SecQot_CNOrderBookDetail r;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetCNOrderBookDetail(kID, &r));
    ASSERT_EQ(r.spBidList->size(), 3u);
    EXPECT_EQ((*r.spBidList)[0].nOrderCount, 60u);
    EXPECT_EQ((*r.spBidList)[0].nOrderVolumes[49], 50u);
    EXPECT_EQ((*r.spBidList)[1].nOrderCount, 0xFFFFFFFFu);
    EXPECT_EQ((*r.spBidList)[2].nOrderVolumes[0], 0u);
}

TEST_F(ParserTest, LevelTwoOrdersKeepTheirParticipantWithinItsField) {
    cov::USLV2OrderList l;
    l.set_order_type(2);
    auto* o = l.add_ask_orders();
    o->set_price(5);
    o->set_label("ABCDEFGHIJKLMN");  // longer than the 10-unit field
    ASSERT_TRUE(Changed(17, qtest::Bytes(l)));
    Qdt_Qot_SecQot_USLV2OrderList r;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetUSLV2OrderList(kID, 2, &r));
    ASSERT_EQ(r.spAskList->size(), 1u);
    const Qdt_Qot_SecQot_USLV2Order& order = (*r.spAskList)[0];
    EXPECT_EQ(std::u16string(order.szMpid), u"ABCDEFGHI");
    EXPECT_EQ(order.nOrderId, kNV);
    EXPECT_TRUE(r.spBidList && r.spBidList->empty());

    cov::USLV2OrderList kindOnly;
    kindOnly.set_order_type(2);
    ASSERT_TRUE(Changed(17, qtest::Bytes(kindOnly)));
    ASSERT_TRUE(IQVData_Qot_SecQot::GetUSLV2OrderList(kID, 2, &r));
    EXPECT_TRUE(r.spAskList->empty());
}

TEST_F(ParserTest, TickersCarryTheirBlockValuesAndTradeType) {
    VLCmdStockQuoteAccumulateData::Tick t;
    t.set_int64_1(500);
    t.set_int64_2(9);
    for (const char* type : {"B", "AB"}) {
        auto* item = t.add_tick_items();
        item->set_sequence(std::string(type).size());
        item->set_price(42);
        item->set_trade_type(type);
    }
    vltest::WarnProbe warn;
    ASSERT_TRUE(Changed(35, qtest::Bytes(t)));
    EXPECT_TRUE(warn.Expect(1));  // "AB" is no trade type
    Qdt_Qot_SecQot_Ticker* list = nullptr;
    ASSERT_EQ(IQVData_Qot_SecQot::GetTickerList(kID, &list), 2);
    EXPECT_EQ(list[0].nTradeType, 'B');
    EXPECT_EQ(list[1].nTradeType, 0);
    EXPECT_EQ(list[0].nBlockValue1, 500);
    EXPECT_EQ(list[0].nBlockValue2, 9);
    EXPECT_EQ(list[0].nRecvTime, 1234);
    ITallyhouse::DeleteArr(list);
}

TEST_F(ParserTest, KlineBitsAreSkippedAndBrokenPairsStopTheMessage) {
    EXPECT_FALSE(Changed(25, "anything"));
    vltest::WarnProbe warn;
    EXPECT_FALSE(Parse(0, ""));                   // an empty block
    EXPECT_FALSE(Parse(3, std::string("\xff", 1)));  // does not decode
    EXPECT_GE(warn.Count(), 2);

    // The second of three securities is broken: the first stays written.
    cov::Price price;
    price.set_price_nominal(1);
    const std::string p = qtest::Bytes(price);
    VLCmdStockQuoteSub::QuotePush push;
    push.ParseFromString(qtest::Push({{11, 0, p}, {12, 0, std::string("\xff", 1)}, {13, 0, p}}));
    QVQuote_ChangedMap changed;
    EXPECT_FALSE(QVBiz_Qot_StockQuotePbParser::ParsePushStockList(push, &changed));
    EXPECT_EQ(changed[0], std::vector<std::uint64_t>{11});
}

TEST_F(ParserTest, DepositoryReceiptPrefersTheADRHalf) {
    cov::DepositoryReceipt d;
    d.mutable_adr()->set_price_conversion(11);
    d.mutable_cdr()->set_price_conversion(22);
    ASSERT_TRUE(Changed(16, qtest::Bytes(d)));
    Qdt_Qot_SecQot_DepositoryReceipt r;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetDepositoryReceipt(kID, &r));
    EXPECT_EQ(r.stAdr.nPriceConversion, 11);
    EXPECT_EQ(r.stCdr.nPriceConversion, kNV);
    vltest::WarnProbe warn;
    EXPECT_FALSE(Changed(16, std::string("\x18\x01", 2)));  // neither half
    EXPECT_TRUE(warn.Expect(1));
}

TEST_F(ParserTest, ExtendedHoursCarryTheServerTimeOfPushesOnly) {
    cov::USPreMarketAfterHours m;
    m.set_status(2);
    ASSERT_TRUE(Changed(12, qtest::Bytes(m)));
    Qdt_Qot_SecQot_USPreMarketAfterHours r;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetUSPreMarketAfterHours(kID, &r));
    EXPECT_EQ(r.nTimestamp, 99);  // the push context's server time

    VLCmdStockQuoteFetch::FetchQuoteRsp pulled;
    auto* sec = pulled.add_quote_list();
    sec->set_stock_id(kID);
    auto* b = sec->add_bit_quote_list();
    b->set_bit(12);
    b->set_data(qtest::Bytes(m));
    QVQuote_ChangedMap changed;
    ASSERT_TRUE(QVBiz_Qot_StockQuotePbParser::ParsePullStockList(pulled, &changed));
    ASSERT_TRUE(IQVData_Qot_SecQot::GetUSPreMarketAfterHours(kID, &r));
    EXPECT_EQ(r.nTimestamp, 0);
    EXPECT_EQ(r.enStatus, 2);
}
