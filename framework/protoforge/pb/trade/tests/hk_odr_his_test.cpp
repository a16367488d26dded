#include "golden.h"
#include "hk_odr_his.pb.h"

namespace tradepb_test {
namespace {

using namespace hk_odr_his;

TEST(HkOdrHisWire, GoldenBytes) {
    const Golden rows[] = {
        {"field 8 at its last value 4", &Order::default_instance(), nullptr, "40 04", true,
         Check<Order>([](const Order& m) {
             EXPECT_TRUE(m.has_value_8());
             EXPECT_EQ(static_cast<int>(m.value_8()), 4);
         })},
        {"field 8 at 5 stays absent and is written back after the known fields",
         &Order::default_instance(), nullptr, "40 05 08 01", true, Check<Order>([](const Order& m) {
             EXPECT_FALSE(m.has_value_8());
             EXPECT_EQ(UnknownCount(m), 1);
         }),
         "08 01 40 05"},
        {"field 16 takes the two-byte tag 80 01", &Order::default_instance(),
         Build<Order>([](Order& m) { m.set_value_16(7); }), "80 01 07", true, nullptr},
        {"signed 64-bit and text fields", &Order::default_instance(), Build<Order>([](Order& m) {
             m.set_symbol("A");
             m.set_value_7(-1);
         }),
         "1A 01 41 38 FF FF FF FF FF FF FF FF FF 01", true, nullptr},
        {"empty reply holds no orders", &QueryHistOdrListRsp::default_instance(), nullptr, "", true,
         Check<QueryHistOdrListRsp>(
             [](const QueryHistOdrListRsp& m) { EXPECT_EQ(m.orders_size(), 0); })},
        {"request field 7 outside 0 to 2 is kept unknown", &QueryHistOdrListReq::default_instance(),
         nullptr, "38 03 28 FF FF FF FF FF FF FF FF FF 01", true,
         Check<QueryHistOdrListReq>([](const QueryHistOdrListReq& m) {
             EXPECT_FALSE(m.has_value_7());
             EXPECT_EQ(m.value_5(), -1);
         }),
         "28 FF FF FF FF FF FF FF FF FF 01 38 03"},
        {"reply with one order", &QueryHistOdrListRsp::default_instance(), nullptr,
         "08 01 2A 02 10 02", true, Check<QueryHistOdrListRsp>([](const QueryHistOdrListRsp& m) {
             ASSERT_EQ(m.orders_size(), 1);
             EXPECT_EQ(static_cast<int>(m.orders(0).value_2()), 2);
         })},
    };
    for (const Golden& g : rows) {
        RunGolden(g);
    }
}

TEST(HkOdrHisWire, TypeNames) {
    ExpectTypeNames({
        {&Order::default_instance(), "hk_odr_his.Order"},
        {&QueryHistOdrListReq::default_instance(), "hk_odr_his.QueryHistOdrListReq"},
        {&QueryHistOdrListRsp::default_instance(), "hk_odr_his.QueryHistOdrListRsp"},
    });
}

}  // namespace
}  // namespace tradepb_test
