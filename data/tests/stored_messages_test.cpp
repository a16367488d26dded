// Wire checks of the stored-message schemas; expected bytes are written by
// hand from the protobuf encoding.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "VLCmdDataGraph.pb.h"
#include "VLCmdFinancialPoint6790.pb.h"
#include "VLCmdMarketTurnover.pb.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

TEST(StoredMessages, TypeNamesCarryTheirPackages) {
    EXPECT_EQ(MarketTurnover::MarketTurnoverRealTimeRsp().GetTypeName(),
              "MarketTurnover.MarketTurnoverRealTimeRsp");
    EXPECT_EQ(VLData::VLGraphGetByTimeRsp().GetTypeName(), "VLData.VLGraphGetByTimeRsp");
    EXPECT_EQ(financial_point_svc::PointItem().GetTypeName(), "financial_point_svc.PointItem");
    EXPECT_EQ(MarketTurnover::MarketTurnoverRecord::descriptor()->file()->name(),
              "VLCmdMarketTurnover.proto");
    EXPECT_TRUE(MarketTurnover::RealTimeReqFlag_IsValid(2));
    EXPECT_FALSE(MarketTurnover::RealTimeReqFlag_IsValid(3));
}

TEST(StoredMessages, RealTimeReplyWithoutSubMessagesIsTheTwoFlagsAlone) {
    MarketTurnover::MarketTurnoverRealTimeRsp rsp;
    rsp.set_expect_time(5);
    rsp.set_rsp_flag(3);
    std::string wire;
    ASSERT_TRUE(rsp.SerializePartialToString(&wire));
    EXPECT_EQ(wire, Bytes({0x08, 5, 0x10, 3}));
    MarketTurnover::MarketTurnoverRealTimeRsp back;
    ASSERT_TRUE(back.ParseFromString(wire));
    EXPECT_FALSE(back.has_over_all_rsp());
    EXPECT_FALSE(back.has_top_list_rsp());
    EXPECT_EQ(&back.over_all_rsp(), &MarketTurnover::TurnoverOverAllRsp::default_instance());

    // Dashboard values: one tag per value, order and duplicates kept.
    back.add_dash_board_values(7);
    back.add_dash_board_values(7);
    back.add_dash_board_values(-1);
    ASSERT_TRUE(back.SerializePartialToString(&wire));
    EXPECT_EQ(wire, Bytes({0x08, 5, 0x10, 3, 0x28, 7, 0x28, 7, 0x28, 0xff, 0xff, 0xff, 0xff, 0xff,
                           0xff, 0xff, 0xff, 0xff, 0x01}));
}

TEST(StoredMessages, SecurityRecordWritesFieldTenBeforeEleven) {
    MarketTurnover::TurnoverRecordForSec rec;
    rec.set_underlying_turnover(2);
    rec.set_update_time(1);
    std::string wire;
    ASSERT_TRUE(rec.SerializePartialToString(&wire));
    EXPECT_EQ(wire, Bytes({0x50, 1, 0x58, 2}));
}

TEST(StoredMessages, ShapeTypeOutsideTheListReadsAsAbsent) {
    VLData::VLShapeData shape;
    ASSERT_TRUE(shape.ParseFromString(Bytes({0x08, 11})));
    EXPECT_FALSE(shape.has_shape_type());
    ASSERT_TRUE(shape.ParseFromString(Bytes({0x08, 0xf2, 0x07})));  // 1010
    ASSERT_TRUE(shape.has_shape_type());
    EXPECT_EQ(static_cast<int>(shape.shape_type()), 1010);
    for (int valid : {0, 9, 20, 25, 40, 47, 60, 66, 80, 82, 100, 102, 1000, 1010})
        EXPECT_TRUE(VLData::VLGraphShapeType_IsValid(valid)) << valid;
    for (int invalid : {10, 19, 26, 39, 48, 59, 67, 79, 83, 99, 103, 999, 1001, 1011})
        EXPECT_FALSE(VLData::VLGraphShapeType_IsValid(invalid)) << invalid;
}

TEST(StoredMessages, GraphItemKeepsPointsInOrderAndPricesAsFloats) {
    VLData::VLGraphItem item;
    item.set_item_id(9);
    std::string wire;
    ASSERT_TRUE(item.SerializePartialToString(&wire));
    EXPECT_EQ(wire, Bytes({0x18, 9})) << "no field 6 without a shape";
    EXPECT_EQ(item.shape_data().points_size(), 0);

    auto* shape = item.mutable_shape_data();
    shape->add_points()->set_time(3);
    shape->add_points()->set_time(1);
    shape->mutable_points(0)->set_price(12.345f);
    ASSERT_TRUE(item.SerializePartialToString(&wire));
    VLData::VLGraphItem back;
    ASSERT_TRUE(back.ParseFromString(wire));
    ASSERT_EQ(back.shape_data().points_size(), 2);
    EXPECT_EQ(back.shape_data().points(0).time(), 3u);
    EXPECT_EQ(back.shape_data().points(1).time(), 1u);
    EXPECT_EQ(back.shape_data().points(0).price(), 12.345f);
    EXPECT_NE(static_cast<double>(back.shape_data().points(0).price()), 12.345);
    // A float is four fixed bytes: tag 0x15 then the little-endian value.
    VLData::VLTimePoint point;
    point.set_price(1.0f);
    ASSERT_TRUE(point.SerializePartialToString(&wire));
    EXPECT_EQ(wire, Bytes({0x15, 0x00, 0x00, 0x80, 0x3f}));
}

TEST(StoredMessages, FinancialPointReplyKeepsItemsInOrder) {
    financial_point_svc::FinancialPointRsp rsp;
    rsp.set_result(0);
    std::string wire;
    ASSERT_TRUE(rsp.SerializePartialToString(&wire));
    EXPECT_EQ(wire, Bytes({0x08, 0}));
    financial_point_svc::FinancialPointRsp back;
    ASSERT_TRUE(back.ParseFromString(wire));
    EXPECT_EQ(back.items_size(), 0);

    rsp.add_items()->set_time(20);
    rsp.add_items()->set_time(10);
    ASSERT_TRUE(rsp.SerializePartialToString(&wire));
    EXPECT_EQ(wire, Bytes({0x08, 0, 0x22, 2, 0x08, 20, 0x22, 2, 0x08, 10}));
    ASSERT_TRUE(back.ParseFromString(wire));
    ASSERT_EQ(back.items_size(), 2);
    EXPECT_EQ(back.items(0).time(), 20);
    EXPECT_EQ(back.items(1).time(), 10);
}

}  // namespace
