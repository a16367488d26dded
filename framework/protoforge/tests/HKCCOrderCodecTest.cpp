// HK/US order records between wire and store: the translation tables, local
// ids, the trigger part of a request, received orders and client actions.
#include <Bedrock/OMHash.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <testing/WarnProbe.h>

#include <cstring>
#include <functional>

#include "../src/Trade/HKCC/QVProto_Trd_HKCC_OrderCodec.h"
#include "HKCCTestSupport.h"

namespace {

using hkcctest::kAccHK;

struct TableCase {
    const char* name;
    std::function<std::int32_t(std::int64_t)> fn;
    std::vector<std::pair<std::int64_t, std::int32_t>> known;
    std::vector<std::int64_t> unknown;
    std::int32_t fallback;
};

TEST(HKCCOrderCodec, TranslationTables) {
    const std::vector<TableCase> cases = {
        {"TradeSideToWire", [](std::int64_t v) { return QVProto_HKCC_TradeSideToWire(static_cast<int>(v)); },
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {0, 5, -1}, -1},
        {"TradeSideFromWire", [](std::int64_t v) { return QVProto_HKCC_TradeSideFromWire(static_cast<unsigned>(v)); },
         {{1, 1}, {4, 4}}, {0, 5}, 0},
        {"OrderTypeToWire", [](std::int64_t v) { return QVProto_HKCC_OrderTypeToWire(static_cast<int>(v)); },
         {{1, 1}, {2, 3}, {5, 2}, {6, 4}, {7, 5}, {8, 7}, {11, 6}}, {0, 3, 4, 9, 10, 12}, -1},
        {"OrderTypeFromWire", [](std::int64_t v) { return QVProto_HKCC_OrderTypeFromWire(static_cast<unsigned>(v)); },
         {{1, 1}, {2, 5}, {3, 2}, {4, 6}, {5, 7}, {6, 11}, {7, 8}}, {0, 8}, 0},
        {"LotTypeToWire", [](std::int64_t v) { return QVProto_HKCC_LotTypeToWire(static_cast<int>(v)); },
         {{1, 1}, {2, 2}}, {0, 3}, -1},
        {"LotTypeFromWire", [](std::int64_t v) { return QVProto_HKCC_LotTypeFromWire(static_cast<unsigned>(v)); },
         {{1, 1}, {2, 2}}, {0, 3}, -1},
        {"SecurityTypeToWire", [](std::int64_t v) { return QVProto_HKCC_SecurityTypeToWire(static_cast<int>(v)); },
         {{1, 1}, {2, 2}, {4, 3}}, {0, 3, 5}, -1},
        {"SecurityTypeFromWire", [](std::int64_t v) { return QVProto_HKCC_SecurityTypeFromWire(static_cast<unsigned>(v)); },
         {{1, 1}, {2, 2}, {3, 4}}, {0, 4}, 0},
        {"TriggerTypeToWire", [](std::int64_t v) { return QVProto_HKCC_TriggerTypeToWire(static_cast<int>(v)); },
         {{0, 0}, {1, 1}, {2, 2}}, {3, -1}, -1},
        {"TriggerTypeFromWire", [](std::int64_t v) { return QVProto_HKCC_TriggerTypeFromWire(v); },
         {{0, 0}, {1, 1}, {2, 2}}, {3, -1}, -1},
        {"CompareTypeToWire", [](std::int64_t v) { return QVProto_HKCC_CompareTypeToWire(static_cast<int>(v)); },
         {{1, 1}, {2, 2}}, {0, 3}, -1},
        {"CompareTypeFromWire", [](std::int64_t v) { return QVProto_HKCC_CompareTypeFromWire(static_cast<unsigned>(v)); },
         {{1, 1}, {2, 2}}, {0, 3}, -1},
        {"TriggerStateFromWire", [](std::int64_t v) { return QVProto_HKCC_TriggerStateFromWire(static_cast<unsigned>(v)); },
         {{0, 0}, {1, 1}, {2, 2}, {11, 3}}, {3, 10, 12}, -1},
        {"OrderStatusFromWire", [](std::int64_t v) { return QVProto_HKCC_OrderStatusFromWire(static_cast<unsigned>(v)); },
         {{1, 1}, {2, 10}, {3, 7}, {4, 8}, {5, 6}, {6, 9}, {7, 5}, {101, 15}, {102, 13}, {103, 14}, {104, 12}},
         {0, 8, 100, 105}, -1},
        {"MarketFromWire", [](std::int64_t v) { return QVProto_HKCC_MarketFromWire(static_cast<unsigned>(v)); },
         {{1, 1}, {2, 11}, {3, 12}, {4, 31}}, {0, 5}, 0},
        {"CltActionTypeFromWire", [](std::int64_t v) { return QVProto_HKCC_CltActionTypeFromWire(v); },
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 6}, {101, 101}}, {5, 7, 100, 102}, -1},
        {"ConfirmOrderTypeToWire", [](std::int64_t v) { return QVProto_HKCC_ConfirmOrderTypeToWire(static_cast<int>(v)); },
         {{0, 1}}, {1, 2}, -1},
        {"ConfirmTypeFromWire", [](std::int64_t v) { return QVProto_HKCC_ConfirmTypeFromWire(static_cast<unsigned>(v)); },
         {{1, 0}}, {0, 2}, -1},
        {"BoolFromWire", [](std::int64_t v) { return QVProto_HKCC_BoolFromWire(v); }, {{0, 0}, {1, 1}}, {2}, -1},
    };
    for (const TableCase& c : cases) {
        for (auto [in, out] : c.known) {
            vltest::WarnProbe warn;
            EXPECT_EQ(c.fn(in), out) << c.name << " " << in;
            EXPECT_EQ(warn.Count(), 0) << c.name << " " << in;
        }
        for (std::int64_t in : c.unknown) {
            vltest::WarnProbe warn;
            EXPECT_EQ(c.fn(in), c.fallback) << c.name << " " << in;
            EXPECT_EQ(warn.Count(), 1) << c.name << " " << in;
        }
    }
    // The tables without a log.
    vltest::WarnProbe warn;
    for (auto [in, out] : std::vector<std::pair<unsigned, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}})
        EXPECT_EQ(QVProto_HKCC_ListKindFromWire(in), out) << in;
    for (auto [in, out] : std::vector<std::pair<unsigned, int>>{{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 0}})
        EXPECT_EQ(QVProto_HKCC_CurrencyFromWire(in), out) << in;
    EXPECT_EQ(warn.Count(), 0);
}

