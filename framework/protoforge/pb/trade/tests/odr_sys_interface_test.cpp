#include "golden.h"
#include "odr_sys_interface.pb.h"

namespace tradepb_test {
namespace {

using namespace order_sys_interface;

TEST(OrderSysInterfaceWire, GoldenBytes) {
    const Golden rows[] = {
        {"first page of today's orders: empty header, unpacked kinds",
         &OrderListReq::default_instance(), Build<OrderListReq>([](OrderListReq& m) {
             m.mutable_header();
             m.set_page_flag("");
             m.set_cond_order(0);
             m.add_kind_list(1);
             m.add_kind_list(2);
         }),
         "0A 00 12 00 20 00 28 01 28 02", true, Check<OrderListReq>([](const OrderListReq& m) {
             EXPECT_TRUE(m.has_page_flag());
             EXPECT_FALSE(m.has_spare_u32_3());
         })},
        {"the same request with the kinds packed", &OrderListReq::default_instance(), nullptr,
         "0A 00 12 00 20 00 2A 02 01 02", true, Check<OrderListReq>([](const OrderListReq& m) {
             ASSERT_EQ(m.kind_list_size(), 2);
             EXPECT_EQ(m.kind_list(1), 2u);
         }),
         "0A 00 12 00 20 00 28 01 28 02"},
        {"failed page: result -1, no cursor, no last-page flag", &OrderListRsp::default_instance(),
         nullptr, "10 FF FF FF FF FF FF FF FF FF 01", true,
         Check<OrderListRsp>([](const OrderListRsp& m) {
             EXPECT_EQ(m.result_code(), -1);
             EXPECT_FALSE(m.has_next_page_flag());
             EXPECT_TRUE(m.next_page_flag().empty());
             EXPECT_FALSE(m.has_if_last_page());
             EXPECT_FALSE(m.if_last_page());
         })},
        {"undeclared field 7 written again after field 6", &OrderListRsp::default_instance(),
         nullptr, "38 05 22 00 30 01", true, Check<OrderListRsp>([](const OrderListRsp& m) {
             ASSERT_EQ(m.order_list_size(), 1);
             EXPECT_EQ(m.order_list(0).list_kind(), 3u);
             EXPECT_TRUE(m.if_last_page());
         }),
         "22 00 30 01 38 05"},
        {"a second header merges into the first", &OrderListRsp::default_instance(), nullptr,
         "0A 02 10 05 0A 02 20 02", true, Check<OrderListRsp>([](const OrderListRsp& m) {
             EXPECT_EQ(m.header().account_id(), 5u);
             EXPECT_EQ(m.header().security_type(), 2u);
         }),
         "0A 04 10 05 20 02"},
        {"history days of 2020 at UTC+8", &OrderDayListReq::default_instance(),
         Build<OrderDayListReq>([](OrderDayListReq& m) {
             m.mutable_header();
             m.set_begin_time(1577808000000000u);
             m.set_end_time(1609430399000000u);
             m.add_kind_list(1);
             m.add_kind_list(2);
         }),
         "0A 00 10 80 C0 F4 EA A0 E0 E6 02 18 C0 BB E4 B9 CB F8 ED 02 20 01 20 02", true, nullptr},
        {"order ids keep duplicates and order", &OrderDetailReq::default_instance(),
         Build<OrderDetailReq>([](OrderDetailReq& m) {
             m.add_order_id_list("a");
             m.add_order_id_list("b");
             m.add_order_id_list("a");
         }),
         "12 01 61 12 01 62 12 01 61", true, nullptr},
        {"empty reply: no result, operation tracked by default", &OrderNewRsp::default_instance(),
         nullptr, "", true, Check<OrderNewRsp>([](const OrderNewRsp& m) {
             EXPECT_FALSE(m.has_result_code());
             EXPECT_EQ(m.result_code(), 0);
             EXPECT_FALSE(m.has_has_op_result());
             EXPECT_TRUE(m.has_op_result());
             OrderNewRsp other;
             other.set_has_op_result(false);
             other.Clear();
             EXPECT_FALSE(other.has_has_op_result());
             EXPECT_TRUE(other.has_op_result());
         })},
        {"new-order reply: id in 3, text in 4, tracking off written",
         &OrderNewRsp::default_instance(), Build<OrderNewRsp>([](OrderNewRsp& m) {
             m.set_result_code(0);
             m.set_order_id("o");
             m.set_err_msg("e");
             m.mutable_clt_action()->set_action_type(101);
             m.set_has_op_result(false);
         }),
         "10 00 1A 01 6F 22 01 65 2A 02 08 65 30 00", true, nullptr},
        {"conditional order: local id from 0, no quantity or price, tags 80 01 and FA 01",
         &OrderNewReq::default_instance(), Build<OrderNewReq>([](OrderNewReq& m) {
             m.mutable_header();
             m.set_trade_side(1);
             m.set_code("A");
             m.set_local_id("PC|0|");
             m.set_lot_type(1);
             m.set_trigger_type(1);
             m.set_spare_bool_16(true);
             m.mutable_trigger_info()->set_trigger_type(1);
             m.mutable_trigger_info()->set_order_qty("100");
         }),
         "0A 00 20 01 2A 01 41 4A 05 50 43 7C 30 7C 50 01 70 01 80 01 01 FA 01 07 08 01 52 03 "
         "31 30 30",
         true, Check<OrderNewReq>([](const OrderNewReq& m) {
             EXPECT_FALSE(m.has_qty());
             EXPECT_FALSE(m.has_price());
             EXPECT_EQ(m.trigger_info().order_qty(), "100");
         })},
        {"trailing-stop change: trigger behind A2 01", &OrderReplaceReq::default_instance(),
         Build<OrderReplaceReq>([](OrderReplaceReq& m) {
             m.mutable_header();
             m.set_order_id("x");
             m.set_order_version(3);
             m.set_order_type(2);
             m.mutable_trigger_info()->set_trigger_type(2);
             m.mutable_trigger_info()->mutable_trailing_stop_info()->set_price_offset("0.5");
         }),
         "0A 00 12 01 78 18 03 30 02 A2 01 09 08 02 1A 05 0A 03 30 2E 35", true, nullptr},
        {"cancel all: flag and kinds, no order id", &OrderCancelReq::default_instance(),
         Build<OrderCancelReq>([](OrderCancelReq& m) {
             m.set_is_for_all(true);
             m.add_kind_list(1);
             m.add_kind_list(2);
         }),
         "18 01 20 01 20 02", true,
         Check<OrderCancelReq>([](const OrderCancelReq& m) { EXPECT_FALSE(m.has_order_id()); })},
        {"cancel one: false flag still written", &OrderDisableReq::default_instance(),
         Build<OrderDisableReq>([](OrderDisableReq& m) {
             m.set_order_id("7");
             m.set_is_for_all(false);
         }),
         "12 01 37 18 00", true, Check<OrderDisableReq>([](const OrderDisableReq& m) {
             EXPECT_TRUE(m.has_is_for_all());
             EXPECT_EQ(m.kind_list_size(), 0);
         })},
        {"delete reply: action in 4, tracking in 5", &OrderDeleteRsp::default_instance(), nullptr,
         "10 00 22 02 08 03 28 00", true, Check<OrderDeleteRsp>([](const OrderDeleteRsp& m) {
             EXPECT_EQ(m.clt_action().action_type(), 3u);
             EXPECT_TRUE(m.has_has_op_result());
             EXPECT_FALSE(m.has_op_result());
         })},
        {"change reply has no field 4", &OrderReplaceRsp::default_instance(), nullptr,
         "22 01 41 2A 02 08 04", true, Check<OrderReplaceRsp>([](const OrderReplaceRsp& m) {
             EXPECT_EQ(m.clt_action().action_type(), 4u);
             EXPECT_EQ(UnknownCount(m), 1);
         }),
         "2A 02 08 04 22 01 41"},
        {"confirm reply with price confirmation and an empty trigger confirmation",
         &OrderConfirmRsp::default_instance(), nullptr,
         "10 00 20 01 3A 08 0A 01 41 12 03 50 43 7C 42 00", true,
         Check<OrderConfirmRsp>([](const OrderConfirmRsp& m) {
             EXPECT_EQ(m.confirm_type(), 1u);
             EXPECT_EQ(m.price_confirm().new_order_id(), "A");
             EXPECT_EQ(m.price_confirm().text(), "PC|");
             EXPECT_TRUE(m.has_trigger_confirm());
         })},
        {"operation results in order", &OrderOpResultRsp::default_instance(), nullptr,
         "22 03 0A 01 61 22 05 0A 01 62 10 01", true,
         Check<OrderOpResultRsp>([](const OrderOpResultRsp& m) {
             ASSERT_EQ(m.result_list_size(), 2);
             EXPECT_EQ(m.result_list(0).req_id(), "a");
             EXPECT_EQ(m.result_list(1).req_result(), 1);
         })},
        {"heartbeat: request id only, one tag per account", &HeartBeatReq::default_instance(),
         Build<HeartBeatReq>([](HeartBeatReq& m) {
             m.mutable_header()->set_req_id("h");
             m.add_acc_id_list(300);
             m.add_acc_id_list(1);
         }),
         "0A 03 0A 01 68 10 AC 02 10 01", true, nullptr},
        {"heartbeat interval", &HeartBeatRsp::default_instance(), nullptr, "10 1E", true,
         Check<HeartBeatRsp>([](const HeartBeatRsp& m) { EXPECT_EQ(m.timer_elapse(), 30u); })},
        {"maximum quantity: no price or order id entries, false odd-lot written",
         &MaxBuySellReq::default_instance(), Build<MaxBuySellReq>([](MaxBuySellReq& m) {
             m.mutable_header();
             m.set_order_type(4294967295u);
             m.set_code("A");
             m.set_odd_lot(false);
         }),
         "0A 00 10 FF FF FF FF 0F 1A 01 41 30 00", true, nullptr},
        {"maximum quantity reply keeps an unknown field 14 after 13",
         &MaxBuySellRsp::default_instance(), nullptr, "10 00 72 01 31 6A 01 32", true,
         Check<MaxBuySellRsp>([](const MaxBuySellRsp& m) {
             EXPECT_EQ(m.decimal_value_2(), "2");
             EXPECT_EQ(UnknownCount(m), 1);
         }),
         "10 00 6A 01 32 72 01 31"},
        {"maximum quantity reply without a result", &MaxBuySellRsp::default_instance(), nullptr,
         "22 01 35 52 01 39", true, Check<MaxBuySellRsp>([](const MaxBuySellRsp& m) {
             EXPECT_FALSE(m.has_result_code());
             EXPECT_EQ(m.cash_max_buy_qty(), "5");
             EXPECT_EQ(m.max_sell_qty_board_lot(), "9");
         })},
        {"query values: packed and unpacked mixed, appended in input order",
         &AssetInfoReq::default_instance(), nullptr, "10 01 12 02 02 03 10 04", true,
         Check<AssetInfoReq>([](const AssetInfoReq& m) {
             ASSERT_EQ(m.query_values_size(), 4);
             EXPECT_EQ(m.query_values(2), 3u);
         }),
         "10 01 10 02 10 03 10 04"},
        {"two cash records under one singular field merge, the later winning",
         &CashInfoRsp::default_instance(), nullptr, "22 02 08 01 22 04 08 02 12 00", true,
         Check<CashInfoRsp>([](const CashInfoRsp& m) {
             EXPECT_EQ(m.cash_info().currency(), 2u);
             EXPECT_TRUE(m.cash_info().has_static_info());
         }),
         "22 04 08 02 12 00"},
        {"two cash records in the asset list stay two", &AssetInfoRsp::default_instance(), nullptr,
         "22 02 08 01 22 02 08 02 2A 00", true, Check<AssetInfoRsp>([](const AssetInfoRsp& m) {
             ASSERT_EQ(m.cash_info_list_size(), 2);
             EXPECT_EQ(m.cash_info_list(1).currency(), 2u);
             EXPECT_EQ(m.pstn_info_list_size(), 1);
         })},
        {"position query text", &PstnInfoReq::default_instance(), nullptr, "0A 00 12 01 41", true,
         Check<PstnInfoReq>([](const PstnInfoReq& m) { EXPECT_EQ(m.query_text(), "A"); })},
        {"batch close: three users in list order", &SupBatchCloseReq::default_instance(),
         Build<SupBatchCloseReq>([](SupBatchCloseReq& m) {
             m.add_close_user_list()->set_num_1(1);
             m.add_close_user_list()->set_num_1(2);
             m.add_close_user_list()->set_num_1(3);
         }),
         "12 02 08 01 12 02 08 02 12 02 08 03", true, nullptr},
        {"header-only request with an empty header", &SupCloseAdvcReq::default_instance(),
         Build<SupCloseAdvcReq>([](SupCloseAdvcReq& m) { m.mutable_header(); }), "0A 00", true,
         nullptr},
        {"list request spare field at its maximum", &SupOrderListReq::default_instance(),
         Build<SupOrderListReq>([](SupOrderListReq& m) { m.set_spare_u32_3(4294967295u); }),
         "18 FF FF FF FF 0F", true, nullptr},
        {"false last-page flag is written", &SupOrderFillListRsp::default_instance(),
         Build<SupOrderFillListRsp>([](SupOrderFillListRsp& m) { m.set_if_last_page(false); }),
         "30 00", true, Check<SupOrderFillListRsp>([](const SupOrderFillListRsp& m) {
             SupOrderFillListRsp cleared(m);
             cleared.clear_if_last_page();
             EXPECT_EQ(cleared.SerializePartialAsString(), "");
         })},
        {"list field sent as a varint stays unknown; flag 2 reads true",
         &SupOrderListRsp::default_instance(), nullptr, "20 05 30 02", true,
         Check<SupOrderListRsp>([](const SupOrderListRsp& m) {
             EXPECT_EQ(m.order_list_size(), 0);
             EXPECT_TRUE(m.if_last_page());
             EXPECT_EQ(UnknownCount(m), 1);
         }),
         "30 01 20 05"},
        {"two margin statistics entries merge field by field",
         &SupMarginStatisticInfoRsp::default_instance(), nullptr, "22 02 08 01 22 04 08 02 10 03",
         true, Check<SupMarginStatisticInfoRsp>([](const SupMarginStatisticInfoRsp& m) {
             EXPECT_EQ(m.margin_statistic_info().num_1(), 2u);
             EXPECT_EQ(m.margin_statistic_info().num_2(), 3u);
         }),
         "22 04 08 02 10 03"},
        {"batch close state is signed", &SupBatchCloseStateRsp::default_instance(),
         Build<SupBatchCloseStateRsp>(
             [](SupBatchCloseStateRsp& m) { m.set_batch_close_state(-1); }),
         "20 FF FF FF FF FF FF FF FF FF 01", true, nullptr},
        {"detail reply embeds the account detail", &SupUserDetailInfoRsp::default_instance(),
         nullptr, "22 04 0A 02 08 07", true,
         Check<SupUserDetailInfoRsp>([](const SupUserDetailInfoRsp& m) {
             EXPECT_EQ(m.account_detail_info().basic_info().num_1(), 7u);
         })},
        {"wire type 6", &OrderListRsp::default_instance(), nullptr, "0E", false, nullptr},
        {"stray end-group tag", &OrderListRsp::default_instance(), nullptr, "0C", false, nullptr},
        {"truncated tag", &OrderListRsp::default_instance(), nullptr, "80", false, nullptr},
        {"record that does not parse", &OrderListRsp::default_instance(), nullptr, "22 02 2A 05",
         false, nullptr},
    };
    for (const Golden& g : rows) {
        RunGolden(g);
    }
}

TEST(OrderSysInterfaceWire, MergingASecondPageAppendsAndTakesItsCursor) {
    OrderListRsp first;
    first.add_order_list()->set_order_id("1");
    first.set_next_page_flag("p2");
    first.set_if_last_page(false);
    OrderListRsp second;
    second.add_order_list()->set_order_id("2");
    second.set_next_page_flag("");
    second.set_if_last_page(true);
    first.MergeFrom(second);
    ASSERT_EQ(first.order_list_size(), 2);
    EXPECT_EQ(first.order_list(1).order_id(), "2");
    EXPECT_EQ(first.next_page_flag(), "");
    EXPECT_TRUE(first.if_last_page());
}

TEST(OrderSysInterfaceWire, TypeNames) {
    ExpectTypeNames({
        {&OrderNewReq::default_instance(), "order_sys_interface.OrderNewReq"},
        {&HeartBeatRsp::default_instance(), "order_sys_interface.HeartBeatRsp"},
        {&DadianOrderFillListRsp::default_instance(), "order_sys_interface.DadianOrderFillListRsp"},
        {&MaxBuySellRsp::default_instance(), "order_sys_interface.MaxBuySellRsp"},
        {&SupOpenedUserBasicInfoListRsp::default_instance(),
         "order_sys_interface.SupOpenedUserBasicInfoListRsp"},
    });
}

}  // namespace
}  // namespace tradepb_test
