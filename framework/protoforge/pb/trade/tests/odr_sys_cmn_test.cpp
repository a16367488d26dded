#include <google/protobuf/descriptor.h>

#include "golden.h"
#include "odr_sys_cmn.pb.h"

namespace tradepb_test {
namespace {

using namespace odr_sys_cmn;

TEST(OdrSysCmnWire, GoldenBytes) {
    const Golden rows[] = {
        {"empty push body: nothing present, lists empty", &NotifyMsg::default_instance(),
         Build<NotifyMsg>([](NotifyMsg&) {}), "", true, Check<NotifyMsg>([](const NotifyMsg& m) {
             EXPECT_FALSE(m.has_msg_header());
             EXPECT_FALSE(m.has_notice_type());
             EXPECT_EQ(m.notice_type(), 0u);
             EXPECT_EQ(m.order_ids_size() + m.fill_ids_size() + m.req_ids_size() + m.orders_size() +
                           m.order_fills_size() + m.req_results_size(),
                       0);
         })},
        {"push header and an unexpected notice type kept as it came",
         &NotifyMsg::default_instance(), Build<NotifyMsg>([](NotifyMsg& m) {
             m.mutable_msg_header()->set_account_id(5);
             m.mutable_msg_header()->set_security_type(2);
             m.set_notice_type(7);
             m.add_order_ids("o1");
             m.add_req_ids("r");
         }),
         "0A 04 10 05 20 02 10 07 22 02 6F 31 32 01 72", true,
         Check<NotifyMsg>([](const NotifyMsg& m) {
             EXPECT_EQ(m.msg_header().account_id(), 5u);
             EXPECT_EQ(m.notice_type(), 7u);
             ASSERT_EQ(m.order_ids_size(), 1);
             EXPECT_EQ(m.order_ids(0), "o1");
             EXPECT_EQ(m.req_ids(0), "r");
         })},
        {"field 100 behind the two-byte tag A2 06", &NotifyMsg::default_instance(),
         Build<NotifyMsg>([](NotifyMsg& m) { m.add_orders()->set_order_id("x"); }),
         "A2 06 03 2A 01 78", true, Check<NotifyMsg>([](const NotifyMsg& m) {
             ASSERT_EQ(m.orders_size(), 1);
             EXPECT_EQ(m.orders(0).order_id(), "x");
             EXPECT_EQ(m.orders(0).list_kind(), 3u);
         })},
        {"unknown field 7 read first is written after field 102", &NotifyMsg::default_instance(),
         nullptr, "38 05 10 04 B2 06 02 0A 00 AA 06 00", true,
         Check<NotifyMsg>([](const NotifyMsg& m) {
             EXPECT_EQ(m.notice_type(), 4u);
             EXPECT_EQ(m.order_fills_size(), 1);
             EXPECT_EQ(m.req_results_size(), 1);
             EXPECT_EQ(UnknownCount(m), 1);
         }),
         "10 04 AA 06 00 B2 06 02 0A 00 38 05"},
        {"notice type sent length-delimited stays unknown", &NotifyMsg::default_instance(), nullptr,
         "12 01 41", true, Check<NotifyMsg>([](const NotifyMsg& m) {
             EXPECT_FALSE(m.has_notice_type());
             EXPECT_EQ(UnknownCount(m), 1);
         })},
        {"result -1 takes a tag byte and ten bytes", &RequsetResult::default_instance(),
         Build<RequsetResult>([](RequsetResult& m) { m.set_req_result(-1); }),
         "10 FF FF FF FF FF FF FF FF FF 01", true, Check<RequsetResult>([](const RequsetResult& m) {
             EXPECT_EQ(m.req_result(), -1);
             EXPECT_FALSE(m.has_action());
             EXPECT_EQ(m.action().action_type(), 0u);
         })},
        {"header: cipher bytes that are not text, no security type", &MsgHeader::default_instance(),
         Build<MsgHeader>([](MsgHeader& m) {
             m.set_req_id("r1");
             m.set_account_id(300);
             m.set_cipher(std::string("\xFF\x00\x80", 3));
         }),
         "0A 02 72 31 10 AC 02 1A 03 FF 00 80", true, Check<MsgHeader>([](const MsgHeader& m) {
             EXPECT_EQ(m.cipher(), std::string("\xFF\x00\x80", 3));
             EXPECT_FALSE(m.has_security_type());
             EXPECT_EQ(m.security_type(), 0u);
         })},
        {"price-too-far action without its part", &CltAction::default_instance(), nullptr, "08 02",
         true, Check<CltAction>([](const CltAction& m) {
             EXPECT_EQ(m.action_type(), 2u);
             EXPECT_FALSE(m.has_hk_price_too_far());
             EXPECT_TRUE(m.hk_price_too_far().order_id().empty());
         })},
        {"action kinds the client refuses still parse", &CltAction::default_instance(), nullptr,
         "08 05", true,
         Check<CltAction>([](const CltAction& m) { EXPECT_EQ(m.action_type(), 5u); })},
        {"open-url part with its link id and a trigger-confirmation part",
         &CltAction::default_instance(), Build<CltAction>([](CltAction& m) {
             m.set_action_type(1);
             m.mutable_open_url()->set_target_link_url_id(9);
             m.mutable_open_url()->set_cancel_button_title("N");
             m.mutable_notice()->set_msg("m");
             m.mutable_trigger_confirm()->set_cancel_button_title("c");
         }),
         "08 01 12 05 20 09 2A 01 4E 22 03 0A 01 6D 2A 03 2A 01 63", true, nullptr},
        {"statistics value as a double: tag 09 and eight bytes",
         &TradeStatisticInfo::default_instance(),
         Build<TradeStatisticInfo>([](TradeStatisticInfo& m) {
             m.set_value_1(1.5);
             m.set_order_fill_cnt("3");
         }),
         "09 00 00 00 00 00 00 F8 3F 22 01 33", true,
         Check<TradeStatisticInfo>([](const TradeStatisticInfo& m) {
             EXPECT_EQ(m.value_1(), 1.5);
             EXPECT_EQ(m.order_fill_cnt(), "3");
         })},
        {"statistics value sent as a varint stays unknown", &TradeStatisticInfo::default_instance(),
         nullptr, "08 01", true, Check<TradeStatisticInfo>([](const TradeStatisticInfo& m) {
             EXPECT_FALSE(m.has_value_1());
             EXPECT_EQ(UnknownCount(m), 1);
         })},
        {"order without list kind reads 3 and clears back to 3", &Order::default_instance(),
         nullptr, "F8 01 01", true, Check<Order>([](const Order& m) {
             EXPECT_EQ(m.list_kind(), 1u);
             Order cleared(m);
             cleared.Clear();
             EXPECT_FALSE(cleared.has_list_kind());
             EXPECT_EQ(cleared.list_kind(), 3u);
             EXPECT_FALSE(cleared.has_trigger_info());
             EXPECT_EQ(cleared.trigger_info().trigger_type(), 0u);
         })},
        {"signed field 28 at -1 is ten bytes, unsigned 32-bit never more than five",
         &Order::default_instance(), Build<Order>([](Order& m) {
             m.set_order_type(4294967295u);
             m.set_num_28(-1);
         }),
         "30 FF FF FF FF 0F E0 01 FF FF FF FF FF FF FF FF FF 01", true,
         Check<Order>([](const Order& m) {
             EXPECT_EQ(m.order_type(), 4294967295u);
             EXPECT_EQ(m.num_28(), -1);
         })},
        {"order: two-byte tags, nested trigger part, unknown field 32 last",
         &Order::default_instance(), nullptr,
         "80 02 05 9A 02 0A 08 01 12 06 08 02 12 02 31 30 2A 01 78 A8 01 0B", true,
         Check<Order>([](const Order& m) {
             EXPECT_EQ(m.order_id(), "x");
             EXPECT_EQ(m.version(), 11u);
             EXPECT_EQ(m.trigger_info().trigger_type(), 1u);
             EXPECT_EQ(m.trigger_info().arrival_price_info().compare_type(), 2u);
             EXPECT_EQ(m.trigger_info().arrival_price_info().trigger_price(), "10");
             EXPECT_EQ(UnknownCount(m), 1);
         }),
         "2A 01 78 A8 01 0B 9A 02 0A 08 01 12 06 08 02 12 02 31 30 80 02 05"},
        {"reduced order has no field 4: the name stays unknown", &SimpleOrder::default_instance(),
         nullptr, "22 01 41", true,
         Check<SimpleOrder>([](const SimpleOrder& m) { EXPECT_EQ(UnknownCount(m), 1); })},
        {"reduced fill has no field 4 either", &SimpleOrderFill::default_instance(), nullptr,
         "22 01 41 48 07", true, Check<SimpleOrderFill>([](const SimpleOrderFill& m) {
             EXPECT_EQ(m.create_time(), 7u);
             EXPECT_EQ(UnknownCount(m), 1);
         }),
         "48 07 22 01 41"},
        {"fill: flags and second prices behind two-byte tags", &OrderFill::default_instance(),
         Build<OrderFill>([](OrderFill& m) {
             m.set_id("d");
             m.set_flag_21(true);
             m.set_original_tatal_fill_price("9");
         }),
         "32 01 64 A8 01 01 CA 01 01 39", true, nullptr},
        {"trailing stop: fields 1 and 5, no 3 or 4", &TriggerInfo::default_instance(),
         Build<TriggerInfo>([](TriggerInfo& m) {
             m.set_trigger_type(2);
             m.mutable_trailing_stop_info()->set_price_offset("1");
             m.mutable_trailing_stop_info()->set_order_price_offset("2");
             m.set_time_12(1);
         }),
         "08 02 1A 06 0A 01 31 2A 01 32 60 01", true, nullptr},
        {"cash record without its dynamic part", &CashInfo::default_instance(), nullptr,
         "08 01 12 00", true, Check<CashInfo>([](const CashInfo& m) {
             EXPECT_TRUE(m.has_static_info());
             EXPECT_FALSE(m.has_dynamic_info());
             EXPECT_TRUE(m.dynamic_info().total_asset().empty());
         })},
        {"field 18 packed reads as three values and is written unpacked",
         &CashDynamicInfo::default_instance(), Build<CashDynamicInfo>([](CashDynamicInfo& m) {
             m.add_codes_18(1);
             m.add_codes_18(2);
             m.add_codes_18(3);
         }),
         "92 01 03 01 02 03", true, Check<CashDynamicInfo>([](const CashDynamicInfo& m) {
             ASSERT_EQ(m.codes_18_size(), 3);
             EXPECT_EQ(m.codes_18(2), 3);
         }),
         "90 01 01 90 01 02 90 01 03"},
        {"margin risk and drawable behind two-byte tags", &CashDynamicInfo::default_instance(),
         Build<CashDynamicInfo>([](CashDynamicInfo& m) {
             m.set_state_13(4);
             m.set_drawable("5");
             m.set_margin_risk_status(94);
         }),
         "68 04 82 01 01 35 88 01 5E", true, nullptr},
        {"position: signed type, security type behind C8 01", &PstnInfo::default_instance(),
         Build<PstnInfo>([](PstnInfo& m) {
             m.set_pstn_id("p");
             m.set_position_type(-1);
             m.set_cost_price("n/a");
             m.set_security_type(2);
         }),
         "0A 01 70 10 FF FF FF FF FF FF FF FF FF 01 42 03 6E 2F 61 C8 01 02", true,
         Check<PstnInfo>([](const PstnInfo& m) {
             EXPECT_EQ(m.position_type(), -1);
             EXPECT_EQ(m.cost_price(), "n/a");
         })},
        {"confirmation ids", &PriceConfirm::default_instance(), nullptr,
         "0A 01 41 12 06 50 43 7C 34 32 7C", true, Check<PriceConfirm>([](const PriceConfirm& m) {
             EXPECT_EQ(m.new_order_id(), "A");
             EXPECT_EQ(m.text(), "PC|42|");
         })},
        {"supervision margin figures: double 13, uint32 14, negative int32 15",
         &SupMarginInfo::default_instance(), Build<SupMarginInfo>([](SupMarginInfo& m) {
             m.set_short_power("s");
             m.set_value_13(2.0);
             m.set_num_14(4294967295u);
             m.set_num_15(-2);
         }),
         "62 01 73 69 00 00 00 00 00 00 00 40 70 FF FF FF FF 0F 78 FE FF FF FF FF FF FF FF FF 01",
         true, Check<SupMarginInfo>([](const SupMarginInfo& m) {
             EXPECT_EQ(m.value_13(), 2.0);
             EXPECT_EQ(m.num_15(), -2);
         })},
        {"supervision account identity: every field survives",
         &SupAccountBasicInfo::default_instance(), nullptr,
         "08 01 12 01 61 18 02 20 03 2A 01 62 32 01 63 38 01 40 04 48 05 52 01 64", true,
         Check<SupAccountBasicInfo>([](const SupAccountBasicInfo& m) {
             EXPECT_EQ(m.num_4(), 3u);
             EXPECT_TRUE(m.flag_7());
             EXPECT_EQ(m.trade_account(), "d");
             EXPECT_EQ(UnknownCount(m), 0);
         })},
        {"supervision wrappers embed identity and records",
         &SupAccountDetailInfo::default_instance(),
         Build<SupAccountDetailInfo>([](SupAccountDetailInfo& m) {
             m.mutable_basic_info()->set_num_1(1);
             m.mutable_cash_info()->set_currency(3);
         }),
         "0A 02 08 01 12 02 08 03", true, nullptr},
        {"close advice item", &SupCloseOrder::default_instance(), nullptr,
         "08 01 10 02 1A 01 31 22 01 32 2A 01 41", true,
         Check<SupCloseOrder>([](const SupCloseOrder& m) {
             EXPECT_EQ(m.num_2(), 2u);
             EXPECT_EQ(m.symbol(), "A");
         })},
        {"truncated varint", &NotifyMsg::default_instance(), nullptr, "10 FF", false, nullptr},
        {"length past the end", &NotifyMsg::default_instance(), nullptr, "22 05 41", false,
         nullptr},
        {"header that does not end at its length", &NotifyMsg::default_instance(), nullptr,
         "0A 01 10 05", false, nullptr},
    };
    for (const Golden& g : rows) {
        RunGolden(g);
    }
}

TEST(OdrSysCmnWire, TypeNames) {
    ExpectTypeNames({
        {&MsgHeader::default_instance(), "odr_sys_cmn.MsgHeader"},
        {&NotifyMsg::default_instance(), "odr_sys_cmn.NotifyMsg"},
        {&RequsetResult::default_instance(), "odr_sys_cmn.RequsetResult"},
        {&CltActionHKPriceTooFar::default_instance(), "odr_sys_cmn.CltActionHKPriceTooFar"},
        {&SimpleOrderFill::default_instance(), "odr_sys_cmn.SimpleOrderFill"},
        {&CashDynamicInfo::default_instance(), "odr_sys_cmn.CashDynamicInfo"},
        {&SupAccountMarginInfo::default_instance(), "odr_sys_cmn.SupAccountMarginInfo"},
    });
}

}  // namespace
}  // namespace tradepb_test