TEST(HKCCOrderCodec, LocalIDs) {
    EXPECT_EQ(QVProto_HKCC_LocalIDText(1234567890123ULL), "PC|1234567890123|");
    EXPECT_EQ(QVProto_HKCC_LocalIDText(0), "PC|0|");
    EXPECT_EQ(QVProto_HKCC_LocalIDHash(42), OM::HashStrToUInt64("42"));

    struct Case { const char* text; std::uint64_t id; int warns; };
    const Case cases[] = {
        {"PC|18446744073709551615|", 18446744073709551615ULL, 0},
        {"PC|42|", 42, 0},
        {"PC|42", 42, 0},
        {"XX|42|", 0, 0},       // someone else's id: no local id, no complaint
        {"PC|4x2|", 0, 1},      // not a number
        {"PC||", 0, 1},
        {"PC|18446744073709551616|", 0, 1},  // beyond 64 bits
        {"PC42", 0, 1},         // a single part
        {"", 0, 1},
    };
    for (const Case& c : cases) {
        vltest::WarnProbe warn;
        EXPECT_EQ(QVProto_HKCC_LocalIDFromText(c.text), c.id) << c.text;
        EXPECT_EQ(warn.Count(), c.warns) << c.text;
    }

    Qdt_Trd_Order o;
    o.localId = 77;
    std::strcpy(o.orderIdText, "77");
    EXPECT_TRUE(QVProto_HKCC_IsLocalOrder(o));
    std::strcpy(o.orderIdText, "S77");
    EXPECT_FALSE(QVProto_HKCC_IsLocalOrder(o));
}

