// The partner broker's member codes: markets, trade ids, the status table,
// numeric and price texts, dates, ids and the bank tables.
#include <Bedrock/OMHash.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>

#include <cstring>

#include "Trade/CN/QVProto_Trd_CN_Codes_PingAn.h"

namespace {

QVJsonReader Item(const std::string& json) {
    QVJsonReader r;
    EXPECT_TRUE(r.Parse(json.data(), static_cast<int>(json.size()))) << json;
    return r;
}

TEST(CNTradePartnerCodes, MarketsBothWays) {
    const struct {
        const char* code;
        int market;
    } replies[] = {{"00", 1}, {"10", 2}, {"01", 3}, {"11", 4}, {"02", 10}, {"13", 21}, {"12", 0}, {"", 0}};
    for (const auto& c : replies) EXPECT_EQ(CNTrd_PingAn_MarketFromSvr(c.code), c.market) << c.code;
    const struct {
        int market;
        const char* code;
    } requests[] = {{1, "00"}, {2, "10"}, {3, "01"}, {4, "11"}, {21, ""}, {10, ""}};
    for (const auto& c : requests) {
        vltest::WarnProbe warn;
        EXPECT_EQ(CNTrd_PingAn_MarketToSvr(c.market), c.code) << c.market;
        EXPECT_EQ(warn.Count(), c.code[0] ? 0 : 1);
    }
}

TEST(CNTradePartnerCodes, TradeIDsAndThePlainOrderFlag) {
    const struct {
        const char* trdId;
        const char* orderType;  // null: member absent
        int side;
        const char* text;
        bool plain;
    } cases[] = {
        {"0B", "00", 1, "", true},
        {"0S", nullptr, 2, "", true},
        {"0S", "", 2, "", true},
        {"0B", "01", 1, "", false},
        {"7B", "00", 0, "\xE6\x96\xB0\xE8\x82\xA1\xE7\x94\xB3\xE8\xB4\xAD", false},
        {"7D", nullptr, 0, "\xE6\x96\xB0\xE8\x82\xA1\xE9\x85\x8D\xE5\x94\xAE", false},
        {"ZZ", nullptr, 0, "\xE5\x85\xB6\xE4\xBB\x96", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trdId);
        const CNTrd_PingAn_TradeID id = CNTrd_PingAn_TradeIDFromSvr(c.trdId);
        EXPECT_EQ(id.nSide, c.side);
        EXPECT_EQ(id.strTypeText, c.text);
        QVJsonReader item = Item(c.orderType ? std::string(R"({"ORDER_TYPE":")") + c.orderType + "\"}" : "{}");
        EXPECT_EQ(CNTrd_PingAn_ReadPlainOrderFlag(item, !id.strTypeText.empty()), c.plain);
    }
    vltest::WarnProbe warn;
    EXPECT_EQ(CNTrd_PingAn_SideToSvr(1), "0B");
    EXPECT_EQ(CNTrd_PingAn_SideToSvr(2), "0S");
    EXPECT_EQ(CNTrd_PingAn_SideToSvr(3), "");
    EXPECT_EQ(warn.Count(), 1);
}

TEST(CNTradePartnerCodes, OrderStatusTable) {
    const struct {
        const char *valid, *dcl, *withdrawn, *can;
        std::int64_t matched, qty;
        int status;
    } cases[] = {
        {"0", "1", "1", "1", 0, 100, 9},   {"1", "0", "x", "x", 5, 100, 0},
        {"1", "1", "0", "0", 0, 100, 2},   {"1", "1", "0", "0", 100, 100, 8},
        {"1", "1", "0", "1", 40, 100, 7},  {"1", "1", "1", "1", 0, 100, 3},
        {"1", "1", "1", "0", 0, 100, 6},   {"1", "1", "1", "0", 100, 100, 8},
        {"1", "1", "1", "1", 40, 100, 4},  {"1", "1", "1", "0", 40, 100, 5},
        {"1", "1", "0", "0", 0, 0, 2},     {"1", "1", "1", "1", 0, 0, 3},
        {"1", "1", "1", "0", 0, 0, 6},     {"1", "2", "0", "0", 0, 100, -1},
        {"1", "1", "2", "0", 0, 100, -1},
    };
    for (const auto& c : cases) {
        vltest::WarnProbe warn;
        EXPECT_EQ(CNTrd_PingAn_OrderStatus(c.valid, c.dcl, c.withdrawn, c.can, c.matched, c.qty), c.status)
            << c.valid << c.dcl << c.withdrawn << c.can << " " << c.matched << "/" << c.qty;
        EXPECT_EQ(warn.Count(), c.status == -1 ? 1 : 0);
    }
    QVJsonReader item = Item(R"({"VALID_FLAG":"1","DCL_FLAG":"1","IS_WITHDRAWN":"0","CAN_WITHDRAW":"1","MATCHED_QTY":"100","QTY":"100"})");
    EXPECT_EQ(CNTrd_PingAn_ReadOrderStatus(item), 8);
    QVJsonReader missing = Item(R"({"VALID_FLAG":"1","DCL_FLAG":"1","IS_WITHDRAWN":"0","MATCHED_QTY":"1","QTY":"100"})");
    EXPECT_EQ(CNTrd_PingAn_ReadOrderStatus(missing), -1);
    EXPECT_FALSE(missing.IsValid());
}

TEST(CNTradePartnerCodes, NumericAndPriceTexts) {
    const struct {
        const char* json;
        std::int64_t qty;
        std::int64_t price;
        bool valid;
    } cases[] = {
        {R"({"QTY":"300","PRICE":"12.345"})", 300, 12345, true},
        {R"({"QTY":"-5","PRICE":"0.001"})", -5, 1, true},
        {R"({"QTY":"9000000000","PRICE":"10"})", 9000000000, 10000, true},
        {R"({"QTY":"","PRICE":"1"})", 0, 1000, false},
        {R"({"QTY":"1.5","PRICE":"1"})", 0, 1000, false},
        {R"({"QTY":300,"PRICE":"1"})", 0, 1000, false},
        {R"({"QTY":"1","PRICE":"abc"})", 1, 0, false},
        {R"({"QTY":"1"})", 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        QVJsonReader item = Item(c.json);
        EXPECT_EQ(CNTrd_PingAn_ReadIntText(item, "QTY"), c.qty);
        EXPECT_EQ(CNTrd_PingAn_ReadPrice(item), c.price);
        EXPECT_EQ(item.IsValid(), c.valid);
    }
    const struct {
        std::int64_t thousandths;
        const char* text;
    } prices[] = {{12345, "12.345"}, {10000, "10.000"}, {1, "0.001"}, {0, "0.000"}, {-1500, "-1.500"}, {999999, "999.999"}};
    for (const auto& p : prices) EXPECT_EQ(CNTrd_PingAn_PriceText(p.thousandths), p.text) << p.thousandths;
    EXPECT_EQ(CNTrd_PingAn_QtyText(9000000000), "9000000000");
}

TEST(CNTradePartnerCodes, DatesAndTimes) {
    EXPECT_EQ(CNTrd_PingAn_DateText(1489507200), "2017-03-15");
    EXPECT_EQ(CNTrd_PingAn_DateText(1489507199), "2017-03-14");
    const struct {
        const char* json;
        double order;
        bool valid;
    } orders[] = {
        {R"({"ORDER_DATE":"2017-03-15 09:30:00"})", 1489541400, true},
        {R"({"ORDER_DATE":"2017-03-15 09:30:00.123"})", 1489541400, true},
        {R"({"ORDER_DATE":"2017/03/15 09:30:00"})", 1489541400, true},
        {R"({"ORDER_DATE":"20170315"})", 0, false},
        {R"({"ORDER_DATE":""})", 0, false},
        {R"({})", 0, false},
    };
    for (const auto& c : orders) {
        QVJsonReader item = Item(c.json);
        EXPECT_EQ(CNTrd_PingAn_ReadOrderTime(item), c.order) << c.json;
        EXPECT_EQ(item.IsValid(), c.valid) << c.json;
    }
    QVJsonReader deal = Item(R"({"ORDER_DATE":"2017-03-15 00:00:00","MATCHED_TIME":"09:30:05"})");
    EXPECT_EQ(CNTrd_PingAn_ReadDealTime(deal), 1489541405.0);
    QVJsonReader noTime = Item(R"({"ORDER_DATE":"2017-03-15 00:00:00","MATCHED_TIME":""})");
    EXPECT_EQ(CNTrd_PingAn_ReadDealTime(noTime), 0.0);
    EXPECT_FALSE(noTime.IsValid());
}

TEST(CNTradePartnerCodes, IdsAreCutTo31CharactersAndHashed) {
    QVJsonReader item = Item(R"({"ORDER_ID":"0123456789012345678901234567890123","MATCHED_SN":"S1"})");
    char text[256] = {};
    EXPECT_NE(CNTrd_PingAn_ReadOrderID(item, text, sizeof(text)), 0u);
    EXPECT_EQ(std::strlen(text), 31u);
    EXPECT_EQ(CNTrd_PingAn_ReadMatchedSN(item, text, sizeof(text)), OM::HashStrToUInt64("S1"));
    vltest::WarnProbe warn;
    QVJsonReader empty = Item(R"({"ORDER_ID":""})");
    EXPECT_EQ(CNTrd_PingAn_ReadOrderID(empty, text, sizeof(text)), 0u);
    EXPECT_GE(warn.Count(), 1);
}

TEST(CNTradePartnerCodes, BankTables) {
    EXPECT_EQ(CNTrd_PingAn_TransStatusFromSvr("0"), 2);
    EXPECT_EQ(CNTrd_PingAn_TransStatusFromSvr("99"), 4);
    EXPECT_EQ(CNTrd_PingAn_TransStatusFromSvr("5"), 3);
    EXPECT_EQ(CNTrd_PingAn_CptlFlowFromSvr("1"), 1);
    EXPECT_EQ(CNTrd_PingAn_CptlFlowFromSvr("2"), 2);
    EXPECT_EQ(CNTrd_PingAn_CptlFlowFromSvr("0"), 3);
    EXPECT_EQ(CNTrd_PingAn_CptlFlowFromSvr("3"), 0);
    EXPECT_EQ(CNTrd_PingAn_CurrencyFromSvr("2"), 3);
    EXPECT_EQ(CNTrd_PingAn_CurrencyFromSvr("x"), 0);
    // 6400 has the full-width bracket suffix, not the custody one.
    EXPECT_EQ(CNTrd_PingAn_BankName("6400"),
              "\xE5\xB9\xB3\xE5\xAE\x89\xE9\x93\xB6\xE8\xA1\x8C\xEF\xBC\x88\xE5\x8E\x9F\xEF\xBC\x89");
    EXPECT_EQ(CNTrd_PingAn_BankName("6100"),
              "\xE5\xB9\xB3\xE5\xAE\x89\xE9\x93\xB6\xE8\xA1\x8C\xE5\xAD\x98\xE7\xAE\xA1");
    EXPECT_EQ(CNTrd_PingAn_BankName("1234"), "");
}

}  // namespace
