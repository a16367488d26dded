// The A-share helpers both brokers share and the own broker's framed JSON
// channel: converters, frames, the reply head, dates, securities-account
// choice and the server order number of a stored order.
#include <Bedrock/OMHash.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_CN_SecuAcc.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>
#include <vltesting_cntrade/CNTradeResponders.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <cstring>

#include "Trade/CN/QVProto_Trd_CN_Comm.h"
#include "Trade/CN/QVProto_Trd_CN_Comm_Velnor.h"

namespace {

constexpr std::uint64_t kUser = 900100;
constexpr std::uint64_t kOwnAcc = 5001;
constexpr std::uint64_t kPartnerAcc = 5002;

void StoreAccounts() {
    Qdt_Trd_AccItem own{};
    own.accountId = kOwnAcc;
    own.brokerId = 1002;
    own.ownerUserId = kUser;
    Qdt_Trd_AccItem partner = own;
    partner.accountId = kPartnerAcc;
    partner.brokerId = 1004;
    IQVData_Trd_AccList::SetAccList(kUser, {own, partner});
}

class CNTradeOwnChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        IProtoforge::InitAll();
        StoreAccounts();
    }
    void TearDown() override {
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }
};

TEST(CNTradeConverters, OwnBrokerMemberValues) {
    const struct {
        int in, market, side, status, bankStatus, bankTranId, ccy;
    } cases[] = {
        {-2, 0, 0, -2, -1, 0, 0}, {0, 1, 0, 0, 0, 0, 1},   {1, 2, 1, 1, 1, 1, 2},
        {2, 3, 2, 2, 2, 2, 3},    {3, 4, 0, 3, 3, 0, 0},   {4, 0, 0, 4, 4, 0, 0},
        {5, 21, 0, 5, 5, 0, 0},   {6, 10, 0, 6, 6, 0, 0},  {7, 10, 0, 7, 7, 0, 0},
        {8, 0, 0, 8, 8, 0, 0},    {9, 0, 0, 9, -1, 0, 0},  {10, 0, 0, -1, -1, 0, 0},
        {20, 22, 0, -1, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CNTrd_Velnor_MarketFromSvr(c.in), c.market);
        EXPECT_EQ(CNTrd_Velnor_SideFromSvr(c.in), c.side);
        EXPECT_EQ(CNTrd_Velnor_OrderStatusFromSvr(c.in), c.status);
        EXPECT_EQ(CNTrd_Velnor_BankTransStatusFromSvr(c.in), c.bankStatus);
        EXPECT_EQ(CNTrd_Velnor_BankTranIdFromSvr(c.in), c.bankTranId);
        EXPECT_EQ(CNTrd_Velnor_CcyFromSvr(c.in), c.ccy);
    }
}

