// Account and fund-account lists, trade lock states, trade ciphers and the
// partner broker's login results.
#include "TradeTestSupport.h"

#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <testing/HeapProbe.h>

#include <Bedrock/OMCrypt.h>

#include <iterator>
#include <string_view>

using namespace trade_test;

namespace {
constexpr std::uint64_t kUser = 77;

std::vector<std::uint64_t> AccountsOf(std::uint64_t user, const std::set<QV_AccMarket>& markets) {
    Qdt_Trd_AccItem* items = nullptr;
    const int n = IQVData_Trd_AccList::GetAccList(user, markets, &items);
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back(items[i].accountId);
    ITallyhouse::DeleteArr(items);
    return ids;
}

Qdt_Trd_FundAccItem FundAcc(std::uint64_t id, QV_AccMarket market) {
    Qdt_Trd_FundAccItem f{};
    f.fundAccountId = id;
    f.market = market;
    return f;
}
}  // namespace

class TradeAccListStore : public TradeStoresTest {
protected:
    void SetUp() override {
        TradeStoresTest::SetUp();
        IQVData_Trd_AccList::SetAccList(kUser, {MakeAccItem(1, QV_AccMarket_HK, 10, kUser),
                                                MakeAccItem(2, QV_AccMarket_US, 20, kUser),
                                                MakeAccItem(3, QV_AccMarket_HK, 30, kUser)});
        IQVData_Trd_AccList::SetAccList(kUser + 1, {MakeAccItem(4, QV_AccMarket_CN, 40, kUser + 1)});
    }
};

