// Request and reply bodies of the quote server's commands: ticker assistant,
// forecast, capital, look-over, bulletins, broker orders, Stock Connect
// quotas, market registration and status, ticker statistics.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "VLCmd6127.pb.h"
#include "VLCmd6205_6209.pb.h"
#include "VLCmd6514.pb.h"
#include "VLCmd6516.pb.h"
#include "VLCmd6517.pb.h"
#include "VLCmd6518.pb.h"
#include "VLCmd6621_6640.pb.h"
#include "VLCmd6644.pb.h"
#include "VLCmd6822.pb.h"
#include "VLCmd6823.pb.h"
#include "VLCmdTickerStatistic6365_6366.pb.h"
#include "VLCommonQta.pb.h"
#include "WireTable.h"

namespace {

using namespace wiretest;

// A ticker with all nine fields in number order, minimal varints.
constexpr const char* kTicker = "08 01 10 02 18 03 20 04 28 05 30 06 38 01 40 02 48 03";

TEST(TickerAssistantWire, GoldenBytes) {
    using namespace VLCMD6127;
    using Ticker = STTAssitTickerRsp_Ticker;
    RunTable({
        Build<STTAssitTickerReq>(
            "a request without count writes fields 1 to 3 and is incomplete",
            [](STTAssitTickerReq& m) {
                m.set_next_key(0);
                m.set_kind(0);
                m.set_stock_id(1);
            },
            "08 01 10 00 18 00", Parse::Incomplete),
        Build<STTAssitTickerReq>(
            "a complete request",
            [](STTAssitTickerReq& m) {
                m.set_stock_id(1);
                m.set_kind(0);
                m.set_next_key(0);
                m.set_count(5);
            },
            "08 01 10 00 18 00 20 05"),
        Read<Ticker>("nine fields in order come back byte for byte", kTicker, Parse::Ok, kSame,
                     [](const Ticker& m) {
                         EXPECT_EQ(m.direction(), TICKER_DIRECTION_DOWN);
                         EXPECT_EQ(m.attr(), TICKER_ATTR_3);
                     }),
        Read<STTAssitTickerRsp>(
            "a direction of 4 leaves the ticker incomplete and is written back last",
            std::string("08 00 2a 12 ") + kTicker +
                " 2a 12 08 01 10 02 18 03 20 04 28 05 30 06 38 01 40 04 48 03",
            Parse::Incomplete,
            std::string("08 00 2a 12 ") + kTicker +
                " 2a 12 08 01 10 02 18 03 20 04 28 05 30 06 38 01 48 03 40 04",
            [](const STTAssitTickerRsp& m) {
                ASSERT_EQ(m.tickers_size(), 2);
                EXPECT_FALSE(m.tickers(1).has_direction());
                EXPECT_EQ(m.tickers(1).direction(), TICKER_DIRECTION_UP);
                EXPECT_TRUE(m.tickers(0).IsInitialized());
            }),
        Read<STTAssitTickerRsp>(
            "result 0, next_key 0 and three tickers is complete",
            std::string("08 00 20 00 2a 12 ") + kTicker + " 2a 12 " + kTicker + " 2a 12 " + kTicker,
            Parse::Ok, kSame,
            [](const STTAssitTickerRsp& m) {
                EXPECT_EQ(m.tickers_size(), 3);
                EXPECT_TRUE(m.has_next_key());
                EXPECT_EQ(m.next_key(), 0u);
            }),
        Build<Ticker>(
            "a cleared ticker reads direction and attr 1, both absent",
            [](Ticker& m) {
                m.set_direction(TICKER_DIRECTION_FLAT);
                m.set_attr(TICKER_ATTR_2);
                m.set_time(9);
                m.Clear();
            },
            "", Parse::Incomplete,
            [](const Ticker& m) {
                EXPECT_FALSE(m.has_direction());
                EXPECT_EQ(m.direction(), TICKER_DIRECTION_UP);
                EXPECT_FALSE(m.has_attr());
                EXPECT_EQ(m.attr(), TICKER_ATTR_1);
                EXPECT_EQ(Ticker().direction(), TICKER_DIRECTION_UP);
            }),
        Build<STTAssitTickerRsp>(
            "a negative result is ten bytes", [](STTAssitTickerRsp& m) { m.set_result(-1); },
            "08 ff ff ff ff ff ff ff ff ff 01"),
    });
}

TEST(ForecastWire, GoldenBytes) {
    using namespace VLCmd6205_6209;
    RunTable({
        Build<StockForecast_Req>(
            "kinds 1 and 3 are two tag-16 entries after the stock id",
            [](StockForecast_Req& m) {
                m.set_stock_id(7);
                m.add_forecast_types(1);
                m.add_forecast_types(3);
            },
            "08 07 10 01 10 03"),
        Read<StockForecast_Req>("packed kinds read as the same request", "08 07 12 02 01 03",
                                Parse::Ok, "08 07 10 01 10 03"),
        Read<StockForecast_Rsp>("a reply without result is incomplete", "12 02 08 01",
                                Parse::Incomplete, kSame,
                                [](const StockForecast_Rsp& m) { EXPECT_FALSE(m.has_result()); }),
        Read<StockForecast_Rsp>("a second forecast without its kind makes the reply incomplete",
                                "08 00 12 02 08 01 12 00", Parse::Incomplete, kSame),
        Build<ForecastRangeItem>(
            "only the ratio is tag 24 and its varint",
            [](ForecastRangeItem& m) { m.set_ratio(50000); }, "18 d0 86 03", Parse::Ok,
            [](const ForecastRangeItem& m) {
                EXPECT_FALSE(m.has_range_begin());
                EXPECT_EQ(m.range_end(), 0u);
            }),
        Read<ScoreItem>("score items nested three deep come back as the same tree",
                        "3a 06 3a 04 3a 02 08 01", Parse::Ok, kSame,
                        [](const ScoreItem& m) {
                            EXPECT_EQ(m.children(0).children(0).children(0).value_1(), 1u);
                        }),
        Read<ScoreItem>("nesting at the recursion limit parses", Hex(Nest(7, 100)), Parse::Ok,
                        kSame),
        Read<ScoreItem>("nesting beyond the recursion limit fails", Hex(Nest(7, 101)),
                        Parse::Malformed, ""),
        Build<StockForecast_Rsp>(
            "merging appends forecasts and takes the source's scalars",
            [](StockForecast_Rsp& m) {
                ASSERT_TRUE(m.ParseFromString(Bytes("08 01 12 02 08 01")));
                StockForecast_Rsp src;
                ASSERT_TRUE(src.ParseFromString(Bytes("08 00 12 02 08 02 18 05")));
                m.MergeFrom(src);
            },
            "08 00 12 02 08 01 12 02 08 02 18 05"),
        Read<StockScore_Req>("packed score values read as unpacked ones", "08 01 1a 02 05 06",
                             Parse::Ok, "08 01 18 05 18 06"),
        Read<StockScore_Req>("a score request without value_1 is incomplete", "10 01",
                             Parse::Incomplete, kSame),
    });
}

TEST(CapitalDistributionWire, GoldenBytes) {
    using namespace VLCMD6514;
    RunTable({
        Build<CapitalFlow_Req>(
            "the request", [](CapitalFlow_Req& m) { m.set_stock_id(1); }, "08 01"),
        Read<CapitalFlow_Rsp>("a distribution without result is incomplete", "12 02 08 01",
                              Parse::Incomplete, kSame),
        Read<CapitalDistribution>("packed inflows read as the unpacked list", "1a 03 01 02 03",
                                  Parse::Ok, "18 01 18 02 18 03"),
        Read<CapitalDistribution>("more than three amounts are all kept",
                                  "18 01 18 02 18 03 18 04 20 05", Parse::Ok, kSame,
                                  [](const CapitalDistribution& m) {
                                      EXPECT_EQ(m.capital_in_size(), 4);
                                      EXPECT_EQ(m.capital_out_size(), 1);
                                  }),
        Read<CapitalDistribution>(
            "a stock id above 2^63 comes back unchanged", "08 81 80 80 80 80 80 80 80 80 01",
            Parse::Ok, kSame,
            [](const CapitalDistribution& m) { EXPECT_EQ(m.stock_id(), 0x8000000000000001u); }),
        Read<CapitalFlow_Rsp>("an undeclared field is written after the declared ones",
                              "38 07 08 00", Parse::Ok, "08 00 38 07"),
        Read<CapitalFlow_Rsp>("a distribution sent twice is merged",
                              "08 00 12 02 08 05 12 02 10 06", Parse::Ok,
                              "08 00 12 04 08 05 10 06"),
        Build<CapitalFlow_Rsp>(
            "a negative interval is ten bytes",
            [](CapitalFlow_Rsp& m) {
                m.set_next_req_interval(-1);
                m.set_result(0);
            },
            "08 00 18 ff ff ff ff ff ff ff ff ff 01"),
    });
}

TEST(CapitalFlowTrendWire, GoldenBytes) {
    using namespace VLCMD6516;
    RunTable({
        Build<CapitalFlowTrend_Req>(
            "a seq of -1 is ten bytes",
            [](CapitalFlowTrend_Req& m) {
                m.set_stock_id(1);
                m.set_seq(-1);
            },
            "08 01 10 ff ff ff ff ff ff ff ff ff 01", Parse::Ok,
            [](const CapitalFlowTrend_Req& m) { EXPECT_EQ(m.seq(), -1); }),
        Read<CapitalFlowTrend_Req>("a request without seq is incomplete", "08 01",
                                   Parse::Incomplete, kSame),
        Read<CapitalFlowTrend_Res>("an item without amount makes the reply incomplete",
                                   "08 00 10 01 1a 02 08 05", Parse::Incomplete, kSame),
        Read<CapitalFlowTrend_Res>("complete items keep wire order",
                                   "08 00 10 01 1a 04 08 07 10 08 1a 04 08 05 10 06", Parse::Ok,
                                   kSame,
                                   [](const CapitalFlowTrend_Res& m) {
                                       ASSERT_EQ(m.items_size(), 2);
                                       EXPECT_EQ(m.items(0).time(), 7u);
                                       EXPECT_EQ(m.items(1).amount(), 6u);
                                   }),
        Read<CapitalFlowTrend_Res>("a reply without stock id is incomplete", "08 00",
                                   Parse::Incomplete, kSame),
        Read<CapitalFlowTrend_Res>(
            "a scalar sent twice keeps the last value",
            "08 01 10 02 08 00 30 ff ff ff ff ff ff ff ff ff 01", Parse::Ok,
            "08 00 10 02 30 ff ff ff ff ff ff ff ff ff 01",
            [](const CapitalFlowTrend_Res& m) { EXPECT_EQ(m.last_time(), -1); }),
    });
}

TEST(LookOverWire, GoldenBytes) {
    using namespace VLCMD6517;
    RunTable({
        Read<StockLookOverData_Res>("a reply with no fields parses and reads zeros", "", Parse::Ok,
                                    "",
                                    [](const StockLookOverData_Res& m) {
                                        EXPECT_FALSE(m.has_result());
                                        EXPECT_EQ(m.view_count(), 0u);
                                        EXPECT_EQ(m.follow_count(), 0u);
                                    }),
        Read<StockLookOverData_Res>("all four fields", "08 00 10 05 18 06 20 07", Parse::Ok, kSame),
        Read<StockLookOverData_Req>("a request without stock id is incomplete", "",
                                    Parse::Incomplete, ""),
    });
}

// bulletin_id 1, type 2, time 2, title "a", url "b".
constexpr const char* kBulletin = "08 01 10 02 18 02 2a 01 61 3a 01 62";

TEST(BulletinWire, GoldenBytes) {
    using namespace VLCMD6518;
    RunTable({
        Read<Bulletin_Rsp>("an item typed 4 lacks its type, so the reply is incomplete",
                           "08 00 10 01 18 00 22 0c 08 01 10 04 18 02 2a 01 61 3a 01 62",
                           Parse::Incomplete,
                           "08 00 10 01 18 00 22 0c 08 01 18 02 2a 01 61 3a 01 62 10 04",
                           [](const Bulletin_Rsp& m) {
                               EXPECT_FALSE(m.items(0).has_type());
                               EXPECT_EQ(m.items(0).type(), BULLETIN_ANNOUNCE);
                           }),
        Read<Bulletin_Req>("a request typed 4 parses, reads 1 and writes the 4 again",
                           "08 01 10 02 18 03 28 04 30 0a", Parse::Ok,
                           "08 01 10 02 18 03 30 0a 28 04",
                           [](const Bulletin_Req& m) {
                               EXPECT_FALSE(m.has_type());
                               EXPECT_EQ(m.type(), BULLETIN_ANNOUNCE);
                           }),
        Read<Bulletin_Rsp>("an item without url makes the reply incomplete",
                           "08 00 10 01 18 00 22 09 08 01 10 02 18 02 2a 01 61", Parse::Incomplete,
                           kSame),
        Read<Bulletin_Rsp>("result 1 without items parses", "08 01 10 01 18 00", Parse::Ok, kSame),
        Read<Bulletin_Rsp>("a reply without value_3 is incomplete", "08 01 10 01",
                           Parse::Incomplete, kSame),
        Read<Bulletin_Rsp>("a complete item", std::string("08 00 10 01 18 00 22 0c ") + kBulletin,
                           Parse::Ok, kSame,
                           [](const Bulletin_Rsp& m) {
                               EXPECT_EQ(m.items(0).type(), BULLETIN_NEWS);
                               EXPECT_EQ(m.items(0).url(), "b");
                           }),
        Read<BulletinItem>("fields 4 and 6 are kept as unknown fields",
                           "08 01 10 02 18 02 22 01 78 2a 01 61 32 01 79 3a 01 62", Parse::Ok,
                           "08 01 10 02 18 02 2a 01 61 3a 01 62 22 01 78 32 01 79"),
        Build<Bulletin_Req>(
            "a request built without type writes no field 5",
            [](Bulletin_Req& m) {
                m.set_stock_id(1);
                m.set_start_time(2);
                m.set_end_time(3);
                m.set_count(10);
            },
            "08 01 10 02 18 03 30 0a", Parse::Ok,
            [](const Bulletin_Req& m) { EXPECT_EQ(m.type(), BULLETIN_ANNOUNCE); }),
        Build<BulletinItem>(
            "clearing resets type to 1",
            [](BulletinItem& m) {
                m.set_type(BULLETIN_REPORT);
                m.Clear();
            },
            "", Parse::Incomplete,
            [](const BulletinItem& m) {
                EXPECT_FALSE(m.has_type());
                EXPECT_EQ(m.type(), BULLETIN_ANNOUNCE);
            }),
    });
}

TEST(BrokerOrderWire, GoldenBytes) {
    using namespace VLCMD6621_6640;
    RunTable({
        Build<BrokerOrder_Req>(
            "the request",
            [](BrokerOrder_Req& m) {
                m.set_order_direct(1);
                m.set_stock_id(700);
            },
            "08 bc 05 10 01"),
        Read<BrokerOrder_Rsp>("one item without value deep in a group fails the whole reply",
                              "08 00 12 06 08 07 12 02 08 01", Parse::Incomplete, kSame),
        Read<BrokerOrder_Rsp>("result 0 without groups parses", "08 00", Parse::Ok, kSame,
                              [](const BrokerOrder_Rsp& m) { EXPECT_EQ(m.orders_size(), 0); }),
        Read<BrokerOrder_Rsp>("fields 3 and 4 are written again after field 5",
                              "08 00 18 01 28 09 22 01 41", Parse::Ok,
                              "08 00 28 09 18 01 22 01 41"),
        Read<BrokerOrder_Rsp>("two groups of one broker stay two groups in wire order",
                              "08 00 12 08 08 07 12 04 08 01 10 02 12 02 08 07", Parse::Ok, kSame,
                              [](const BrokerOrder_Rsp& m) {
                                  ASSERT_EQ(m.orders_size(), 2);
                                  EXPECT_EQ(m.orders(0).items_size(), 1);
                                  EXPECT_EQ(m.orders(1).broker_id(), 7u);
                                  EXPECT_EQ(m.orders(1).items_size(), 0);
                              }),
        Read<Order_Item>("an item id above 2^63 comes back unchanged",
                         "08 ff ff ff ff ff ff ff ff ff 01 10 01", Parse::Ok, kSame,
                         [](const Order_Item& m) {
                             EXPECT_EQ(m.item_id(), std::numeric_limits<std::uint64_t>::max());
                         }),
    });
}

TEST(StockConnectQuotaWire, GoldenBytes) {
    using namespace VLCMD6644;
    RunTable({
        Read<StockConnectLimit_Rsp>("a reply without result is incomplete", "6a 02 08 01",
                                    Parse::Incomplete, kSame),
        Read<StockConnectLimit_Rsp>("result 0 without blocks parses", "08 00", Parse::Ok, kSame,
                                    [](const StockConnectLimit_Rsp& m) {
                                        EXPECT_FALSE(m.has_limit_info_1());
                                        EXPECT_EQ(m.limit_info_4().quota_value_1(), 0u);
                                    }),
        Read<StockConnectLimit_Rsp>("an error text is kept as UTF-8 bytes",
                                    "08 01 12 06 e6 97 a0 e6 95 88", Parse::Ok, kSame,
                                    [](const StockConnectLimit_Rsp& m) {
                                        EXPECT_EQ(m.error_msg(), "\xe6\x97\xa0\xe6\x95\x88");
                                    }),
        Read<StockConnectLimit_Rsp>("limit_info_4 alone has the two-byte tag",
                                    "08 00 82 01 02 08 05", Parse::Ok, kSame,
                                    [](const StockConnectLimit_Rsp& m) {
                                        EXPECT_EQ(m.limit_info_4().quota_value_1(), 5u);
                                        EXPECT_FALSE(m.has_limit_info_3());
                                    }),
        Read<StockConnectLimit_Rsp>(
            "value_3 to value_12 survive",
            "08 00 18 03 20 04 28 05 30 06 38 07 40 08 48 09 50 0a 58 0b 60 0c", Parse::Ok, kSame),
        Read<StockConnectLimit_Rsp>("a block sent twice is merged into the first",
                                    "08 00 6a 02 08 01 6a 02 10 02", Parse::Ok,
                                    "08 00 6a 04 08 01 10 02"),
        Build<StockConnectLimit_Rsp>(
            "a negative result is ten bytes", [](StockConnectLimit_Rsp& m) { m.set_result(-3); },
            "08 fd ff ff ff ff ff ff ff ff 01"),
        Build<StockConnectLimit_Req>(
            "a mask of 0 is still a complete request",
            [](StockConnectLimit_Req& m) { m.set_market_type_mask(0); }, "08 00"),
    });
}

TEST(MarketRegistrationWire, GoldenBytes) {
    using namespace VLCmd6822;
    RunTable({
        Read<Register_Res>("an empty reply lacks its result", "", Parse::Incomplete, ""),
        Read<Register_Req>("an empty request lacks its market", "", Parse::Incomplete, ""),
        Build<Register_Res>(
            "a result of -1 is the tag and ten bytes", [](Register_Res& m) { m.set_result(-1); },
            "08 ff ff ff ff ff ff ff ff ff 01", Parse::Ok,
            [](const Register_Res& m) { EXPECT_EQ(m.result(), -1); }),
        Build<Register_Req>(
            "the request", [](Register_Req& m) { m.set_market_id(10); }, "08 0a"),
    });
}

TEST(MarketStatusWire, GoldenBytes) {
    using namespace VLCmd6823;
    RunTable({
        Read<MarketStatus_Req>("an empty request lacks its market", "", Parse::Incomplete, ""),
        Read<MarketStatus_Rsp>(
            "an empty reply parses with no record", "", Parse::Ok, "",
            [](const MarketStatus_Rsp& m) { EXPECT_EQ(m.market_statuses_size(), 0); }),
        Read<MarketStatus_Rsp>("a second record without market fails the whole reply",
                               "0a 02 08 01 0a 02 10 01", Parse::Incomplete, kSame),
        Read<MarketStatus>("a record with only its market reads empty texts and zeros", "08 02",
                           Parse::Ok, kSame,
                           [](const MarketStatus& m) {
                               EXPECT_EQ(m.status(), 0u);
                               EXPECT_EQ(m.trade_date(), 0u);
                               EXPECT_TRUE(m.status_text().empty());
                               EXPECT_TRUE(m.status_text_alt().empty());
                           }),
        Read<MarketStatus_Rsp>("a full record",
                               "0a 11 08 01 10 02 18 03 22 01 61 2a 06 e4 ba a4 e6 98 93",
                               Parse::Ok, kSame),
    });
}

TEST(MarketStatusListWire, GoldenBytes) {
    using namespace VLCommonQta;
    RunTable({
        Read<MarketStatusList>("an empty list parses", "", Parse::Ok, ""),
        Read<MarketStatusItem>("an empty item lacks its required fields", "", Parse::Incomplete,
                               ""),
        Read<MarketStatusList>("a second entry without status fails the whole list",
                               "0a 04 08 01 10 02 0a 02 08 03", Parse::Incomplete, kSame),
        Build<MarketStatusItem>(
            "market 2 and status 5 only",
            [](MarketStatusItem& m) {
                m.set_status(5);
                m.set_market_id(2);
            },
            "08 02 10 05", Parse::Ok,
            [](const MarketStatusItem& m) {
                EXPECT_TRUE(m.status_text().empty());
                EXPECT_TRUE(m.status_text_alt2().empty());
            }),
        Read<MarketStatusItem>("multi-byte texts and the third text pass unchanged",
                               "08 01 10 02 1a 03 e5 b8 82 22 02 c3 a9 2a 01 7a", Parse::Ok, kSame,
                               [](const MarketStatusItem& m) {
                                   EXPECT_EQ(m.status_text(), "\xe5\xb8\x82");
                                   EXPECT_EQ(m.status_text_alt2(), "z");
                               }),
        Build<MarketStatusItem>(
            "an item without its required fields is written without them",
            [](MarketStatusItem& m) { m.set_status_text("a"); }, "1a 01 61", Parse::Incomplete),
        Read<MarketStatusItem>("a required field with the wrong wire type counts as missing",
                               "0a 01 00 10 02", Parse::Incomplete, "10 02 0a 01 00",
                               [](const MarketStatusItem& m) { EXPECT_FALSE(m.has_market_id()); }),
    });
}

TEST(TickerStatisticsWire, GoldenBytes) {
    using namespace VLCmdTickerStatistic;
    RunTable({
        Read<GetStockTickerStatisticDetailReq>(
            "a ticker type of 5 is absent and written back after the known fields", "10 05 08 01",
            Parse::Ok, "08 01 10 05",
            [](const GetStockTickerStatisticDetailReq& m) {
                EXPECT_FALSE(m.has_ticker_type());
                EXPECT_EQ(m.ticker_type(), TICKER_ALL);
            }),
        Read<GetStockTickerStatisticInfoRsp>("packed days read as the unpacked list", "12 02 01 02",
                                             Parse::Ok, "10 01 10 02",
                                             [](const GetStockTickerStatisticInfoRsp& m) {
                                                 ASSERT_EQ(m.date_list_size(), 2);
                                                 EXPECT_EQ(m.date_list(1), 2u);
                                             }),
        Read<GetStockTickerStatisticInfoRsp>("unpacked days come back unchanged", "10 01 10 02",
                                             Parse::Ok, kSame),
        Read<GetStockTickerStatisticInfoRsp>("a packed block past the end fails", "12 03 01 02",
                                             Parse::Malformed, ""),
        Read<GetStockTickerStatisticDetailRsp>("have_more as 2 reads true and is written as 1",
                                               "20 02", Parse::Ok, "20 01",
                                               [](const GetStockTickerStatisticDetailRsp& m) {
                                                   EXPECT_TRUE(m.have_more());
                                                   EXPECT_EQ(m.ret_code(), 0);
                                               }),
        Read<StatisticData>("field 6 of the current revision", "08 01 30 07", Parse::Ok, kSame,
                            [](const StatisticData& m) { EXPECT_EQ(m.uint64_6(), 7u); }),
        Read<GetStockTickerStatisticDetailReq>(
            "a request of the older revision has no market state", "08 01 10 01 20 00 28 00 30 32",
            Parse::Ok, kSame,
            [](const GetStockTickerStatisticDetailReq& m) {
                EXPECT_FALSE(m.has_market_state());
                EXPECT_FALSE(m.has_ticker_time());
            }),
        Build<GetStockTickerStatisticInfoReq>(
            "the summary request writes all four fields, zeros included",
            [](GetStockTickerStatisticInfoReq& m) {
                m.set_market_state(0);
                m.set_ticker_time(2);
                m.set_ticker_type(BUY_INITIATIVE);
                m.set_stock_id(1);
            },
            "08 01 10 01 18 02 20 00"),
        Build<GetStockTickerStatisticDetailRsp>(
            "a negative ret_code is ten bytes and items are tag 26",
            [](GetStockTickerStatisticDetailRsp& m) {
                m.set_ret_code(-1);
                m.add_items()->set_ratio(3);
                m.set_max_ratio(3);
            },
            "08 ff ff ff ff ff ff ff ff ff 01 1a 02 28 03 28 03"),
    });
}

TEST(RequestWire, SchemasAndTypeNames) {
    ExpectTypeNames(VLCMD6127::STTAssitTickerReq::descriptor()->file(),
                    {"VLCMD6127.STTAssitTickerReq", "VLCMD6127.STTAssitTickerRsp",
                     "VLCMD6127.STTAssitTickerRsp.Ticker"});
    ExpectTypeNames(VLCmd6205_6209::ScoreItem::descriptor()->file(),
                    {"VLCmd6205_6209.StockForecast_Req", "VLCmd6205_6209.StockForecast_Rsp",
                     "VLCmd6205_6209.ForecastInfo", "VLCmd6205_6209.ForecastRangeItem",
                     "VLCmd6205_6209.StockScore_Req", "VLCmd6205_6209.StockScore_Rsp",
                     "VLCmd6205_6209.ScoreItem"});
    ExpectTypeNames(VLCMD6514::CapitalFlow_Req::descriptor()->file(),
                    {"VLCMD6514.CapitalFlow_Req", "VLCMD6514.CapitalFlow_Rsp",
                     "VLCMD6514.CapitalDistribution"});
    ExpectTypeNames(VLCMD6516::CapitalFlowTrend_Req::descriptor()->file(),
                    {"VLCMD6516.CapitalFlowTrend_Req", "VLCMD6516.CapitalFlowTrend_Res",
                     "VLCMD6516.CapitalFlowTrendItem"});
    ExpectTypeNames(VLCMD6517::StockLookOverData_Req::descriptor()->file(),
                    {"VLCMD6517.StockLookOverData_Req", "VLCMD6517.StockLookOverData_Res"});
    ExpectTypeNames(VLCMD6518::Bulletin_Req::descriptor()->file(),
                    {"VLCMD6518.Bulletin_Req", "VLCMD6518.Bulletin_Rsp", "VLCMD6518.BulletinItem"});
    ExpectTypeNames(VLCMD6621_6640::BrokerOrder_Req::descriptor()->file(),
                    {"VLCMD6621_6640.BrokerOrder_Req", "VLCMD6621_6640.BrokerOrder_Rsp",
                     "VLCMD6621_6640.broker_order", "VLCMD6621_6640.Order_Item"});
    ExpectTypeNames(VLCMD6644::LimitInfo::descriptor()->file(),
                    {"VLCMD6644.StockConnectLimit_Req", "VLCMD6644.StockConnectLimit_Rsp",
                     "VLCMD6644.LimitInfo"});
    ExpectTypeNames(VLCmd6822::Register_Req::descriptor()->file(),
                    {"VLCmd6822.Register_Req", "VLCmd6822.Register_Res"});
    ExpectTypeNames(
        VLCmd6823::MarketStatus::descriptor()->file(),
        {"VLCmd6823.MarketStatus_Req", "VLCmd6823.MarketStatus_Rsp", "VLCmd6823.MarketStatus"});
    ExpectTypeNames(VLCommonQta::MarketStatusList::descriptor()->file(),
                    {"VLCommonQta.MarketStatusList", "VLCommonQta.MarketStatusItem"});
    ExpectTypeNames(VLCmdTickerStatistic::StatisticData::descriptor()->file(),
                    {"VLCmdTickerStatistic.GetStockTickerStatisticInfoReq",
                     "VLCmdTickerStatistic.GetStockTickerStatisticInfoRsp",
                     "VLCmdTickerStatistic.StatisticData",
                     "VLCmdTickerStatistic.GetStockTickerStatisticDetailReq",
                     "VLCmdTickerStatistic.GetStockTickerStatisticDetailRsp"});
    ExpectLayouts({
        {"VLCMD6127.STTAssitTickerReq", "1 req uint64; 2 req uint32; 3 req uint64; 4 req uint32"},
        {"VLCMD6127.STTAssitTickerRsp",
         "1 req int32; 2 string; 3-4 uint64; 5 rep VLCMD6127.STTAssitTickerRsp.Ticker"},
        {"VLCMD6127.STTAssitTickerRsp.Ticker",
         "1-2 req uint64; 3-7 req uint32; 8 req VLCMD6127.TickerDirection; 9 req "
         "VLCMD6127.TickerAttr"},
        {"VLCmd6205_6209.StockForecast_Req", "1 req uint64; 2 rep uint32"},
        {"VLCmd6205_6209.StockForecast_Rsp",
         "1 req int32; 2 rep VLCmd6205_6209.ForecastInfo; 3 uint32"},
        {"VLCmd6205_6209.ForecastInfo", "1 req uint32; 2 rep VLCmd6205_6209.ForecastRangeItem"},
        {"VLCmd6205_6209.ForecastRangeItem", "1-3 uint32"},
        {"VLCmd6205_6209.StockScore_Req", "1 req uint64; 2 uint32; 3 rep uint32"},
        {"VLCmd6205_6209.StockScore_Rsp", "1 req int32; 2 rep VLCmd6205_6209.ScoreItem"},
        {"VLCmd6205_6209.ScoreItem", "1-2 uint32; 3-6 string; 7 rep VLCmd6205_6209.ScoreItem"},
        {"VLCMD6514.CapitalFlow_Req", "1 req uint64"},
        {"VLCMD6514.CapitalFlow_Rsp", "1 req int32; 2 VLCMD6514.CapitalDistribution; 3 int32"},
        {"VLCMD6514.CapitalDistribution", "1 uint64; 2 uint32; 3-4 rep uint64"},
        {"VLCMD6516.CapitalFlowTrend_Req", "1 req uint64; 2 req int32"},
        {"VLCMD6516.CapitalFlowTrend_Res",
         "1 req int32; 2 req uint64; 3 rep VLCMD6516.CapitalFlowTrendItem; 4 int32; 5 uint32; 6 "
         "int32"},
        {"VLCMD6516.CapitalFlowTrendItem", "1 req uint32; 2 req uint64"},
        {"VLCMD6517.StockLookOverData_Req", "1 req uint64"},
        {"VLCMD6517.StockLookOverData_Res", "1 int32; 2-4 uint32"},
        {"VLCMD6518.Bulletin_Req",
         "1 req uint64; 2-3 req uint32; 4 string; 5 VLCMD6518.BulletinType; 6 uint32"},
        {"VLCMD6518.Bulletin_Rsp",
         "1 req int32; 2 req uint64; 3 req uint32; 4 rep VLCMD6518.BulletinItem"},
        {"VLCMD6518.BulletinItem",
         "1 req uint32; 2 req VLCMD6518.BulletinType; 3 req uint32; 5 req string; 7 req string; 8 "
         "uint32; "
         "9-11 string; 12 uint32"},
        {"VLCMD6621_6640.BrokerOrder_Req", "1 req uint64; 2 req uint32"},
        {"VLCMD6621_6640.BrokerOrder_Rsp",
         "1 req int32; 2 rep VLCMD6621_6640.broker_order; 5 uint32"},
        {"VLCMD6621_6640.broker_order", "1 req uint32; 2 rep VLCMD6621_6640.Order_Item"},
        {"VLCMD6621_6640.Order_Item", "1 req uint64; 2 req uint32"},
        {"VLCMD6644.StockConnectLimit_Req", "1 req uint32"},
        {"VLCMD6644.StockConnectLimit_Rsp",
         "1 req int32; 2 string; 3-12 uint32; 13-16 VLCMD6644.LimitInfo"},
        {"VLCMD6644.LimitInfo", "1-5 uint32"},
        {"VLCmd6822.Register_Req", "1 req int32"},
        {"VLCmd6822.Register_Res", "1 req int32"},
        {"VLCmd6823.MarketStatus_Req", "1 req int32"},
        {"VLCmd6823.MarketStatus_Rsp", "1 rep VLCmd6823.MarketStatus"},
        {"VLCmd6823.MarketStatus", "1 req uint32; 2-3 uint32; 4-5 string"},
        {"VLCommonQta.MarketStatusList", "1 rep VLCommonQta.MarketStatusItem"},
        {"VLCommonQta.MarketStatusItem", "1-2 req uint32; 3-5 string"},
        {"VLCmdTickerStatistic.GetStockTickerStatisticInfoReq",
         "1 uint64; 2 VLCmdTickerStatistic.TickerType; 3 uint64; 4 uint32"},
        {"VLCmdTickerStatistic.GetStockTickerStatisticInfoRsp",
         "1 int32; 2 rep uint64; 3-10 uint64"},
        {"VLCmdTickerStatistic.StatisticData", "1-4 uint64; 5 uint32; 6 uint64"},
        {"VLCmdTickerStatistic.GetStockTickerStatisticDetailReq",
         "1 uint64; 2 VLCmdTickerStatistic.TickerType; 3 uint64; 4-7 uint32"},
        {"VLCmdTickerStatistic.GetStockTickerStatisticDetailRsp",
         "1 int32; 2 uint64; 3 rep VLCmdTickerStatistic.StatisticData; 4 bool; 5 uint32"},
    });
}

TEST(RequestWire, EnumValidityAndDefaults) {
    struct Row {
        const char* what;
        bool (*valid)(int);
        int lo, hi;
    };
    const Row rows[] = {
        {"TickerDirection", VLCMD6127::TickerDirection_IsValid, 1, 3},
        {"TickerAttr", VLCMD6127::TickerAttr_IsValid, 1, 3},
        {"BulletinType", VLCMD6518::BulletinType_IsValid, 1, 3},
        {"TickerType", VLCmdTickerStatistic::TickerType_IsValid, 0, 4},
    };
    for (const Row& r : rows) {
        for (int v = -2; v <= 6; ++v)
            EXPECT_EQ(r.valid(v), v >= r.lo && v <= r.hi) << r.what << " " << v;
    }
}

}  // namespace