TEST(HKCCOrderCodec, TriggerToWire) {
    Qdt_Trd_TriggerInfo plain;
    odr_sys_cmn::TriggerInfo w0;
    ASSERT_TRUE(QVProto_HKCC_TriggerToWire(w0, plain, false));
    EXPECT_TRUE(w0.has_trigger_type());
    EXPECT_EQ(w0.trigger_type(), 0u);
    EXPECT_FALSE(w0.has_order_qty() || w0.has_order_price() || w0.has_expire_time() ||
                 w0.has_arrival_price_info() || w0.has_trailing_stop_info());

    Qdt_Trd_TriggerInfo arrival;
    arrival.condKind = 1;
    arrival.nestedKind = 2;
    arrival.value1 = 1234560;  // 12.3456
    arrival.value4 = -50;      // -0.0005
    arrival.quantity = 300;
    arrival.time2 = 1700000000.25;
    odr_sys_cmn::TriggerInfo w1;
    ASSERT_TRUE(QVProto_HKCC_TriggerToWire(w1, arrival, false));
    EXPECT_EQ(w1.trigger_type(), 1u);
    EXPECT_EQ(w1.arrival_price_info().trigger_price(), "12.34560");
    EXPECT_EQ(w1.arrival_price_info().compare_type(), 2u);
    EXPECT_EQ(w1.order_price(), "-0.00050");
    EXPECT_EQ(w1.order_qty(), "300");
    EXPECT_EQ(w1.expire_time(), 1700000000250000ULL);
    EXPECT_FALSE(w1.has_trailing_stop_info());

    // Omitting the price (an arrival-price order at market) and a comparison
    // the table does not know, which is left out rather than refused.
    arrival.nestedKind = 7;
    odr_sys_cmn::TriggerInfo w1b;
    vltest::WarnProbe warn;
    ASSERT_TRUE(QVProto_HKCC_TriggerToWire(w1b, arrival, true));
    EXPECT_FALSE(w1b.has_order_price());
    EXPECT_FALSE(w1b.arrival_price_info().has_compare_type());
    EXPECT_EQ(warn.Count(), 1);

    Qdt_Trd_TriggerInfo trailing;
    trailing.condKind = 2;
    trailing.value2 = 100000;
    trailing.value3 = 5;
    trailing.value4 = 999;  // a trailing stop has no order price
    trailing.quantity = 10;
    odr_sys_cmn::TriggerInfo w2;
    ASSERT_TRUE(QVProto_HKCC_TriggerToWire(w2, trailing, false));
    EXPECT_EQ(w2.trailing_stop_info().price_offset(), "1.00000");
    EXPECT_EQ(w2.trailing_stop_info().order_price_offset(), "0.00005");
    EXPECT_FALSE(w2.has_order_price());
    EXPECT_EQ(w2.order_qty(), "10");

    Qdt_Trd_TriggerInfo bad;
    bad.condKind = 3;
    odr_sys_cmn::TriggerInfo w3;
    EXPECT_FALSE(QVProto_HKCC_TriggerToWire(w3, bad, false));
}

odr_sys_cmn::Order PlainOrder() {
    odr_sys_cmn::Order o;
    o.set_side(2);
    o.set_market(3);
    o.set_symbol("600519");
    o.set_stock_name("Name");
    o.set_order_id("S100");
    o.set_order_type(3);
    o.set_qty("200.0000049");
    o.set_price("-1.2345699999");
    o.set_create_time(1700000000000001ULL);
    o.set_update_time(1700000005123456ULL);
    o.set_order_status(5);
    o.set_version(4);
    o.set_text("PC|555|");
    o.set_security_type(3);
    o.set_flag_30(7);
    o.set_lot_type(1);
    o.set_currency(2);
    o.set_cum_qty("50");
    o.set_avg_fill_price("1.5");
    return o;
}

class HKCCOrderFromWire : public hkcctest::HKCCTest {};