TEST_F(TradeAccListStore, AccountsAreListedByMarketInListOrder) {
    const struct {
        std::set<QV_AccMarket> markets;
        std::vector<std::uint64_t> ids;
    } cases[] = {
        {{QV_AccMarket_HK}, {1, 3}},
        {{QV_AccMarket_None}, {1, 2, 3}},
        {{QV_AccMarket_None, QV_AccMarket_US}, {1, 2, 3}},
        {{QV_AccMarket_US, QV_AccMarket_HK}, {1, 2, 3}},
        {{QV_AccMarket_CN}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountsOf(kUser, c.markets), c.ids);

    checks.Take();
    EXPECT_TRUE(AccountsOf(kUser, {}).empty());
    EXPECT_EQ(checks.Count(), 1);

    Qdt_Trd_AccItem* items = nullptr;
    ASSERT_EQ(IQVData_Trd_AccList::GetAccList(kUser, QV_AccMarket_US, &items), 1);
    EXPECT_EQ(items[0].brokerId, 20);
    EXPECT_EQ(IQVData_Trd_AccList::GetAccList(kUser, QV_AccMarket_US, &items), 0);  // pointer already set
    ITallyhouse::DeleteArr(items);
}

TEST_F(TradeAccListStore, AnAccountIsFoundAmongAllUsers) {
    EXPECT_EQ(IQVData_Trd_AccList::GetAccTradeMktType(4), QV_AccMarket_CN);
    EXPECT_EQ(IQVData_Trd_AccList::GetAccBrokerID(3), 30);
    EXPECT_EQ(IQVData_Trd_AccList::GetAccUserID(4), kUser + 1);
    EXPECT_EQ(IQVData_Trd_AccList::GetAccTradeMktType(9), QV_AccMarket_None);
    EXPECT_EQ(IQVData_Trd_AccList::GetAccBrokerID(9), 0);
    Qdt_Trd_AccItem item = MakeAccItem(5, QV_AccMarket_HK);
    EXPECT_FALSE(IQVData_Trd_AccList::GetAccItem(9, &item));
    EXPECT_TRUE(SameBytes(item, Qdt_Trd_AccItem{}));
}

TEST_F(TradeAccListStore, FundAccountsAreListedAndFound) {
    IQVData_Trd_AccList::SetFundAccList(kUser, {FundAcc(100, QV_AccMarket_CN), FundAcc(101, QV_AccMarket_HK)});
    Qdt_Trd_FundAccItem* items = nullptr;
    ASSERT_EQ(IQVData_Trd_AccList::GetFundAccList(kUser, QV_AccMarket_HK, &items), 1);
    EXPECT_EQ(items[0].fundAccountId, 101u);
    ITallyhouse::DeleteArr(items);
    Qdt_Trd_FundAccItem found;
    EXPECT_TRUE(IQVData_Trd_AccList::GetFundAccItem(100, &found));
    EXPECT_EQ(found.market, QV_AccMarket_CN);
    checks.Take();
    EXPECT_FALSE(IQVData_Trd_AccList::GetFundAccItem(999, &found));
    EXPECT_EQ(checks.Count(), 1);
}

TEST_F(TradeAccListStore, LockingAnAccountDropsItsCipher) {
    EXPECT_TRUE(IQVData_Trd_AccList::GetAccTrdLockState(1));  // never set: locked
    IQVData_Trd_AccList::SetAccTrdLockState(1, false);
    EXPECT_FALSE(IQVData_Trd_AccList::GetAccTrdLockState(1));

    const char cipher[8] = {'s', 0, 'e', 'c', 'r', 0, 'e', 't'};
    IQVData_Trd_AccList::SetAccCipher(1, cipher, sizeof cipher);
    char buf[IQVData_Trd_AccList::kCipherBufLen];
    ASSERT_EQ(IQVData_Trd_AccList::GetAccCipher(1, buf), 8);  // zero bytes included
    EXPECT_EQ(std::memcmp(buf, cipher, 8), 0);
    ASSERT_TRUE(IQVData_Trd_AccList::GetAccCipherBase64(1, buf));
    EXPECT_STREQ(buf, "cwBlY3IAZXQ=");

    IQVData_Trd_AccList::SetAccTrdLockState(1, true);
    EXPECT_EQ(IQVData_Trd_AccList::GetAccCipher(1, buf), 0);
    EXPECT_FALSE(IQVData_Trd_AccList::GetAccCipherBase64(1, buf));
    EXPECT_TRUE(IQVData_Trd_AccList::GetAccTrdLockState(1));
}

TEST_F(TradeAccListStore, ACipherLongerThanTheBufferIsNotReturned) {
    const std::string cipher(300, 'k');
    IQVData_Trd_AccList::SetAccCipher(2, cipher.data(), 300);
    char buf[IQVData_Trd_AccList::kCipherBufLen];
    EXPECT_EQ(IQVData_Trd_AccList::GetAccCipher(2, buf), 0);
    checks.Take();
    IQVData_Trd_AccList::SetAccCipher(0, cipher.data(), 3);
    EXPECT_EQ(IQVData_Trd_AccList::GetAccCipher(0, buf), 0);
    EXPECT_EQ(checks.Count(), 2);
}

// Logout leaves the next user nothing of the last one: no unlocked account
// and no partner login token. Fund-account lists, kept per user, survive.
TEST_F(TradeAccListStore, ClearForgetsLockStatesAndLoginResultsAndKeepsFundAccounts) {
    IQVData_Trd_AccList::SetAccTrdLockState(1, false);
    IQVData_Trd_AccList::SetAccCipher(1, "abc", 3);
    IQVData_Trd_AccList::SetLoginRetInfoPingAn(1, {"t", "u", "b", "m"});
    IQVData_Trd_AccList::SetFundAccList(kUser, {FundAcc(100, QV_AccMarket_CN)});
    IQVData_Trd_AccList::Clear();

    EXPECT_TRUE(IQVData_Trd_AccList::GetAccTrdLockState(1));
    EXPECT_TRUE(AccountsOf(kUser, {QV_AccMarket_None}).empty());
    char buf[IQVData_Trd_AccList::kCipherBufLen];
    EXPECT_EQ(IQVData_Trd_AccList::GetAccCipher(1, buf), 0);
    Qdt_Trd_LoginRetInfo_PingAn login;
    EXPECT_FALSE(IQVData_Trd_AccList::GetLoginRetInfoPingAn(1, &login));
    EXPECT_TRUE(login.loginToken.empty());
    Qdt_Trd_FundAccItem fund;
    EXPECT_TRUE(IQVData_Trd_AccList::GetFundAccItem(100, &fund));
}

// A received login result is read by its length and only as an object;
// missing or non-text members come out empty.
TEST_F(TradeAccListStore, ReceivedLoginResultsAreReadByLength) {
    auto receive = [](std::uint64_t acc, const std::string& text) {
        OMLParam param(static_cast<std::int64_t>(acc), 0, static_cast<std::int64_t>(text.size()), 0, 0);
        param.SetExData(text.data(), static_cast<int>(text.size()));
        return ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdAccList, param);
    };
    // Trailing bytes past the stated length would break the parse if read as text.
    const std::string framed = R"({"LoginToken":"t","Branch":7})";
    OMLParam param(5, 0, static_cast<std::int64_t>(framed.size()), 0, 0);
    const std::string withTail = framed + "garbage";
    param.SetExData(withTail.data(), static_cast<int>(framed.size()));
    EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdAccList, param));
    Qdt_Trd_LoginRetInfo_PingAn login;
    ASSERT_TRUE(IQVData_Trd_AccList::GetLoginRetInfoPingAn(5, &login));
    EXPECT_EQ(login.loginToken, "t");
    EXPECT_EQ(login.branch, "");
    EXPECT_EQ(login.userCode, "");

    checks.Take();
    EXPECT_FALSE(receive(6, "[1,2]"));
    EXPECT_FALSE(receive(6, "{\"LoginToken\":"));
    EXPECT_FALSE(receive(6, ""));
    EXPECT_EQ(checks.Count(), 6);
    EXPECT_FALSE(IQVData_Trd_AccList::GetLoginRetInfoPingAn(6, &login));
    EXPECT_TRUE(recorder.Changes().empty());
}

