// K-line and time-share requests, replies and the pushed K-line bodies.
#include <gtest/gtest.h>

#include "VLBitQta.pb.h"
#include "VLCmdKline.pb.h"
#include "WireTable.h"

namespace {

using namespace wiretest;

TEST(KlineWire, GoldenBytes) {
    using namespace VLCmdKline;
    RunTable({
        Build<KlineRsp>(
            "a result of -1 alone is the tag and ten bytes", [](KlineRsp& m) { m.set_result(-1); },
            "08 ff ff ff ff ff ff ff ff ff 01", Parse::Ok,
            [](const KlineRsp& m) {
                EXPECT_FALSE(m.has_stock_id());
                EXPECT_FALSE(m.has_has_next_page());
            }),
        Build<KlineRsp>(
            "fields set backwards are written in number order, present zeros included",
            [](KlineRsp& m) {
                m.set_has_more_data(false);
                m.set_next_time(300);
                m.set_has_next_page(true);
                m.add_items()->set_time(1);
                m.set_range_type(3);
                m.set_is_snapshot(0);
                m.set_ex_right_type(1);
                m.set_kline_type(2);
                m.set_stock_id(5);
                m.set_result(0);
            },
            "08 00 10 05 18 02 20 01 28 00 30 03 3a 02 08 01 40 01 48 ac 02 50 00"),
        Build<KlineItem>(
            "negative prices and time zones are ten-byte varints",
            [](KlineItem& m) {
                m.set_time_zone(-5);
                m.set_close_price(-1);
            },
            "10 fb ff ff ff ff ff ff ff ff 01 18 ff ff ff ff ff ff ff ff ff 01"),
        Read<KlineItem>("a candle without a close keeps only its time and time zone",
                        "08 e8 07 10 08", Parse::Ok, kSame,
                        [](const KlineItem& m) {
                            EXPECT_EQ(m.time(), 1000u);
                            EXPECT_EQ(m.time_zone(), 8);
                            EXPECT_FALSE(m.has_close_price());
                        }),
        Read<KlineRsp>("an unknown field 11 is written after fields 1 to 10", "58 07 10 05 08 00",
                       Parse::Ok, "08 00 10 05 58 07"),
        Read<KlineRsp>("field 7 as a varint is no item but unknown data", "38 05", Parse::Ok, kSame,
                       [](const KlineRsp& m) { EXPECT_EQ(m.items_size(), 0); }),
        Build<KlineRsp>(
            "merging overwrites scalars and appends items",
            [](KlineRsp& m) {
                ASSERT_TRUE(m.ParseFromString(Bytes("08 01 3a 02 08 01")));
                KlineRsp src;
                ASSERT_TRUE(src.ParseFromString(Bytes("08 02 3a 02 08 02 40 01")));
                m.MergeFrom(src);
            },
            "08 02 3a 02 08 01 3a 02 08 02 40 01"),
        Build<TimeShareRsp>(
            "days nest sections that nest points, each length-delimited",
            [](TimeShareRsp& m) {
                m.set_result(0);
                m.set_stock_id(9);
                TimeShareDay* day = m.add_days();
                day->set_day_time(1);
                TimeShareSection* s = day->add_sections();
                s->set_time_zone(8);
                s->set_section_type(2);
                TimeSharePoint* p = s->add_points();
                p->set_time(60);
                p->set_price(100);
            },
            "08 00 10 09 1a 0e 08 01 12 0a 08 02 1a 04 08 3c 10 64 20 08"),
        Build<TimeShareReq>(
            "a negative day offset is sign-extended",
            [](TimeShareReq& m) {
                m.set_stock_id(1000);
                m.set_begin_day_offset(-4);
                m.set_end_day_offset(0);
                m.set_trade_section(1);
            },
            "08 e8 07 18 fc ff ff ff ff ff ff ff ff 01 20 00 28 01"),
        Read<KlineReq>("an empty body is an empty request", "", Parse::Ok, "",
                       [](const KlineReq& m) { EXPECT_FALSE(m.has_stock_id()); }),
        Read<TimeShareRsp>("a length past the end fails", "1a 05 08 01", Parse::Malformed, ""),
        Read<KlineReq>("an eleven-byte varint fails", "08 ff ff ff ff ff ff ff ff ff ff 01",
                       Parse::Malformed, ""),
    });
}

TEST(KlineWire, PushedBodiesGoldenBytes) {
    using namespace VLBitQta;
    RunTable({
        Build<KlinePoint>(
            "a point without its candle writes no tag 26",
            [](KlinePoint& m) {
                m.set_kline_type(2);
                m.set_exright_type(1);
            },
            "08 02 10 01", Parse::Ok,
            [](const KlinePoint& m) {
                EXPECT_FALSE(m.has_kline_item());
                EXPECT_FALSE(m.kline_item().has_time());
                EXPECT_EQ(&m.kline_item(), &VLCmdKline::KlineItem::default_instance());
            }),
        Build<Kline>(
            "three points are three field-1 entries in list order",
            [](Kline& m) {
                for (unsigned i = 1; i <= 3; ++i) {
                    KlinePoint* p = m.add_points();
                    p->set_kline_type(i);
                    p->set_exright_type(i - 1);
                }
            },
            "0a 04 08 01 10 00 0a 04 08 02 10 01 0a 04 08 03 10 02"),
        Read<Kline>("points parse back in wire order", "0a 02 08 03 0a 02 08 01 0a 02 08 02",
                    Parse::Ok, kSame,
                    [](const Kline& m) {
                        ASSERT_EQ(m.points_size(), 3);
                        EXPECT_EQ(m.points(0).kline_type(), 3u);
                        EXPECT_EQ(m.points(1).kline_type(), 1u);
                        EXPECT_EQ(m.points(2).kline_type(), 2u);
                    }),
        Read<TimeSharingPlans>(
            "a body of zero bytes has no point", "", Parse::Ok, "",
            [](const TimeSharingPlans& m) { EXPECT_FALSE(m.has_time_share_point()); }),
        Read<TimeSharingPlans>("a point with a negative price",
                               "0a 0d 08 3c 10 ff ff ff ff ff ff ff ff ff 01", Parse::Ok, kSame,
                               [](const TimeSharingPlans& m) {
                                   EXPECT_EQ(m.time_share_point().time(), 60u);
                                   EXPECT_EQ(m.time_share_point().price(), -1);
                               }),
        Read<KlinePoint>("an unknown field 5 is written after fields 1 to 3",
                         "28 09 08 02 1a 02 08 01 10 01", Parse::Ok,
                         "08 02 10 01 1a 02 08 01 28 09"),
        Build<KlinePoint>(
            "merging field 2 into fields 1 and 3 keeps them",
            [](KlinePoint& m) {
                ASSERT_TRUE(m.ParseFromString(Bytes("08 02 1a 02 08 07")));
                KlinePoint src;
                src.set_exright_type(1);
                m.MergeFrom(src);
            },
            "08 02 10 01 1a 02 08 07"),
        Build<Kline>(
            "merging appends the source's points",
            [](Kline& m) {
                ASSERT_TRUE(m.ParseFromString(Bytes("0a 02 08 01")));
                Kline src;
                ASSERT_TRUE(src.ParseFromString(Bytes("0a 02 08 02")));
                m.MergeFrom(src);
            },
            "0a 02 08 01 0a 02 08 02"),
    });
}

TEST(KlineWire, SchemasAndTypeNames) {
    ExpectTypeNames(
        VLCmdKline::KlineReq::descriptor()->file(),
        {"VLCmdKline.KlineReq", "VLCmdKline.KlineRsp", "VLCmdKline.KlineItem",
         "VLCmdKline.TimeShareReq", "VLCmdKline.TimeShareRsp", "VLCmdKline.TimeShareDay",
         "VLCmdKline.TimeShareSection", "VLCmdKline.TimeSharePoint"});
    ExpectTypeNames(VLBitQta::Kline::descriptor()->file(),
                    {"VLBitQta.Kline", "VLBitQta.KlinePoint", "VLBitQta.TimeSharingPlans"});
    ExpectLayouts({
        {"VLCmdKline.KlineReq", "1 uint64; 2-5 uint32; 6-7 uint64; 8 uint32; 9 int32"},
        {"VLCmdKline.KlineRsp",
         "1 int32; 2 uint64; 3-6 uint32; 7 rep VLCmdKline.KlineItem; 8 bool; 9 uint64; 10 bool"},
        {"VLCmdKline.KlineItem",
         "1 uint64; 2 int32; 3-6 int64; 7-8 uint64; 9-10 uint32; 11 int64; 12-13 uint64; 14 int64"},
        {"VLCmdKline.TimeShareReq", "1-2 uint64; 3-4 int32; 5 uint32"},
        {"VLCmdKline.TimeShareRsp", "1 int32; 2 uint64; 3 rep VLCmdKline.TimeShareDay"},
        {"VLCmdKline.TimeShareDay", "1 uint64; 2 rep VLCmdKline.TimeShareSection"},
        {"VLCmdKline.TimeShareSection",
         "1 uint32; 2 int64; 3 rep VLCmdKline.TimeSharePoint; 4 int32"},
        {"VLCmdKline.TimeSharePoint", "1 uint64; 2 int64; 3-4 uint64; 5-8 int64"},
        {"VLBitQta.Kline", "1 rep VLBitQta.KlinePoint"},
        {"VLBitQta.KlinePoint", "1-2 uint32; 3 VLCmdKline.KlineItem"},
        {"VLBitQta.TimeSharingPlans", "1 VLCmdKline.TimeSharePoint"},
    });
}

}  // namespace
