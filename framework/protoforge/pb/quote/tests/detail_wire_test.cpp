// Detail records, the stock quote list and the stock detail messages.
#include <gtest/gtest.h>

#include "VLCmd6202_QtaPush.pb.h"
#include "VLCmd6526.pb.h"
#include "VLCmd6821.pb.h"
#include "WireTable.h"

namespace {

using namespace wiretest;

TEST(DetailRecordWire, GoldenBytes) {
    using namespace VLCmd6202;
    RunTable({
        Build<OptionSimple>(
            "a negative value_16 is the two-byte tag and ten bytes",
            [](OptionSimple& m) { m.set_value_16(-1); }, "80 01 ff ff ff ff ff ff ff ff ff 01",
            Parse::Ok, [](const OptionSimple& m) { EXPECT_EQ(m.value_16(), -1); }),
        Build<OptionSimple>(
            "value_16 of 5 is three bytes", [](OptionSimple& m) { m.set_value_16(5); }, "80 01 05"),
        Read<MarginTrading>("a bool arriving as 2 reads true and is written as 1", "08 02",
                            Parse::Ok, "08 01",
                            [](const MarginTrading& m) { EXPECT_TRUE(m.flag_1()); }),
        Build<OneLevelOrderBookDetail>(
            "items are written one tag each, after value_1",
            [](OneLevelOrderBookDetail& m) {
                m.add_items(7);
                m.add_items(8);
                m.set_value_1(3);
            },
            "08 03 10 07 10 08"),
        Read<OneLevelOrderBookDetail>("packed items read as the same list", "12 02 07 08",
                                      Parse::Ok, "10 07 10 08",
                                      [](const OneLevelOrderBookDetail& m) {
                                          ASSERT_EQ(m.items_size(), 2);
                                          EXPECT_EQ(m.items(1), 8u);
                                      }),
        Build<OrderBookDetail>(
            "only side_2 is one field-2 entry",
            [](OrderBookDetail& m) { m.mutable_side_2()->set_value_1(1); }, "12 02 08 01",
            Parse::Ok,
            [](const OrderBookDetail& m) {
                EXPECT_FALSE(m.has_side_1());
                EXPECT_FALSE(m.side_1().has_value_1());
                EXPECT_EQ(m.side_1().items_size(), 0);
            }),
        Build<OneLevelOrderBookDetail>(
            "merging appends items and takes value_1 from the source",
            [](OneLevelOrderBookDetail& m) {
                ASSERT_TRUE(m.ParseFromString(Bytes("08 01 10 07")));
                OneLevelOrderBookDetail src;
                ASSERT_TRUE(src.ParseFromString(Bytes("08 02 10 08")));
                m.MergeFrom(src);
            },
            "08 02 10 07 10 08"),
        Build<CAS_Reference_Price>(
            "clearing empties the texts and every presence bit",
            [](CAS_Reference_Price& m) {
                m.set_value_1(1);
                m.set_value_4(4);
                m.set_text_5("a");
                m.set_text_6("b");
                m.Clear();
            },
            "", Parse::Ok,
            [](const CAS_Reference_Price& m) {
                EXPECT_FALSE(m.has_value_1());
                EXPECT_EQ(m.value_4(), 0u);
                EXPECT_FALSE(m.has_text_5());
                EXPECT_TRUE(m.text_6().empty());
            }),
        Read<IndexSummary>("an unknown field is written after the known ones", "40 01 38 02",
                           Parse::Ok, "38 02 40 01"),
        Read<AdrCdrInfo>("an empty body has no field", "", Parse::Ok, "",
                         [](const AdrCdrInfo& m) { EXPECT_FALSE(m.has_value_1()); }),
    });
}

TEST(StockQuoteListWire, GoldenBytes) {
    using namespace VLCmd6526;
    RunTable({
        Read<StockQuoteList_Req>("a request without value_2 is incomplete", "08 01",
                                 Parse::Incomplete, kSame),
        Read<StockQuoteList_Req>("packed stock ids read as the unpacked list",
                                 "08 01 10 02 1a 02 05 06", Parse::Ok, "08 01 10 02 18 05 18 06",
                                 [](const StockQuoteList_Req& m) {
                                     ASSERT_EQ(m.stock_ids_size(), 2);
                                     EXPECT_EQ(m.stock_ids(0), 5u);
                                 }),
        Read<StockQuoteList_Req>("unpacked stock ids come back unchanged",
                                 "08 01 10 02 18 05 18 06", Parse::Ok, kSame),
        Read<StockQuoteList_Rsp>("items that carry nothing read as zeros", "08 00 12 00 12 00",
                                 Parse::Ok, kSame,
                                 [](const StockQuoteList_Rsp& m) {
                                     ASSERT_EQ(m.items_size(), 2);
                                     EXPECT_EQ(m.items(1).stock_id(), 0u);
                                     EXPECT_FALSE(m.items(1).has_vcm_trigger());
                                     EXPECT_FALSE(m.items(1).has_cas_reference_price());
                                 }),
        Read<StockQuoteList_Rsp>("a reply without result is incomplete", "12 00", Parse::Incomplete,
                                 kSame),
        Build<StockQuoteItem>(
            "a negative value_7 is a ten-byte varint", [](StockQuoteItem& m) { m.set_value_7(-1); },
            "38 ff ff ff ff ff ff ff ff ff 01", Parse::Ok,
            [](const StockQuoteItem& m) { EXPECT_EQ(m.value_7(), -1); }),
        Build<StockQuoteItem>(
            "value_16 has a two-byte tag", [](StockQuoteItem& m) { m.set_value_16(1); },
            "80 01 01"),
        Build<StockQuoteItem>(
            "the embedded trigger and auction blocks sit at fields 5 and 6",
            [](StockQuoteItem& m) {
                m.mutable_cas_reference_price()->set_text_5("x");
                m.mutable_vcm_trigger()->set_value_1(1);
            },
            "2a 02 08 01 32 03 2a 01 78"),
    });
}

TEST(StockDetailWire, GoldenBytes) {
    using namespace VLCmd6821;
    RunTable({
        Build<StockDetailData_Req>(
            "ids are written unpacked in list order",
            [](StockDetailData_Req& m) {
                m.add_stock_ids(1);
                m.add_stock_ids(2);
            },
            "08 01 08 02"),
        Read<StockDetailData_Req>("packed ids read as the same list", "0a 02 01 02", Parse::Ok,
                                  "08 01 08 02"),
        Read<StockDetailData_Res>("a reply without result is incomplete", "12 00",
                                  Parse::Incomplete, kSame),
        Read<StockDetailData_Res>("a result without stocks parses", "08 00", Parse::Ok, kSame),
        Build<OneStockSimple>(
            "value_64 alone has the tag 80 04", [](OneStockSimple& m) { m.set_value_64(7); },
            "80 04 07"),
        Build<OneStockSimple>(
            "the detail records sit at fields 50 and 69",
            [](OneStockSimple& m) {
                m.mutable_history_close_price()->set_close_price_8(1);
                m.mutable_margin_trading()->set_flag_1(true);
                m.set_stock_id(1);
            },
            "08 01 92 03 02 08 01 aa 04 02 40 01"),
        Read<OneStockSimple>("a sub-record sent twice is merged", "fa 01 02 08 01 fa 01 02 10 02",
                             Parse::Ok, "fa 01 04 08 01 10 02"),
        Read<WarrantsData>("field 6 is unknown and written after field 20", "30 05 a0 01 01",
                           Parse::Ok, "a0 01 01 30 05"),
        Read<OneStockSimple>(
            "negative int32 and int64 values come back unchanged",
            "98 01 ff ff ff ff ff ff ff ff ff 01 a8 03 fe ff ff ff ff ff ff ff ff 01", Parse::Ok,
            kSame,
            [](const OneStockSimple& m) {
                EXPECT_EQ(m.value_19(), -1);
                EXPECT_EQ(m.value_53(), -2);
            }),
    });
}

TEST(DetailWire, SchemasAndTypeNames) {
    ExpectTypeNames(
        VLCmd6202::AdrCdrInfo::descriptor()->file(),
        {"VLCmd6202.AdrCdrInfo", "VLCmd6202.HistoryClosePrice", "VLCmd6202.OptionSummary",
         "VLCmd6202.OptionSimple", "VLCmd6202.MarginTrading", "VLCmd6202.OrderBookDetail",
         "VLCmd6202.OneLevelOrderBookDetail", "VLCmd6202.CAS_Reference_Price",
         "VLCmd6202.VCM_Trigger", "VLCmd6202.IndexSummary"});
    ExpectTypeNames(VLCmd6526::StockQuoteItem::descriptor()->file(),
                    {"VLCmd6526.StockQuoteList_Req", "VLCmd6526.StockQuoteList_Rsp",
                     "VLCmd6526.StockQuoteItem"});
    ExpectTypeNames(VLCmd6821::OneStockSimple::descriptor()->file(),
                    {"VLCmd6821.StockDetailData_Req", "VLCmd6821.StockDetailData_Res",
                     "VLCmd6821.OneStockSimple", "VLCmd6821.EquitiesData", "VLCmd6821.WarrantsData",
                     "VLCmd6821.IndexData", "VLCmd6821.PlateData", "VLCmd6821.TrustData"});
    ExpectLayouts({
        {"VLCmd6202.AdrCdrInfo", "1 uint32; 2 uint64; 3 uint32; 4 uint64"},
        {"VLCmd6202.HistoryClosePrice", "1-8 uint64"},
        {"VLCmd6202.OptionSummary", "1-2 uint64; 3 uint32"},
        {"VLCmd6202.OptionSimple",
         "1-7 uint64; 8-9 uint32; 10-14 uint64; 15-20 int64; 21-22 uint32; 23 int64"},
        {"VLCmd6202.MarginTrading", "1 bool; 2 uint32; 3 bool; 4-8 uint32"},
        {"VLCmd6202.OrderBookDetail", "1-2 VLCmd6202.OneLevelOrderBookDetail"},
        {"VLCmd6202.OneLevelOrderBookDetail", "1 uint32; 2 rep uint32"},
        {"VLCmd6202.CAS_Reference_Price", "1-4 uint32; 5-6 string"},
        {"VLCmd6202.VCM_Trigger", "1-6 uint32"},
        {"VLCmd6202.IndexSummary", "1-6 uint32; 7 uint64"},
        {"VLCmd6526.StockQuoteList_Req", "1 req uint64; 2 req uint32; 3 rep uint64; 4-5 uint32"},
        {"VLCmd6526.StockQuoteList_Rsp", "1 req int32; 2 rep VLCmd6526.StockQuoteItem"},
        {"VLCmd6526.StockQuoteItem",
         "1 uint64; 2-4 uint32; 5 VLCmd6202.VCM_Trigger; 6 VLCmd6202.CAS_Reference_Price; 7 int32; "
         "8-16 uint32"},
        {"VLCmd6821.StockDetailData_Req", "1 rep uint64"},
        {"VLCmd6821.StockDetailData_Res", "1 req int32; 2 rep VLCmd6821.OneStockSimple"},
        {"VLCmd6821.OneStockSimple",
         "1 uint64; 2-16 uint32; 17-18 uint64; 19 int32; 20-21 uint64; 22-24 uint32; 25 int32; "
         "26-27 uint32; 28 int32; 29 uint32; 30 int32; 31 VLCmd6821.EquitiesData; "
         "32 VLCmd6821.WarrantsData; 33 VLCmd6821.IndexData; 34-37 uint32; 38 int32; 39-41 uint32; "
         "42 VLCmd6202.VCM_Trigger; 43 VLCmd6202.CAS_Reference_Price; 44 VLCmd6821.PlateData; "
         "45 VLCmd6821.TrustData; 50 VLCmd6202.MarginTrading; 51 uint32; 52 int32; 53 int64; "
         "54 uint32; 55 int32; 56 int64; 57-58 uint32; 59-66 uint64; 67-68 uint32; "
         "69 VLCmd6202.HistoryClosePrice; 70-73 uint32"},
        {"VLCmd6821.EquitiesData",
         "1 uint64; 2-3 int64; 4 int32; 5 uint64; 6-9 int32; 10-12 uint64; 13-18 int32"},
        {"VLCmd6821.WarrantsData",
         "1-5 uint32; 7-8 uint32; 9-11 string; 12 uint32; 13-14 uint64; 15-18 uint32; 19 int32; 20 "
         "uint32"},
        {"VLCmd6821.IndexData", "1-4 uint32"},
        {"VLCmd6821.PlateData", "1-4 uint64; 5-6 int64; 7-8 int32; 9-12 uint32; 13 uint64"},
        {"VLCmd6821.TrustData", "1 uint64"},
    });
}

}  // namespace