// Ciphers and the partner login token leave no copy behind in freed memory:
// not in the text forwarded to other processes, not in the parameter that
// carries it, not in a stored value that is replaced or cleared.
TEST_F(TradeAccListStore, SecretsLeaveNoUnwipedCopyInFreedMemory) {
    if (!vltest::heap::Available()) GTEST_SKIP() << "needs the address checker's allocation hooks";
    // Longer than a string keeps in place, so every copy lives on the heap.
    static constexpr std::string_view kToken = "token-0123456789-abcdefghijklmnopqrstuvwxyz";
    static constexpr std::string_view kCipher = "cipher-0123456789-abcdefghijklmnopqrstuvwxyz";
    const Qdt_Trd_LoginRetInfo_PingAn info{std::string(kToken), "user", "branch", "fund"};
    const Qdt_Trd_LoginRetInfo_PingAn shorter{"t2", "u", "b", "m"};

    EXPECT_EQ(vltest::heap::FreedHoldingSecret(kToken, [&] {
                  IQVData_Trd_AccList::SetLoginRetInfoPingAn(1, info);
                  IQVData_Trd_AccList::SetLoginRetInfoPingAn(2, info);
                  IQVData_Trd_AccList::SetLoginRetInfoPingAn(1, shorter);  // replaces the stored token
                  IQVData_Trd_AccList::Clear();
              }),
              0);
    EXPECT_EQ(vltest::heap::FreedHoldingSecret(kCipher, [&] {
                  IQVData_Trd_AccList::SetAccTrdLockState(1, false);
                  IQVData_Trd_AccList::SetAccCipher(1, kCipher.data(), static_cast<int>(kCipher.size()));
                  IQVData_Trd_AccList::SetAccCipher(2, kCipher.data(), static_cast<int>(kCipher.size()));
                  char base64[IQVData_Trd_AccList::kCipherBufLen];
                  EXPECT_TRUE(IQVData_Trd_AccList::GetAccCipherBase64(1, base64));
                  IQVData_Trd_AccList::SetAccCipher(1, "x", 1);       // replaced
                  IQVData_Trd_AccList::SetAccTrdLockState(2, true);  // locking drops it
                  IQVData_Trd_AccList::Clear();
              }),
              0);
    // What was forwarded still reads back in the other process, which keeps
    // no unwiped copy either, also when a later result replaces it.
    ASSERT_EQ(recorder.Changes().size(), 3u);
    const auto received = [](std::uint64_t acc, const std::string& text) {
        OMLParam param(static_cast<std::int64_t>(acc), 0, static_cast<std::int64_t>(text.size()), 0, 0);
        param.MarkSecret();
        param.SetExData(text.data(), static_cast<int>(text.size()));
        return param;
    };
    const OMLParam first = received(1, recorder.Changes()[0].exData);
    const OMLParam second = received(1, recorder.Changes()[2].exData);
    EXPECT_EQ(vltest::heap::FreedHoldingSecret(kToken, [&] {
                  EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdAccList, first));
                  Qdt_Trd_LoginRetInfo_PingAn got;
                  ASSERT_TRUE(IQVData_Trd_AccList::GetLoginRetInfoPingAn(1, &got));
                  EXPECT_EQ(got.loginToken, kToken);
                  EXPECT_EQ(got.mainFundId, "fund");
                  OM::SecureWipe(got.loginToken);
                  EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdAccList, second));
                  IQVData_Trd_AccList::Clear();
              }),
              0);
}