TEST_F(HKCCOrderFromWire, PlainOrderEveryField) {
    const odr_sys_cmn::Order w = PlainOrder();
    Qdt_Trd_Order o;
    vltest::WarnProbe warn;
    ASSERT_TRUE(QVProto_HKCC_OrderFromWire(w, o, kAccHK, QV_AccMarket_HK, nullptr, true));
    EXPECT_EQ(o.side, 2);
    EXPECT_EQ(o.orderType2, 12);
    EXPECT_EQ(std::u16string(o.code), u"600519");
    EXPECT_EQ(o.secMarket, QVProto_HKCC_CNMktType(u"600519"));
    EXPECT_EQ(std::u16string(o.name), u"Name");
    EXPECT_STREQ(o.orderIdText, "S100");
    EXPECT_EQ(o.nOrderIDHash, OM::HashStrToUInt64("S100"));
    EXPECT_EQ(o.orderType, 2);
    EXPECT_EQ(o.quantity, 200);
    EXPECT_EQ(o.price, -123457);  // rounded away from zero at the 8th decimal
    EXPECT_DOUBLE_EQ(o.createTime, 1700000000.000001);
    EXPECT_DOUBLE_EQ(o.updateTime, 1700000005.123456);
    EXPECT_EQ(o.enStatus, 6);
    EXPECT_EQ(o.version, 4);
    EXPECT_EQ(o.localId, 555u);
    EXPECT_EQ(o.extCode2, 4);
    EXPECT_EQ(o.extFlag, 1);
    EXPECT_EQ(o.extCode3, 1);
    EXPECT_EQ(o.extCode1, 3);
    EXPECT_EQ(o.dealtQuantity, 50);
    EXPECT_DOUBLE_EQ(o.dealtAvgPrice, 1.5);
    EXPECT_EQ(o.listKind, 3);  // field absent: both lists
    EXPECT_EQ(o.accMarket, QV_AccMarket_HK);
    EXPECT_EQ(o.pad569, 1);
    EXPECT_EQ(o.errDescId, 0u);
    // Only the consistency check of a plain order in both lists.
    EXPECT_EQ(warn.Count(), 1);

    const auto events = Events(33601);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].nValue, 20u);
    EXPECT_FALSE(events[0].bAsync);
    EXPECT_EQ(events[0].p[1], static_cast<std::int64_t>(kAccHK));
    EXPECT_EQ(events[0].p[2], 2);
    EXPECT_EQ(events[0].p[4], static_cast<std::int64_t>(o.nOrderIDHash));
    std::uint64_t nMillis = 0;
    ASSERT_EQ(events[0].exData.size(), sizeof nMillis);
    std::memcpy(&nMillis, events[0].exData.data(), sizeof nMillis);
    EXPECT_EQ(nMillis, 1700000005123ULL);
}

TEST_F(HKCCOrderFromWire, MissingFieldsAndErrorText) {
    odr_sys_cmn::Order w;
    w.set_order_status(6);
    w.set_list_kind(1);
    Qdt_Trd_Order o;
    vltest::WarnProbe warn;
    QVProto_HKCC_OrderFromWire(w, o, kAccHK, QV_AccMarket_HK, nullptr, false);
    EXPECT_EQ(o.enStatus, 9);
    EXPECT_EQ(o.extCode3, -1);
    EXPECT_EQ(o.nOrderIDHash, 0u);
    // Every expected field is reported, and the failed order without a reason.
    EXPECT_GE(warn.Count(), 15);
    EXPECT_TRUE(Events(33601).empty());

    odr_sys_cmn::Order refused = PlainOrder();
    refused.set_order_status(6);
    refused.set_last_err_msg("Insufficient funds");
    refused.set_list_kind(9);
    QVProto_HKCC_OrderFromWire(refused, o, kAccHK, QV_AccMarket_HK, nullptr, false);
    EXPECT_EQ(QVProto_GetErrDescStr(static_cast<std::int64_t>(o.errDescId)), u"Insufficient funds");
    EXPECT_EQ(o.listKind, 0);
}

TEST_F(HKCCOrderFromWire, TriggerOrders) {
    odr_sys_cmn::Order w = PlainOrder();
    w.clear_flag_30();
    w.clear_lot_type();
    w.set_list_kind(2);
    odr_sys_cmn::TriggerInfo* t = w.mutable_trigger_info();
    t->set_trigger_type(2);
    t->set_trigger_state(11);
    t->set_expire_time(1800000000500000ULL);
    t->set_time_9(2000000);
    t->set_time_12(3000000);
    t->set_order_qty("12");
    t->set_order_price("3.5");
    t->mutable_trailing_stop_info()->set_price_offset("0.2");
    t->mutable_trailing_stop_info()->set_order_price_offset("0.01");
    t->mutable_trailing_stop_info()->set_price_offset_per("98.76");

    // Untriggered (time 6 is 0): in the conditional list only, no notice.
    t->set_time_6(0);
    Qdt_Trd_Order o;
    const bool bCond = true;
    vltest::WarnProbe warn;
    QVProto_HKCC_OrderFromWire(w, o, kAccHK, QV_AccMarket_HK, &bCond, true);
    EXPECT_EQ(warn.Count(), 0);
    EXPECT_TRUE(Events(33601).empty());
    const Qdt_Trd_TriggerInfo& c = o.condition;
    EXPECT_EQ(c.condKind, 2);
    EXPECT_EQ(c.enTriggerStatus, 3);
    EXPECT_DOUBLE_EQ(c.time2, 1800000000.5);
    EXPECT_DOUBLE_EQ(c.time3, 2.0);
    EXPECT_DOUBLE_EQ(c.time4, 3.0);
    EXPECT_EQ(c.quantity, 12);
    EXPECT_EQ(c.value4, 350000);
    EXPECT_EQ(c.value2, 20000);
    EXPECT_EQ(c.value3, 1000);
    EXPECT_DOUBLE_EQ(QVProto_HKCC_TrailingPrice(c), 98.76);
    EXPECT_EQ(o.extCode3, 0);  // a trigger order need not name a lot type

    // Triggered: announced like a plain order.
    t->set_time_6(1700000001000000ULL);
    QVProto_HKCC_OrderFromWire(w, o, kAccHK, QV_AccMarket_HK, &bCond, true);
    EXPECT_EQ(o.condition.timeMicros, 1700000001000000ULL);
    EXPECT_DOUBLE_EQ(o.condition.timeSeconds, 1700000001.0);
    EXPECT_EQ(Events(33601).size(), 1u);

    // An arrival-price order that lacks its arrival part is reported.
    odr_sys_cmn::Order a = w;
    a.mutable_trigger_info()->set_trigger_type(1);
    vltest::WarnProbe warn2;
    QVProto_HKCC_OrderFromWire(a, o, kAccHK, QV_AccMarket_HK, nullptr, false);
    EXPECT_EQ(o.condition.condKind, 1);
    EXPECT_EQ(warn2.Count(), 1);
}

