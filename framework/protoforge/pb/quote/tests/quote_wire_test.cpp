// Subscription, push and fetch bodies, their per-security entries, the quote
// blocks they carry, tick-by-tick trades and the plate pulls.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "VLCmdPlate6700_6719.pb.h"
#include "VLCmdStockQuoteAccumulateData.pb.h"
#include "VLCmdStockQuoteCoverageData.pb.h"
#include "VLCmdStockQuoteFetch.pb.h"
#include "VLCmdStockQuoteSub.pb.h"
#include "VLCmdStockQuoteSubData.pb.h"
#include "VLCmdSub.pb.h"
#include "VLCmdTick.pb.h"
#include "WireTable.h"

namespace {

using namespace wiretest;

constexpr const char* kTenFF = "ff ff ff ff ff ff ff ff ff 01";  // -1 as a 64-bit varint
std::string Minus1(const char* tag) {
    return std::string(tag) + " " + kTenFF;
}

// Security 1000 with one price block (bit 0) holding a nominal price of 100.
constexpr const char* kPush = "0a 0b 08 e8 07 12 06 08 00 12 02 08 64";
// One security 1000 wanting bit 21 with prob 2.
constexpr const char* kSubscribe = "0a 09 08 e8 07 12 04 08 15 10 02";

// Every message of the file parses from an empty body into a message without fields.
void ExpectEmptyBodiesParse(const google::protobuf::FileDescriptor* file) {
    for (int i = 0; i < file->message_type_count(); ++i) {
        const Message* proto = google::protobuf::MessageFactory::generated_factory()->GetPrototype(
            file->message_type(i));
        std::unique_ptr<Message> m(proto->New());
        EXPECT_TRUE(m->ParseFromString(std::string())) << proto->GetTypeName();
        EXPECT_EQ(m->ByteSizeLong(), 0u) << proto->GetTypeName();
    }
}

TEST(QuoteEntryWire, GoldenBytes) {
    using namespace VLCmdStockQuoteSubData;
    RunTable({
        Build<BitInfo>(
            "bit 3 alone", [](BitInfo& m) { m.set_bit(3); }, "08 03"),
        Build<BitInfo>(
            "bit 21 with prob 2",
            [](BitInfo& m) {
                m.set_prob(2);
                m.set_bit(21);
            },
            "08 15 10 02"),
        Build<BitInfo>(
            "a negative prob is ten bytes", [](BitInfo& m) { m.set_prob(-1); }, Minus1("10")),
        Build<USLV2OrderSubProb>(
            "two level-2 items",
            [](USLV2OrderSubProb& m) {
                for (unsigned type : {1u, 2u}) {
                    USLV2OrderSubItem* item = m.add_item_list();
                    item->set_order_type(type);
                    item->set_level_count(40);
                }
            },
            "0a 04 08 01 10 28 0a 04 08 02 10 28"),
        Read<USOptLV2OrderSubProb>("the level-2 bytes parse as the option form with the same items",
                                   "0a 04 08 01 10 28 0a 04 08 02 10 28", Parse::Ok, kSame,
                                   [](const USOptLV2OrderSubProb& m) {
                                       ASSERT_EQ(m.item_list_size(), 2);
                                       EXPECT_EQ(m.item_list(1).order_type(), 2u);
                                       EXPECT_EQ(m.item_list(1).level_count(), 40u);
                                   }),
        Read<BitQuote>(
            "block bytes with zeros and invalid UTF-8 pass unchanged", "08 00 12 04 00 ff 00 c3",
            Parse::Ok, kSame,
            [](const BitQuote& m) { EXPECT_EQ(m.data(), std::string("\0\xff\0\xc3", 4)); }),
        Read<BitInfo>("sub_prob with zeros and invalid UTF-8 passes unchanged",
                      "08 11 1a 03 00 ff c3", Parse::Ok, kSame),
        Read<SecurityQuote>("an unknown field is written after the known ones", "18 01 08 05",
                            Parse::Ok, "08 05 18 01"),
        Build<SecurityQuote>(
            "an entry without stock id writes no field 1",
            [](SecurityQuote& m) { m.add_bit_quote_list()->set_bit(1); }, "12 02 08 01", Parse::Ok,
            [](const SecurityQuote& m) {
                EXPECT_FALSE(m.has_stock_id());
                EXPECT_EQ(m.stock_id(), 0u);
            }),
        Read<BitInfo>("a bit of more than 32 bits keeps the low 32", "08 81 80 80 80 10", Parse::Ok,
                      "08 01"),
        Read<BitInfo>("a bit sent length-delimited is kept as unknown", "0a 01 05", Parse::Ok,
                      kSame, [](const BitInfo& m) { EXPECT_FALSE(m.has_bit()); }),
        Read<SecuritySubscribe>("a list entry running past the end fails", "12 04 08 01",
                                Parse::Malformed, ""),
    });
    ExpectEmptyBodiesParse(BitQuote::descriptor()->file());
}

TEST(QuoteSubscriptionWire, GoldenBytes) {
    using namespace VLCmdStockQuoteSub;
    RunTable({
        Build<SubscribeSetReq>(
            "a subscription set writes its entries only",
            [](SubscribeSetReq& m) {
                auto* s = m.add_security_list();
                s->set_stock_id(1000);
                auto* bit = s->add_bit_info_list();
                bit->set_bit(21);
                bit->set_prob(2);
            },
            kSubscribe),
        Read<SubscribeSetRsp>("an absent result reads 0", "", Parse::Ok, "",
                              [](const SubscribeSetRsp& m) {
                                  EXPECT_FALSE(m.has_result());
                                  EXPECT_EQ(m.result(), 0);
                              }),
        Build<SubscribeSetRsp>(
            "a present result 0", [](SubscribeSetRsp& m) { m.set_result(0); }, "08 00"),
        Build<SubscribeSetRsp>(
            "a result of -1", [](SubscribeSetRsp& m) { m.set_result(-1); }, Minus1("08")),
        Read<QuotePush>("a push entry with its block", kPush, Parse::Ok, kSame,
                        [](const QuotePush& m) {
                            ASSERT_EQ(m.quote_list_size(), 1);
                            EXPECT_EQ(m.quote_list(0).stock_id(), 1000u);
                            EXPECT_EQ(m.quote_list(0).bit_quote_list(0).data(), "\x08\x64");
                        }),
        Read<QuotePush>("unknown fields of a push are written last", "10 05 0a 00", Parse::Ok,
                        "0a 00 10 05"),
        Read<SubscribeSetReq>("unknown fields of a request are written last", "18 01 0a 00",
                              Parse::Ok, "0a 00 18 01"),
        Read<SubscribeSetRsp>("unknown fields of a reply are written last", "10 01 08 00",
                              Parse::Ok, "08 00 10 01"),
        Read<QuotePush>("field 1 as a varint is no entry", "08 05", Parse::Ok, kSame,
                        [](const QuotePush& m) { EXPECT_EQ(m.quote_list_size(), 0); }),
        Read<QuotePush>("an entry that fails to parse fails the push", "0a 03 08 01",
                        Parse::Malformed, ""),
    });
}

TEST(QuoteFetchWire, GoldenBytes) {
    using namespace VLCmdStockQuoteFetch;
    RunTable({
        Build<FetchQuoteReq>(
            "a fetch request has the bytes of the same subscription set",
            [](FetchQuoteReq& m) {
                auto* s = m.add_security_list();
                s->set_stock_id(1000);
                auto* bit = s->add_bit_info_list();
                bit->set_bit(21);
                bit->set_prob(2);
            },
            kSubscribe, Parse::Ok,
            [](const FetchQuoteReq& m) {
                VLCmdStockQuoteSub::SubscribeSetReq same;
                ASSERT_TRUE(same.ParseFromString(m.SerializePartialAsString()));
                EXPECT_EQ(same.security_list(0).bit_info_list(0).bit(), 21u);
            }),
        Read<FetchQuoteRsp>(
            "a fetch reply has the bytes of a push", kPush, Parse::Ok, kSame,
            [](const FetchQuoteRsp& m) { EXPECT_EQ(m.quote_list(0).stock_id(), 1000u); }),
        Read<FetchQuoteRsp>("an empty reply", "", Parse::Ok, ""),
        Read<FetchQuoteReq>("unknown fields are written last", "20 09 10 01", Parse::Ok,
                            "10 01 20 09"),
    });
}

TEST(LegacySubscriptionWire, GoldenBytes) {
    using namespace VLCmdSub;
    RunTable({
        Build<SubscribeSetReq>(
            "a market without securities is 10 01", [](SubscribeSetReq& m) { m.set_empty_set(1); },
            "10 01"),
        Build<SubscribeSetReq>(
            "one security with bit 21 and prob 2",
            [](SubscribeSetReq& m) {
                auto* s = m.add_security_list();
                s->set_stock_id(1000);
                auto* bit = s->add_bit_info_list();
                bit->set_bit(21);
                bit->set_prob(2);
            },
            kSubscribe),
        Build<BitInfo>(
            "a prob of 0 is written",
            [](BitInfo& m) {
                m.set_bit(1);
                m.set_prob(0);
            },
            "08 01 10 00"),
        Read<QtaPush>("the bytes of a current push parse with the same entries", kPush, Parse::Ok,
                      kSame,
                      [](const QtaPush& m) {
                          EXPECT_EQ(m.quote_list(0).stock_id(), 1000u);
                          EXPECT_EQ(m.quote_list(0).bit_quote_list(0).bit(), 0u);
                          EXPECT_EQ(m.quote_list(0).bit_quote_list(0).data(), "\x08\x64");
                      }),
        Build<SubscribeSetRsp>(
            "a result of -1", [](SubscribeSetRsp& m) { m.set_result(-1); }, Minus1("08")),
        Read<BitQta>("unknown fields are written last", "18 01 08 02", Parse::Ok, "08 02 18 01"),
        Read<SecurityQta>("unknown fields of an entry are written last", "1a 00 08 02", Parse::Ok,
                          "08 02 1a 00"),
    });
    ExpectEmptyBodiesParse(QtaPush::descriptor()->file());
}

TEST(QuoteBlockWire, GoldenBytes) {
    using namespace VLCmdStockQuoteCoverageData;
    RunTable({
        // Price, state and order books.
        Read<OrderBookItem>(
            "the largest order count is a five-byte varint", "18 ff ff ff ff 0f", Parse::Ok, kSame,
            [](const OrderBookItem& m) {
                EXPECT_EQ(m.order_count(), std::numeric_limits<std::uint32_t>::max());
            }),
        Read<OrderBookItem>("an order count of more than 32 bits keeps the low 32",
                            "18 81 80 80 80 10", Parse::Ok, "18 01"),
        Read<StockState>("a negative state is a ten-byte varint",
                         "08 fd ff ff ff ff ff ff ff ff 01", Parse::Ok, kSame,
                         [](const StockState& m) { EXPECT_EQ(m.state_type(), -3); }),
        Build<OrderBook>(
            "a buy flag without levels is the flag alone", [](OrderBook& m) { m.set_bid_flag(1); },
            "28 01"),
        Build<OrderBook>(
            "the level lists come first, then the scalars in number order",
            [](OrderBook& m) {
                m.set_bid_flag(1);
                OrderBookItem* level = m.add_bid_items();
                level->set_price(100);
                level->set_volume(5);
                level->set_order_count(2);
            },
            "0a 06 08 64 10 05 18 02 28 01"),
        Read<OrderBook>("order book fields 7 to 9 survive", Minus1("38") + " 40 02 48 03",
                        Parse::Ok, kSame),
        Read<Price>("field 6 survives", "08 64 30 05", Parse::Ok, kSame,
                    [](const Price& m) { EXPECT_EQ(m.int32_6(), 5); }),
        // Type-specific values.
        Read<StockTypeSpecific>("only the option present", "22 02 60 01", Parse::Ok, kSame,
                                [](const StockTypeSpecific& m) {
                                    EXPECT_TRUE(m.has_option());
                                    EXPECT_EQ(m.option().option_type(), 1);
                                    EXPECT_FALSE(m.has_index());
                                    EXPECT_FALSE(m.has_us_future());
                                    EXPECT_EQ(&m.plate(), &Plate::default_instance());
                                }),
        Read<StockTypeSpecific>("a sub-message sent twice merges field by field",
                                "0a 04 08 01 10 02 0a 02 08 05", Parse::Ok, "0a 04 08 05 10 02"),
        Build<OptionGreek>(
            "a delta of -1 is zigzag 01", [](OptionGreek& m) { m.set_delta(-1); }, "08 01"),
        Build<OptionGreek>(
            "a theta of -2 is zigzag 03", [](OptionGreek& m) { m.set_theta(-2); }, "20 03"),
        Build<OptionGreek>(
            "a present delta of 0 is written", [](OptionGreek& m) { m.set_delta(0); }, "08 00"),
        Read<OptionGreek>("large Greeks of both signs come back exactly",
                          "10 fe ff ff ff ff ff ff ff ff 01 18 ff ff ff ff ff ff ff ff ff 01",
                          Parse::Ok, kSame,
                          [](const OptionGreek& m) {
                              EXPECT_EQ(m.gamma(), std::numeric_limits<std::int64_t>::max());
                              EXPECT_EQ(m.vega(), std::numeric_limits<std::int64_t>::min());
                          }),
        Build<StockTypeSpecific>(
            "the Greeks nest in the option",
            [](StockTypeSpecific& m) { m.mutable_option()->mutable_greek()->set_vega(1); },
            "22 04 3a 02 18 02"),
        Read<Option>(
            "a nominal amount above 2^63 comes back unchanged", "50 81 80 80 80 80 80 80 80 80 01",
            Parse::Ok, kSame,
            [](const Option& m) { EXPECT_EQ(m.contract_nominal_amount(), 0x8000000000000001u); }),
        Read<Plate>("a leader id above 2^63 comes back unchanged", Minus1("28"), Parse::Ok, kSame,
                    [](const Plate& m) {
                        EXPECT_EQ(m.leader_stock_id(), std::numeric_limits<std::uint64_t>::max());
                    }),
        Read<HKWarrantCBBC>("invalid UTF-8 in field 17 passes unchanged", "8a 01 02 ff fe",
                            Parse::Ok, kSame,
                            [](const HKWarrantCBBC& m) { EXPECT_EQ(m.info_text(), "\xff\xfe"); }),
        Build<HKWarrantCBBC>(
            "field 16 has the tag 80 01", [](HKWarrantCBBC& m) { m.set_score_faxing(-1); },
            Minus1("80 01")),
        // Receipts, margin, A-share order detail, extended hours, US level 2.
        Build<DepositoryReceipt>(
            "the receipt values of the seven-byte case",
            [](DepositoryReceipt& m) {
                m.mutable_adr()->set_price_conversion(1500);
                m.mutable_adr()->set_ratio_conversion(5);
            },
            "0a 05 08 dc 0b 10 05"),
        Build<MarginInfo>(
            "margin flag and mortgage ratio",
            [](MarginInfo& m) {
                m.set_ratio_mortgage(70);
                m.set_enable_margin(true);
            },
            "08 01 10 46"),
        Read<MarginInfo>("field 3 is kept and written after the known fields", "18 09 08 01",
                         Parse::Ok, "08 01 18 09"),
        Build<CNOrderBookDetailItem>(
            "order details are written unpacked",
            [](CNOrderBookDetailItem& m) {
                m.set_order_count(3);
                m.add_order_details(100);
                m.add_order_details(200);
            },
            "08 03 10 64 10 c8 01"),
        Read<CNOrderBookDetailItem>("packed order details read as the same item",
                                    "08 03 12 03 64 c8 01", Parse::Ok, "08 03 10 64 10 c8 01"),
        Build<USPreMarketAfterHoursDetailItem>(
            "a price change of -1 is ten bytes",
            [](USPreMarketAfterHoursDetailItem& m) { m.set_price_change(-1); }, Minus1("30")),
        Read<USLV2OrderList>("two sell lines keep their order and fields 2 and 4 survive",
                             "10 07 1a 02 10 01 1a 02 10 02 20 08", Parse::Ok, kSame,
                             [](const USLV2OrderList& m) {
                                 ASSERT_EQ(m.ask_orders_size(), 2);
                                 EXPECT_EQ(m.ask_orders(1).price(), 2);
                                 EXPECT_EQ(m.bid_orders_size(), 0);
                                 EXPECT_EQ(m.int32_4(), 8);
                             }),
        Read<USLV2Order>("a label of arbitrary bytes passes unchanged", "22 02 c3 28", Parse::Ok,
                         kSame),
        // Broker queue, indicators, history prices, deal statistics.
        Build<HKBrokerQueueItem>(
            "a present level 0 and two broker ids",
            [](HKBrokerQueueItem& m) {
                m.set_level(0);
                m.add_broker_ids(1234);
                m.add_broker_ids(5678);
            },
            "08 00 10 d2 09 10 ae 2c"),
        Read<HKBrokerQueueItem>("packed broker ids read as the same item",
                                "08 00 12 04 d2 09 ae 2c", Parse::Ok, "08 00 10 d2 09 10 ae 2c"),
        Read<HKBrokerQueue>("one buy group with its flag", "0a 08 08 00 10 d2 09 10 ae 2c 28 01",
                            Parse::Ok, kSame),
        Build<HKBrokerQueue>(
            "a flag of -1 is ten bytes", [](HKBrokerQueue& m) { m.set_bid_flag(-1); },
            Minus1("28")),
        Read<HKBrokerQueue>("broker queue fields 7 to 9 survive", "38 07 40 08 48 09", Parse::Ok,
                            kSame),
        Build<FinacialIndicator>(
            "dividend_ratio_lfy alone", [](FinacialIndicator& m) { m.set_dividend_ratio_lfy(5); },
            "80 01 05"),
        Build<FinacialIndicator>(
            "uint64_19 alone", [](FinacialIndicator& m) { m.set_uint64_19(7); }, "98 01 07"),
        Read<FinacialIndicator>("field 5 is kept and written after the known fields", "28 01 08 02",
                                Parse::Ok, "08 02 28 01"),
        Read<FinacialIndicator>("fields 17 to 20 survive", "88 01 01 90 01 02 98 01 03 a0 01 04",
                                Parse::Ok, kSame),
        Read<StaticFinancialIndicator>(
            "fields 1 to 5 survive", "08 01 10 02 18 03 20 04 28 05", Parse::Ok, kSame,
            [](const StaticFinancialIndicator& m) { EXPECT_EQ(m.ey(), 5); }),
        Build<DealStatistics>(
            "the after-close block alone",
            [](DealStatistics& m) { m.mutable_kcb_after_deal()->set_volume(10); }, "72 02 08 0a"),
        Build<HistoryHighLowPrice>(
            "ex_type and the all-time high",
            [](HistoryHighLowPrice& m) {
                m.set_price_highest_history(100);
                m.set_ex_type(1);
            },
            "08 01 10 64"),
        Read<HKCASInfo>("auction times of any bytes pass unchanged", "2a 01 ff 32 01 fe", Parse::Ok,
                        kSame),
        Read<DealStatistics>("a length past the end fails", "72 05 08 0a", Parse::Malformed, ""),
    });
    ExpectEmptyBodiesParse(Price::descriptor()->file());
}

TEST(AccumulatedQuoteWire, GoldenBytes) {
    using namespace VLCmdStockQuoteAccumulateData;
    RunTable({
        Build<Tick>(
            "a batch value and one empty entry",
            [](Tick& m) {
                m.add_tick_items();
                m.set_int64_1(5);
            },
            "08 05 1a 00"),
        Build<Tick>(
            "a negative second batch value is ten bytes", [](Tick& m) { m.set_int64_2(-1); },
            Minus1("10")),
        Read<Tick>("a body of zero bytes has no entries", "", Parse::Ok, "",
                   [](const Tick& m) { EXPECT_EQ(m.tick_items_size(), 0); }),
        Read<Tick>("an entry carries a trade", "1a 05 08 01 32 01 42", Parse::Ok, kSame,
                   [](const Tick& m) {
                       EXPECT_EQ(m.tick_items(0).sequence(), 1u);
                       EXPECT_EQ(m.tick_items(0).trade_type(), "B");
                   }),
        Read<Kline>("two points in list order", "0a 02 08 02 0a 02 08 01", Parse::Ok, kSame,
                    [](const Kline& m) {
                        ASSERT_EQ(m.points_size(), 2);
                        EXPECT_EQ(m.points(0).kline_type(), 2u);
                    }),
        Build<KlinePoint>(
            "a point without its candle writes no tag 26",
            [](KlinePoint& m) { m.set_kline_type(2); }, "08 02", Parse::Ok,
            [](const KlinePoint& m) {
                EXPECT_FALSE(m.has_kline_item());
                EXPECT_FALSE(m.kline_item().has_time());
            }),
        Read<Tick>("an unknown field is written after the known ones", "20 01 08 05", Parse::Ok,
                   "08 05 20 01"),
        Read<TimeSharingPlans>("the time-share point", "0a 04 08 3c 10 64", Parse::Ok, kSame),
    });
}

TEST(TickWire, GoldenBytes) {
    using namespace VLCmdTick;
    RunTable({
        Build<TickRsp>(
            "a result of -1 is zigzag 01", [](TickRsp& m) { m.set_result(-1); }, "10 01"),
        Build<TickRsp>(
            "a result of 0 is 00", [](TickRsp& m) { m.set_result(0); }, "10 00"),
        Build<TickRsp>(
            "a result of 1 is 02", [](TickRsp& m) { m.set_result(1); }, "10 02"),
        Read<TickRsp>("a count above the list length keeps both as sent", "30 05 3a 00 3a 00 3a 00",
                      Parse::Ok, kSame,
                      [](const TickRsp& m) {
                          EXPECT_EQ(m.tick_count(), 5u);
                          EXPECT_EQ(m.tick_list_size(), 3);
                      }),
        Build<TickRsp>(
            "every field in number order",
            [](TickRsp& m) {
                m.add_tick_list()->set_sequence(7);
                m.set_tick_count(6);
                m.set_next_pull_cursor(5);
                m.set_next_pull_cursor_aux(4);
                m.set_uint64_3(3);
                m.set_result(0);
                m.set_stock_id(1);
            },
            "08 01 10 00 18 03 20 04 28 05 30 06 3a 02 08 07"),
        Build<TickItem>(
            "a direction of -1 is ten bytes", [](TickItem& m) { m.set_direction(-1); },
            Minus1("10"), Parse::Ok, [](const TickItem& m) { EXPECT_EQ(m.direction(), -1); }),
        Read<TickItem>("an empty trade type passes unchanged", "32 00", Parse::Ok, kSame,
                       [](const TickItem& m) { EXPECT_TRUE(m.has_trade_type()); }),
        Read<TickItem>("a two-character trade type passes unchanged", "32 02 41 42", Parse::Ok,
                       kSame),
        Build<TickReq>(
            "a request with a zero cursor pair writes all four fields",
            [](TickReq& m) {
                m.set_stock_id(1000);
                m.set_pull_cursor_aux(0);
                m.set_pull_cursor(0);
                m.set_count(50);
            },
            "08 e8 07 10 00 18 00 20 32"),
        Build<TickReq>(
            "the request for the newest tickers",
            [](TickReq& m) {
                m.set_stock_id(1000);
                m.set_pull_cursor_aux(4294967295u);
                m.set_pull_cursor(18446744073709551615u);
                m.set_count(50);
            },
            "08 e8 07 10 ff ff ff ff 0f 18 ff ff ff ff ff ff ff ff ff 01 20 32"),
        Read<TickRsp>("an entry that fails to parse fails the reply", "3a 01 08", Parse::Malformed,
                      ""),
    });
    ExpectEmptyBodiesParse(TickRsp::descriptor()->file());
}

TEST(PlateWire, GoldenBytes) {
    using namespace VLCmdHPPlate;
    RunTable({
        Build<Plate_PullMemberInfo_Req>(
            "a member request writes a present bit 0 and a present start 0",
            [](Plate_PullMemberInfo_Req& m) {
                m.set_plate_id(5);
                m.add_bit_info_list()->set_bit(0);
                m.set_sort_type(1);
                m.set_sort_id(7);
                m.set_data_from(0);
                m.set_data_max_count(100);
            },
            "08 05 12 02 08 00 18 01 20 07 28 00 30 64"),
        Read<Plate_USFutrue_RelatedList_Rsp>("a success with an empty list", "08 00", Parse::Ok,
                                             kSame),
        Read<Plate_USFutrue_RelatedList_Rsp>(
            "one related security without blocks", "08 00 12 02 08 09", Parse::Ok, kSame,
            [](const Plate_USFutrue_RelatedList_Rsp& m) {
                ASSERT_EQ(m.quote_list_size(), 1);
                EXPECT_EQ(m.quote_list(0).stock_id(), 9u);
                EXPECT_EQ(m.quote_list(0).bit_quote_list_size(), 0);
            }),
        Read<Plate_USFutrue_RelatedList_Rsp>("an empty related reply lacks its result", "",
                                             Parse::Incomplete, ""),
        Read<Plate_PullMemberInfo_Rsp>("a present last-page flag of 0", "08 00 10 00", Parse::Ok,
                                       kSame,
                                       [](const Plate_PullMemberInfo_Rsp& m) {
                                           EXPECT_TRUE(m.has_if_last_page());
                                           EXPECT_EQ(m.if_last_page(), 0);
                                       }),
        Read<Plate_PullMemberInfo_Rsp>("members without stock id still parse",
                                       "08 00 22 00 22 02 08 03", Parse::Ok, kSame,
                                       [](const Plate_PullMemberInfo_Rsp& m) {
                                           ASSERT_EQ(m.quote_list_size(), 2);
                                           EXPECT_FALSE(m.quote_list(0).has_stock_id());
                                       }),
        Read<Plate_PullMemberInfo_Rsp>(
            "fields 3 and 5 survive", "08 00 18 07 " + Minus1("28"), Parse::Ok, kSame,
            [](const Plate_PullMemberInfo_Rsp& m) { EXPECT_EQ(m.int32_5(), -1); }),
        Read<Plate_PullMemberInfo_Rsp>("unknown fields are written last", "38 01 08 00", Parse::Ok,
                                       "08 00 38 01"),
        Read<Plate_PullMemberInfo_Req>("unknown fields of a request are written last",
                                       "38 01 08 05", Parse::Ok, "08 05 38 01"),
        Read<Plate_USFutrue_RelatedList_Req>("unknown fields of a related request are written last",
                                             "18 01 08 02", Parse::Ok, "08 02 18 01"),
        Read<Plate_USFutrue_RelatedList_Rsp>("unknown fields of a related reply are written last",
                                             "18 01 08 00", Parse::Ok, "08 00 18 01"),
    });
}

TEST(QuoteWire, SchemasAndTypeNames) {
    ExpectTypeNames(
        VLCmdStockQuoteSubData::BitQuote::descriptor()->file(),
        {"VLCmdStockQuoteSubData.BitQuote", "VLCmdStockQuoteSubData.SecurityQuote",
         "VLCmdStockQuoteSubData.SecuritySubscribe", "VLCmdStockQuoteSubData.BitInfo",
         "VLCmdStockQuoteSubData.USLV2OrderSubProb", "VLCmdStockQuoteSubData.USLV2OrderSubItem",
         "VLCmdStockQuoteSubData.USOptLV2OrderSubProb",
         "VLCmdStockQuoteSubData.USOptLV2OrderSubItem"});
    ExpectTypeNames(VLCmdStockQuoteSub::QuotePush::descriptor()->file(),
                    {"VLCmdStockQuoteSub.SubscribeSetReq", "VLCmdStockQuoteSub.SubscribeSetRsp",
                     "VLCmdStockQuoteSub.QuotePush"});
    ExpectTypeNames(VLCmdStockQuoteFetch::FetchQuoteReq::descriptor()->file(),
                    {"VLCmdStockQuoteFetch.FetchQuoteReq", "VLCmdStockQuoteFetch.FetchQuoteRsp"});
    ExpectTypeNames(VLCmdSub::QtaPush::descriptor()->file(),
                    {"VLCmdSub.SubscribeSetReq", "VLCmdSub.SecuritySubscribe", "VLCmdSub.BitInfo",
                     "VLCmdSub.SubscribeSetRsp", "VLCmdSub.QtaPush", "VLCmdSub.SecurityQta",
                     "VLCmdSub.BitQta"});
    ExpectTypeNames(VLCmdStockQuoteCoverageData::Price::descriptor()->file(),
                    {"VLCmdStockQuoteCoverageData.Price",
                     "VLCmdStockQuoteCoverageData.StockState",
                     "VLCmdStockQuoteCoverageData.OrderBookSimple",
                     "VLCmdStockQuoteCoverageData.OrderBookItem",
                     "VLCmdStockQuoteCoverageData.OrderBook",
                     "VLCmdStockQuoteCoverageData.StockTypeSpecific",
                     "VLCmdStockQuoteCoverageData.Index",
                     "VLCmdStockQuoteCoverageData.Plate",
                     "VLCmdStockQuoteCoverageData.HKWarrantCBBC",
                     "VLCmdStockQuoteCoverageData.Option",
                     "VLCmdStockQuoteCoverageData.OptionGreek",
                     "VLCmdStockQuoteCoverageData.USFuture",
                     "VLCmdStockQuoteCoverageData.CNKCBAfterDealStatistics",
                     "VLCmdStockQuoteCoverageData.DealStatistics",
                     "VLCmdStockQuoteCoverageData.HistoryHighLowPrice",
                     "VLCmdStockQuoteCoverageData.HistoryClosePrice",
                     "VLCmdStockQuoteCoverageData.FinacialIndicator",
                     "VLCmdStockQuoteCoverageData.HKBrokerQueueItem",
                     "VLCmdStockQuoteCoverageData.HKBrokerQueue",
                     "VLCmdStockQuoteCoverageData.HKCASInfo",
                     "VLCmdStockQuoteCoverageData.HKVCMInfo",
                     "VLCmdStockQuoteCoverageData.StaticFinancialIndicator",
                     "VLCmdStockQuoteCoverageData.USPreMarketAfterHours",
                     "VLCmdStockQuoteCoverageData.USPreMarketAfterHoursDetailItem",
                     "VLCmdStockQuoteCoverageData.USPreMarketAfterHoursDetail",
                     "VLCmdStockQuoteCoverageData.CNOrderBookDetailItem",
                     "VLCmdStockQuoteCoverageData.CNOrderBookDetail",
                     "VLCmdStockQuoteCoverageData.MarginInfo",
                     "VLCmdStockQuoteCoverageData.DepositoryReceiptItem",
                     "VLCmdStockQuoteCoverageData.DepositoryReceipt",
                     "VLCmdStockQuoteCoverageData.USLV2Order",
                     "VLCmdStockQuoteCoverageData.USLV2OrderList"});
    ExpectTypeNames(VLCmdStockQuoteAccumulateData::Tick::descriptor()->file(),
                    {"VLCmdStockQuoteAccumulateData.Tick", "VLCmdStockQuoteAccumulateData.Kline",
                     "VLCmdStockQuoteAccumulateData.KlinePoint",
                     "VLCmdStockQuoteAccumulateData.TimeSharingPlans"});
    ExpectTypeNames(VLCmdTick::TickReq::descriptor()->file(),
                    {"VLCmdTick.TickReq", "VLCmdTick.TickRsp", "VLCmdTick.TickItem"});
    ExpectTypeNames(
        VLCmdHPPlate::Plate_PullMemberInfo_Req::descriptor()->file(),
        {"VLCmdHPPlate.Plate_PullMemberInfo_Req", "VLCmdHPPlate.Plate_PullMemberInfo_Rsp",
         "VLCmdHPPlate.Plate_USFutrue_RelatedList_Req",
         "VLCmdHPPlate.Plate_USFutrue_RelatedList_Rsp"});

    ExpectLayouts({
        {"VLCmdStockQuoteSubData.BitQuote", "1 uint32; 2 bytes"},
        {"VLCmdStockQuoteSubData.SecurityQuote", "1 uint64; 2 rep VLCmdStockQuoteSubData.BitQuote"},
        {"VLCmdStockQuoteSubData.SecuritySubscribe",
         "1 uint64; 2 rep VLCmdStockQuoteSubData.BitInfo"},
        {"VLCmdStockQuoteSubData.BitInfo", "1 uint32; 2 int64; 3 string"},
        {"VLCmdStockQuoteSubData.USLV2OrderSubProb",
         "1 rep VLCmdStockQuoteSubData.USLV2OrderSubItem"},
        {"VLCmdStockQuoteSubData.USLV2OrderSubItem", "1-2 uint32"},
        {"VLCmdStockQuoteSubData.USOptLV2OrderSubProb",
         "1 rep VLCmdStockQuoteSubData.USOptLV2OrderSubItem"},
        {"VLCmdStockQuoteSubData.USOptLV2OrderSubItem", "1-2 uint32"},
        {"VLCmdStockQuoteSub.SubscribeSetReq",
         "1 rep VLCmdStockQuoteSubData.SecuritySubscribe; 2 int32"},
        {"VLCmdStockQuoteSub.SubscribeSetRsp", "1 int32"},
        {"VLCmdStockQuoteSub.QuotePush", "1 rep VLCmdStockQuoteSubData.SecurityQuote"},
        {"VLCmdStockQuoteFetch.FetchQuoteReq",
         "1 rep VLCmdStockQuoteSubData.SecuritySubscribe; 2 int32"},
        {"VLCmdStockQuoteFetch.FetchQuoteRsp", "1 rep VLCmdStockQuoteSubData.SecurityQuote"},
        {"VLCmdSub.SubscribeSetReq", "1 rep VLCmdSub.SecuritySubscribe; 2 int32"},
        {"VLCmdSub.SecuritySubscribe", "1 uint64; 2 rep VLCmdSub.BitInfo"},
        {"VLCmdSub.BitInfo", "1 uint32; 2 int64"},
        {"VLCmdSub.SubscribeSetRsp", "1 int32"},
        {"VLCmdSub.QtaPush", "1 rep VLCmdSub.SecurityQta"},
        {"VLCmdSub.SecurityQta", "1 uint64; 2 rep VLCmdSub.BitQta"},
        {"VLCmdSub.BitQta", "1 uint32; 2 bytes"},
        {"VLCmdStockQuoteCoverageData.Price", "1-5 int64; 6 int32"},
        {"VLCmdStockQuoteCoverageData.StockState", "1 int32"},
        {"VLCmdStockQuoteCoverageData.OrderBookSimple", "1-4 int64"},
        {"VLCmdStockQuoteCoverageData.OrderBookItem", "1-2 int64; 3 uint32"},
        {"VLCmdStockQuoteCoverageData.OrderBook",
         "1-2 rep VLCmdStockQuoteCoverageData.OrderBookItem; 3-4 int64; 5-6 int32; 7-8 int64; 9 "
         "int32"},
        {"VLCmdStockQuoteCoverageData.StockTypeSpecific",
         "1 VLCmdStockQuoteCoverageData.Index; 2 VLCmdStockQuoteCoverageData.Plate; "
         "3 VLCmdStockQuoteCoverageData.HKWarrantCBBC; 4 VLCmdStockQuoteCoverageData.Option; "
         "5 VLCmdStockQuoteCoverageData.USFuture"},
        {"VLCmdStockQuoteCoverageData.Index", "1-4 uint32"},
        {"VLCmdStockQuoteCoverageData.Plate", "1-4 uint32; 5 uint64"},
        {"VLCmdStockQuoteCoverageData.HKWarrantCBBC",
         "1 int32; 2-15 int64; 16 int32; 17 string; 18-21 int64"},
        {"VLCmdStockQuoteCoverageData.Option",
         "1-6 int64; 7 VLCmdStockQuoteCoverageData.OptionGreek; 8-9 int64; 10 uint64; 11 int64; 12 "
         "int32; "
         "13 uint32"},
        {"VLCmdStockQuoteCoverageData.OptionGreek", "1-5 sint64"},
        {"VLCmdStockQuoteCoverageData.USFuture", "1-3 int64; 4 int32"},
        {"VLCmdStockQuoteCoverageData.CNKCBAfterDealStatistics", "1-2 int64"},
        {"VLCmdStockQuoteCoverageData.DealStatistics",
         "1-13 int64; 14 VLCmdStockQuoteCoverageData.CNKCBAfterDealStatistics"},
        {"VLCmdStockQuoteCoverageData.HistoryHighLowPrice", "1 uint32; 2-5 int64"},
        {"VLCmdStockQuoteCoverageData.HistoryClosePrice", "1-8 int64"},
        {"VLCmdStockQuoteCoverageData.FinacialIndicator", "1-4 int64; 6-18 int64; 19-20 uint64"},
        {"VLCmdStockQuoteCoverageData.HKBrokerQueueItem", "1 int32; 2 rep int32"},
        {"VLCmdStockQuoteCoverageData.HKBrokerQueue",
         "1-2 rep VLCmdStockQuoteCoverageData.HKBrokerQueueItem; 3-4 int64; 5-6 int32; 7-8 int64; "
         "9 int32"},
        {"VLCmdStockQuoteCoverageData.HKCASInfo", "1 int32; 2-4 int64; 5-6 string"},
        {"VLCmdStockQuoteCoverageData.HKVCMInfo", "1 int32; 2-6 int64"},
        {"VLCmdStockQuoteCoverageData.StaticFinancialIndicator", "1-4 int64; 5 int32"},
        {"VLCmdStockQuoteCoverageData.USPreMarketAfterHours", "1 int32; 2-4 int64"},
        {"VLCmdStockQuoteCoverageData.USPreMarketAfterHoursDetailItem", "1-8 int64"},
        {"VLCmdStockQuoteCoverageData.USPreMarketAfterHoursDetail",
         "1-2 VLCmdStockQuoteCoverageData.USPreMarketAfterHoursDetailItem"},
        {"VLCmdStockQuoteCoverageData.CNOrderBookDetailItem", "1 uint32; 2 rep uint32"},
        {"VLCmdStockQuoteCoverageData.CNOrderBookDetail",
         "1-2 rep VLCmdStockQuoteCoverageData.CNOrderBookDetailItem; 3-4 int32"},
        {"VLCmdStockQuoteCoverageData.MarginInfo", "1 bool; 2 int64; 4 int64; 5 bool; 6-8 int64"},
        {"VLCmdStockQuoteCoverageData.DepositoryReceiptItem", "1-2 int64"},
        {"VLCmdStockQuoteCoverageData.DepositoryReceipt",
         "1-2 VLCmdStockQuoteCoverageData.DepositoryReceiptItem"},
        {"VLCmdStockQuoteCoverageData.USLV2Order", "1-3 int64; 4 string"},
        {"VLCmdStockQuoteCoverageData.USLV2OrderList",
         "1-2 int32; 3 rep VLCmdStockQuoteCoverageData.USLV2Order; 4 int32; "
         "5 rep VLCmdStockQuoteCoverageData.USLV2Order"},
        {"VLCmdStockQuoteAccumulateData.Tick", "1-2 int64; 3 rep VLCmdTick.TickItem"},
        {"VLCmdStockQuoteAccumulateData.Kline", "1 rep VLCmdStockQuoteAccumulateData.KlinePoint"},
        {"VLCmdStockQuoteAccumulateData.KlinePoint", "1-2 uint32; 3 VLCmdKline.KlineItem"},
        {"VLCmdStockQuoteAccumulateData.TimeSharingPlans", "1 VLCmdKline.TimeSharePoint"},
        {"VLCmdTick.TickReq", "1 uint64; 2 uint32; 3 uint64; 4 uint32"},
        {"VLCmdTick.TickRsp",
         "1 uint64; 2 sint32; 3 uint64; 4 uint32; 5 uint64; 6 uint32; 7 rep VLCmdTick.TickItem"},
        {"VLCmdTick.TickItem", "1 uint64; 2 int32; 3-5 uint64; 6 string"},
        {"VLCmdHPPlate.Plate_PullMemberInfo_Req",
         "1 uint64; 2 rep VLCmdStockQuoteSubData.BitInfo; 3-6 int32"},
        {"VLCmdHPPlate.Plate_PullMemberInfo_Rsp",
         "1-2 int32; 3 uint32; 4 rep VLCmdStockQuoteSubData.SecurityQuote; 5 int32"},
        {"VLCmdHPPlate.Plate_USFutrue_RelatedList_Req",
         "1 uint64; 2 rep VLCmdStockQuoteSubData.BitInfo"},
        {"VLCmdHPPlate.Plate_USFutrue_RelatedList_Rsp",
         "1 req int32; 2 rep VLCmdStockQuoteSubData.SecurityQuote"},
    });
}

}  // namespace