// The received text is read as JSON by the store itself, straight into the
// stored result.
TEST_F(TradeAccListStore, ReceivedLoginResultsFollowJsonRules) {
    const auto receive = [](const std::string& text) {
        OMLParam param(8, 0, static_cast<std::int64_t>(text.size()), 0, 0);
        param.SetExData(text.data(), static_cast<int>(text.size()));
        return ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdAccList, param);
    };
    struct Case {
        const char* text;
        const char* token;
        const char* user;
        const char* fund;
    };
    const Case accepted[] = {
        {R"({"LoginToken":"a\u00e9\ud83d\ude00\n\"\\\/","UserCode":"u"})", "a\xC3\xA9\xF0\x9F\x98\x80\n\"\\/", "u", ""},
        {" {\n \"LoginToken\" : \"t\" ,\t\"MainFundID\" : \"f\" } and anything after", "t", "", "f"},
        {R"({"x":{"y":[1,-2.5e3,{"z":null}],"w":[]},"LoginToken":"t","MainFundID":true,"UserCode":7})", "t", "", ""},
        {R"({"LoginToken":"first","LoginToken":"second"})", "second", "", ""},
        {R"({"Login\u0054oken":"k"})", "k", "", ""},
        {"{}", "", "", ""},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(receive(c.text));
        Qdt_Trd_LoginRetInfo_PingAn got;
        ASSERT_TRUE(IQVData_Trd_AccList::GetLoginRetInfoPingAn(8, &got));
        EXPECT_EQ(got.loginToken, c.token);
        EXPECT_EQ(got.userCode, c.user);
        EXPECT_EQ(got.mainFundId, c.fund);
    }

    ASSERT_TRUE(receive(R"({"LoginToken":"kept","Branch":"b"})"));
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    const char* refused[] = {
        R"({"LoginToken":"t")",     R"({"LoginToken":"t\x"})", R"({"LoginToken":"\ud800"})",
        R"({"LoginToken":"\u12"})", R"({"a":tru})",            R"({"a":01x})",
        "{,}",                      "[1]",                     R"({"a" "b"})",
        "\"text\"",
    };
    checks.Take();
    for (const char* text : refused) EXPECT_FALSE(receive(text)) << text;
    EXPECT_FALSE(receive("{\"a\":" + deep + "}"));
    EXPECT_EQ(checks.Count(), 2 * (static_cast<int>(std::size(refused)) + 1));
    Qdt_Trd_LoginRetInfo_PingAn got;
    ASSERT_TRUE(IQVData_Trd_AccList::GetLoginRetInfoPingAn(8, &got));
    EXPECT_EQ(got.loginToken, "kept") << "a refused text changes nothing";
    EXPECT_EQ(got.branch, "b");
}

// The forwarded text is what the JSON library writes (the other process
// reads it with that library): escapes for quotes, backslashes, control
// characters and every character beyond ASCII.
TEST_F(TradeAccListStore, LoginResultTextEscapesAsTheJsonLibraryDoes) {
    const Qdt_Trd_LoginRetInfo_PingAn info{"q\"b\\s/\x01\t", "\xC3\xA9\xF0\x9F\x98\x80", "\xFF" "x", "\xE4\xB8\xAD"};
    IQVData_Trd_AccList::SetLoginRetInfoPingAn(9, info);
    ASSERT_EQ(recorder.Changes().size(), 1u);
    EXPECT_EQ(recorder.Changes()[0].exData,
              R"({"Branch":"\ufffdx","LoginToken":"q\"b\\s/\u0001\t","MainFundID":"\u4e2d",)"
              R"("UserCode":"\u00e9\ud83d\ude00"})"
              "\n");
    IQVData_Trd_AccList::Clear();
    ASSERT_TRUE(recorder.Deliver(0));
    Qdt_Trd_LoginRetInfo_PingAn got;
    ASSERT_TRUE(IQVData_Trd_AccList::GetLoginRetInfoPingAn(9, &got));
    EXPECT_EQ(got.loginToken, info.loginToken);
    EXPECT_EQ(got.userCode, info.userCode);
    EXPECT_EQ(got.branch, "\xEF\xBF\xBD" "x");
    EXPECT_EQ(got.mainFundId, info.mainFundId);
}