TEST(CNTradeConverters, RequestCodesRefuseWhatTheServerCannotName) {
    const struct {
        int in, market, side, dir;
    } cases[] = {{1, 0, 1, 1}, {2, 1, 2, 2}, {3, 2, -1, -1}, {4, 3, -1, -1}, {10, -1, -1, -1}, {0, -1, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        vltest::WarnProbe warn;
        EXPECT_EQ(CNTrd_Velnor_MarketToSvr(c.in), c.market);
        EXPECT_EQ(CNTrd_Velnor_SideToSvr(c.in), c.side);
        EXPECT_EQ(CNTrd_Velnor_TransDirToSvr(c.in), c.dir);
        EXPECT_EQ(warn.Count(), (c.market < 0) + (c.side < 0) + (c.dir < 0));
    }
}

TEST(CNTradeConverters, DatesAreCalendarDaysInUTCPlus8) {
    const struct {
        std::int64_t stamp;
        std::uint32_t date;
    } cases[] = {
        {1489507200, 20170315},  // 2017-03-15 00:00 in UTC+8
        {1489507199, 20170314},
        {1489541400, 20170315},
        {0, 19700101},
        {1704038400, 20240101},
        {1704038399, 20231231},
    };
    for (const auto& c : cases) EXPECT_EQ(CNTrd_Velnor_DateOf(c.stamp), c.date) << c.stamp;
}

TEST(CNTradeConverters, ItemReadersFollowRequiredAndOptionalRules) {
    QVJsonReader item;
    ASSERT_TRUE(item.Parse(R"({"Side":2,"OrderStatus":12,"OrderId":8589934593})", 49));
    EXPECT_EQ(CNTrd_Velnor_ReadMarket(item, false), 1);
    EXPECT_TRUE(item.IsValid());
    EXPECT_EQ(CNTrd_Velnor_ReadSide(item), 2);
    EXPECT_EQ(CNTrd_Velnor_ReadOrderStatus(item), -1);
    char text[256] = {};
    // Server numbers above 32 bits keep every digit.
    EXPECT_EQ(CNTrd_Velnor_ReadOrderID(item, text, sizeof(text)), OM::HashStrToUInt64("8589934593"));
    EXPECT_STREQ(text, "8589934593");
    EXPECT_TRUE(item.IsValid());
    EXPECT_EQ(CNTrd_Velnor_ReadMarket(item, true), 0);
    EXPECT_FALSE(item.IsValid());
    // Once invalid, the reader stays so.
    EXPECT_EQ(CNTrd_Velnor_ReadSide(item), 2);
    EXPECT_FALSE(item.IsValid());
}

TEST(CNTradeCommon, HashOrderIDCopiesHashesAndRefusesEmptyTexts) {
    char buf[32] = {};
    std::uint64_t hash = 7;
    EXPECT_EQ(CNTrd_HashOrderID(buf, "A123", sizeof(buf), &hash), OM::HashStrToUInt64("A123"));
    EXPECT_EQ(hash, OM::HashStrToUInt64("A123"));
    EXPECT_STREQ(buf, "A123");
    // A longer text is cut to the buffer, and the hash is of what was kept.
    char small[4] = {};
    EXPECT_EQ(CNTrd_HashOrderID(small, "123456", sizeof(small), &hash), OM::HashStrToUInt64("123"));
    vltest::WarnProbe warn;
    hash = 7;
    EXPECT_EQ(CNTrd_HashOrderID(buf, "", sizeof(buf), &hash), 0u);
    EXPECT_EQ(CNTrd_HashOrderID(buf, nullptr, sizeof(buf), &hash), 0u);
    EXPECT_EQ(CNTrd_HashOrderID(nullptr, "1", 8, &hash), 0u);
    EXPECT_EQ(CNTrd_HashOrderID(buf, "1", 0, &hash), 0u);
    EXPECT_EQ(hash, 7u);
    EXPECT_EQ(warn.Count(), 4);
}

TEST(CNTradeCommon, JsonArrayNeedsTheMemberAndTheCount) {
    QVJsonReader reader;
    ASSERT_TRUE(reader.Parse(R"({"List":[1,2],"Obj":{}})", 24));
    Json::Value list;
    EXPECT_TRUE(CNTrd_GetJsonArray(reader, "List", list, 2));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(CNTrd_GetJsonArray(reader, "List", list, 3));
    EXPECT_TRUE(reader.IsValid());
    {
        vltest::WarnProbe warn;
        EXPECT_FALSE(CNTrd_GetJsonArray(reader, "", list, 0));
        EXPECT_EQ(warn.Count(), 1);
    }
    EXPECT_FALSE(CNTrd_GetJsonArray(reader, "Obj", list, 0));
    EXPECT_FALSE(reader.IsValid());
    EXPECT_FALSE(CNTrd_GetJsonArray(reader, "List", list, 0));
}

TEST(CNTradeJson, WriterKeepsTheFirstValueAndSortsMembers) {
    QVJsonWriter w;
    w.SetString("b", "x");
    w.SetInt("a", -1);
    w.SetString("b", "overwritten?");
    w.SetUInt64("c", 18446744073709551615ull);
    w.SetDouble("d", 1.5);
    EXPECT_EQ(w.Write(false), R"({"a":-1,"b":"x","c":18446744073709551615,"d":1.5})");
    EXPECT_EQ(w.Write(true), R"({"a":-1,"b":"x","c":18446744073709551615,"d":1.5})" "\n");
}

TEST(CNTradeJson, RequiredReadsInvalidateOptionalReadsNever) {
    QVJsonReader r;
    const char* text = R"({"s":"t","i":5,"big":9007199254740993,"n":null,"d":2.5})";
    ASSERT_TRUE(r.Parse(text, static_cast<int>(std::strlen(text))));
    EXPECT_EQ(r.GetStringOpt("missing"), "");
    EXPECT_EQ(r.GetInt32Opt("s"), 0);
    EXPECT_TRUE(r.IsValid());
    std::int64_t big = 0;
    EXPECT_TRUE(r.GetInt64("big", big));
    EXPECT_EQ(big, 9007199254740993);
    std::int32_t i = 0;
    EXPECT_FALSE(r.GetInt32("big", i));  // does not fit
    EXPECT_FALSE(r.IsValid());
    QVJsonReader r2;
    ASSERT_TRUE(r2.Parse(text, static_cast<int>(std::strlen(text))));
    std::string s;
    EXPECT_FALSE(r2.GetString("n", s));  // null counts as missing
    EXPECT_FALSE(r2.IsValid());
    QVJsonReader bad;
    EXPECT_FALSE(bad.Parse("{\"a\":1} x", 9));
    EXPECT_FALSE(bad.IsValid());
}

TEST(CNTradeOwnFrame, ReplyFrameEdges) {
    const std::string json = R"({"Result":0})" "\n";
    const std::string good = vltest::OwnFrame(json);
    std::string topBit = good;
    topBit[0] = static_cast<char>(0x80);
    std::string oneMore = good;
    oneMore[3] = static_cast<char>(oneMore[3] + 1);
    const struct {
        const char* name;
        std::string body;
        bool ok;
        int warns;
    } cases[] = {
        {"well framed", good, true, 0},
        {"exactly 4 bytes", good.substr(0, 4), false, 1},
        {"prefix one more than present", oneMore, false, 1},
        {"prefix 0", std::string(4, '\0') + "{}", false, 1},
        {"top bit set", topBit, false, 1},
        {"not JSON", vltest::OwnFrame("{oops"), false, 1},
        {"empty", "", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vltest::WarnProbe warn;
        QVJsonReader r;
        EXPECT_EQ(CNTrd_Velnor_ParseReply(r, c.body.data(), static_cast<int>(c.body.size())), c.ok);
        EXPECT_EQ(r.IsValid(), c.ok);
        EXPECT_EQ(warn.Count(), c.warns);
    }
}

TEST_F(CNTradeOwnChannel, ReplyHeadGivesEachResult) {
    const struct {
        const char* name;
        const char* json;
        int ret;
        bool errText;
    } cases[] = {
        {"success", R"({"Result":0,"UserId":900100,"AccountID":5001})", 0, false},
        {"no Result", R"({"UserId":900100,"AccountID":5001})", -33333, false},
        {"Result not a number", R"({"Result":"0","UserId":900100,"AccountID":5001})", -33333, false},
        {"other failure, ErrDesc unread", R"({"Result":5,"ErrDesc":"x"})", -9999, false},
        {"failure with text", R"({"Result":-1,"UserId":900100,"AccountID":5001,"ErrDesc":"no money"})", -1, true},
        {"failure, empty text", R"({"Result":-1,"UserId":900100,"AccountID":5001,"ErrDesc":""})", -2001, false},
        {"failure, no ids", R"({"Result":-1,"ErrDesc":"no money"})", -2001, false},
        {"success without AccountID", R"({"Result":0,"UserId":900100})", -2000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVJsonReader r;
        ASSERT_TRUE(r.Parse(c.json, static_cast<int>(std::strlen(c.json))));
        CNTrd_Velnor_Head head;
        EXPECT_EQ(CNTrd_Velnor_ReadHead(r, kOwnAcc, head), c.ret);
        EXPECT_EQ(head.nErrDescID != 0, c.errText);
        if (c.errText) {
            WCHAR text[IQVData_ErrDesc::kTextCapacity] = {};
            ASSERT_TRUE(IQVData_ErrDesc::GetErrDesc(head.nErrDescID, text));
            EXPECT_EQ(std::u16string(text), u"no money");
        }
    }
    // Another account's reply is reported but still read.
    vltest::WarnProbe warn;
    QVJsonReader r;
    const char* other = R"({"Result":0,"UserId":900100,"AccountID":777})";
    ASSERT_TRUE(r.Parse(other, static_cast<int>(std::strlen(other))));
    CNTrd_Velnor_Head head;
    EXPECT_EQ(CNTrd_Velnor_ReadHead(r, kOwnAcc, head), 0);
    EXPECT_EQ(warn.Count(), 1);
}

TEST_F(CNTradeOwnChannel, SendFramesCompactJsonWithHeaderAndRemembersTheAccount) {
    vltest::FakeConnectionLayer layer;
    QVJsonWriter req;
    req.SetInt("Market", CNTrd_Velnor_MarketToSvr(2));
    req.SetString("Symbol", "600000");
    CNTrd_Velnor_AddHeader(kOwnAcc, req);
    const std::uint64_t key = CNTrd_Velnor_Send(2641, kOwnAcc, req);
    ASSERT_NE(key, 0u);
    const vltest::SentPacket sent = layer.Trade().Last();
    EXPECT_EQ(sent.nCmd, 2641u);
    EXPECT_EQ(sent.ReqKey(), key);
    // Header members join the request's own, all in key order, one counted
    // line feed at the end.
    const std::string text = R"({"AccountID":5001,"AppId":1002,"Market":1,"Symbol":"600000","UserId":900100})" "\n";
    EXPECT_EQ(sent.body, vltest::OwnFrame(text));
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(key, false), kOwnAcc);
}

TEST_F(CNTradeOwnChannel, SendReturnsZeroWhenTheConnectionRefuses) {
    vltest::FakeConnectionLayer layer;
    layer.Trade().SetOnline(false);
    QVJsonWriter req;
    EXPECT_EQ(CNTrd_Velnor_Send(2614, kOwnAcc, req), 0u);
}

TEST_F(CNTradeOwnChannel, ChannelFollowsTheBroker) {
    EXPECT_EQ(CNTrd_GetChannel(kOwnAcc), CNTrd_Channel::Velnor);
    EXPECT_EQ(CNTrd_GetChannel(kPartnerAcc), CNTrd_Channel::PingAn);
    vltest::WarnProbe warn;
    EXPECT_EQ(CNTrd_GetChannel(424242), CNTrd_Channel::None);
    EXPECT_EQ(warn.Count(), 1);
}

TEST_F(CNTradeOwnChannel, SecuritiesAccountChoice) {
    Qdt_Trd_CN_SecuAcc sh1{2, u"A111", u"one"};
    Qdt_Trd_CN_SecuAcc sh2{2, u"A222", u"two"};
    Qdt_Trd_CN_SecuAcc sz{1, u"0999", u"sz"};
    IQVData_Trd_CN_SecuAcc::SetSecuAccList(kOwnAcc, {sh1, sh2, sz});
    const struct {
        const char* name;
        int market;
        const char16_t* given;
        bool warnAmbiguous;
        const char* expect;
        bool isDefault;
        int warns;
    } cases[] = {
        {"given id wins", 2, u"B9", true, "B9", false, 0},
        {"one stored", 1, nullptr, true, "0999", true, 0},
        {"several stored, warned", 2, nullptr, true, "A111", true, 1},
        {"several stored, quiet", 2, u"", false, "A111", true, 0},
        {"none of the market", 4, nullptr, true, "", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vltest::WarnProbe warn;
        bool isDefault = !c.isDefault;
        EXPECT_EQ(CNTrd_SelectSecuAcc(c.market, kOwnAcc, c.given, c.warnAmbiguous, &isDefault), c.expect);
        EXPECT_EQ(isDefault, c.isDefault);
        EXPECT_EQ(warn.CountFrom("QVProto_Trd_CN_Comm.cpp"), c.warns);
    }
}

TEST_F(CNTradeOwnChannel, ServerOrderNumberOfAStoredOrder) {
    auto store = [](std::uint64_t localId, const char* idText) {
        Qdt_Trd_Order o{};
        o.localId = localId;
        std::strcpy(o.orderIdText, idText);
        o.nOrderIDHash = OM::HashStrToUInt64(idText);
        bool isNew = false;
        IQVData_Trd_Order::SetOrder(kOwnAcc, o, &isNew);
        return o.nOrderIDHash;
    };
    const std::uint64_t big = store(11, "8589934593");
    const std::uint64_t local = store(12, "12");
    const std::uint64_t letters = store(13, "X-1");
    Qdt_Trd_Order out{};
    EXPECT_EQ(CNTrd_Velnor_GetOrderItemByRealOrderIDHash(&out, kOwnAcc, big), 8589934593ull);
    EXPECT_EQ(out.localId, 11u);
    vltest::WarnProbe warn;
    EXPECT_EQ(CNTrd_Velnor_GetOrderItemByRealOrderIDHash(&out, kOwnAcc, local), 0u);
    EXPECT_EQ(CNTrd_Velnor_GetOrderItemByRealOrderIDHash(&out, kOwnAcc, letters), 0u);
    EXPECT_EQ(CNTrd_Velnor_GetOrderItemByRealOrderIDHash(&out, kOwnAcc, 999), 0u);
    EXPECT_EQ(warn.Count(), 3);
}

}  // namespace

namespace {

TEST(CNTradeGeneral, CodeSuffixByMarketType) {
    const struct {
        int type;
        const char16_t* suffix;
        bool ok;
    } cases[] = {{1, u".SZ", true}, {3, u".SZ", true}, {2, u".SH", true}, {4, u".SH", true},
                 {10, u".OC", true}, {5, u"", false}, {0, u"", false}};
    for (const auto& c : cases) {
        char16_t out[16] = u"junk";
        EXPECT_EQ(IQVProto_Trd_CN::GetCodeSuffixByMktType(c.type, out), c.ok) << c.type;
        EXPECT_EQ(std::u16string(out), c.suffix) << c.type;
    }
    vltest::WarnProbe warn;
    EXPECT_FALSE(IQVProto_Trd_CN::GetCodeSuffixByMktType(1, nullptr));
    EXPECT_EQ(warn.Count(), 1);
}

}  // namespace