TEST(HKCCOrderCodec, TriggerRoundTrip) {
    Qdt_Trd_TriggerInfo in;
    in.condKind = 1;
    in.nestedKind = 1;
    in.value1 = 1000001;
    in.value4 = 999999;
    in.quantity = 15;
    in.time2 = 1800000000.0;
    odr_sys_cmn::TriggerInfo w;
    ASSERT_TRUE(QVProto_HKCC_TriggerToWire(w, in, false));
    w.set_trigger_state(1);
    w.set_time_6(0);
    w.set_time_9(0);
    w.set_time_12(0);
    Qdt_Trd_TriggerInfo out;
    ASSERT_TRUE(QVProto_HKCC_TriggerFromWire(w, out));
    EXPECT_EQ(out.condKind, 1);
    EXPECT_EQ(out.nestedKind, 1);
    EXPECT_EQ(out.value1, in.value1);
    EXPECT_EQ(out.value4, in.value4);
    EXPECT_EQ(out.quantity, 15);
    EXPECT_DOUBLE_EQ(out.time2, in.time2);
}

class HKCCCltAction : public hkcctest::HKCCTest {};

TEST_F(HKCCCltAction, RecordLayout) {
    odr_sys_cmn::CltAction w;
    w.set_action_type(3);
    w.mutable_open_url()->set_title("T");
    w.mutable_open_url()->set_target_link_url_id(77);
    w.mutable_hk_price_too_far()->set_order_id(std::string(300, 'x'));
    w.mutable_hk_price_too_far()->set_content("far");
    w.mutable_notice()->set_msg("note");
    QVProto_HKCC_CltActionRecord r;
    ASSERT_TRUE(QVProto_HKCC_CltActionFromWire(w, r, 3));

    unsigned char bytes[sizeof r];
    std::memcpy(bytes, &r, sizeof r);
    auto u64At = [&](std::size_t off) {
        std::uint64_t v = 0;
        std::memcpy(&v, bytes + off, 8);
        return v;
    };
    std::int32_t nType = 0;
    std::memcpy(&nType, bytes, 4);
    EXPECT_EQ(nType, 3);
    EXPECT_EQ(QVProto_GetErrDescStr(static_cast<std::int64_t>(u64At(8))), u"T");
    EXPECT_EQ(u64At(16), 0u);  // no content given
    std::uint32_t nLink = 0;
    std::memcpy(&nLink, bytes + 32, 4);
    EXPECT_EQ(nLink, 77u);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(bytes + 48)), 255u);
    EXPECT_EQ(QVProto_GetErrDescStr(static_cast<std::int64_t>(u64At(312))), u"far");
    EXPECT_EQ(QVProto_GetErrDescStr(static_cast<std::int64_t>(u64At(336))), u"note");
    EXPECT_EQ(bytes[344], 4);
    for (std::size_t off : {4, 5, 6, 7, 36, 37, 38, 39, 345, 346, 347, 348, 349, 350, 351})
        EXPECT_EQ(bytes[off], 0) << off;

    odr_sys_cmn::CltAction none;
    ASSERT_TRUE(QVProto_HKCC_CltActionFromWire(none, r, 9));
    EXPECT_EQ(r.enCltActionType, -1);
    EXPECT_EQ(r.enSecurityType, 0);
}

}  // namespace
