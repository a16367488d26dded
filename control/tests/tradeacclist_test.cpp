// The account-list pages: framing, the record of every account, the stored
// list and event 3090, and the copy the control center keeps of the schema
// beside the protocol center's in one process.
#include <Conductor/CC_RecordHelpers.h>
#include <Conductor/CC_TradeAccList.h>
#include <Eventide/IMgr_Event.h>
#include <Ledgerbank/IData_HttpConfig.h>
#include <Ledgerbank/IData_TradeAccList.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CCCmd2008.pb.h"
#include "CMD2008.pb.h"
#include "vlqv_msg.pb.h"

namespace {

using vltest::WarnProbe;

constexpr std::uint64_t kUser = 10086;

CCUsrTrdAcc::TrdAcc Account(std::uint64_t id, CCUsrTrdAcc::MarketId market, const std::string& card) {
    CCUsrTrdAcc::TrdAcc a;
    a.set_id(id);
    a.mutable_broker()->set_id(1001);
    a.mutable_broker()->set_name("Velnor");
    a.mutable_broker()->set_long_name("Velnor Securities");
    a.set_market_id(market);
    a.set_intra_acc_id(77);
    a.mutable_user_profile()->set_uid(5);
    a.mutable_user_profile()->set_uid64(500 + id);
    a.mutable_user_profile()->set_nick("nick");
    a.mutable_user_profile()->set_real_name("Real Name");
    a.set_type(CCUsrTrdAcc::CASH);
    a.set_state(CCUsrTrdAcc::OPENED);
    a.set_card_number(card);
    a.set_trade_disable(false);
    a.set_self_trade_disable(false);
    a.set_loan_enable(true);
    a.set_self_loan_enable(false);
    a.set_has_trade_pswd(true);
    a.set_mixed_state(CCUsrTrdAcc::MS_NORMAL);
    a.set_trade_pswd_is_6digit(true);
    return a;
}

std::string Framed(const google::protobuf::Message& m) {
    std::string out;
    EXPECT_TRUE(CC_PackMsgWithLen(&m, out));
    return out;
}

std::string OkPage(int next, const std::vector<CCUsrTrdAcc::TrdAcc>& accounts) {
    CCCmd2008::Response r;
    r.set_result(CCCmd2008::ok);
    r.set_be_uid64(kUser);
    r.mutable_data_ok()->set_next_page_flag(next);
    r.mutable_data_ok()->set_trd_pswd_mode(CCUsrTrdAcc::TPM_UNIFIED);
    for (const auto& a : accounts) *r.mutable_data_ok()->add_acc_list() = a;
    return Framed(r);
}

std::vector<Dts_TradeAccItem> Stored() {
    Dts_TradeAccItem* array = nullptr;
    const int n = IData_TradeAccList::GetAccList(kUser, std::set<TradeMarketType>{TradeMarket_Other}, &array);
    std::vector<Dts_TradeAccItem> out(array, array + (n > 0 ? n : 0));
    IData_TradeAccList::GetAccList_Delete(array);
    return out;
}

class TradeAccList : public ::testing::Test {
protected:
    void SetUp() override {
        ILedgerbank::Init(true);
        ILedgerbank::ClearAllData();
        IData_TradeAccList::Clear();
        IQVData_ErrDesc::Init();
        IMgr_Event::Init();
        recorder.emplace(std::initializer_list<unsigned>{CC_TradeAccList::kEventAccList});
    }
    void TearDown() override {
        recorder.reset();
        IMgr_Event::UnInit();
        IQVData_ErrDesc::UnInit();
        ILedgerbank::ClearAllData();
    }
    // Listens once the event manager runs.
    std::optional<vltest::EventRecorder> recorder;
    vltest::EventRecorder& events() { return *recorder; }
};

TEST(TradeAccSchema, LivesBesideTheProtocolCentersCopy) {
    // Both copies are registered in one pool: the control center's reads
    // field 19 as an optional signed number, the protocol center's as a
    // required unsigned one.
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    const auto* ours = pool->FindMessageTypeByName("CCUsrTrdAcc.TrdAcc");
    const auto* theirs = pool->FindMessageTypeByName("VLUsrTrdAcc.TrdAcc");
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(ours->FindFieldByNumber(19)->type(), google::protobuf::FieldDescriptor::TYPE_INT32);
    EXPECT_TRUE(ours->FindFieldByNumber(19)->is_optional());
    EXPECT_EQ(theirs->FindFieldByNumber(19)->type(), google::protobuf::FieldDescriptor::TYPE_UINT32);
    EXPECT_EQ(ours->file()->FindEnumTypeByName("BrokerId")->FindValueByName("A_PINGAN")->number(), 1004);
    EXPECT_EQ(pool->FindMessageTypeByName("CCUsrTrdAcc.FundAcc"), nullptr);

    // The same bytes read by both.
    CCCmd2008::Response r;
    ASSERT_TRUE(r.ParseFromString(OkPage(-1, {Account(9, CCUsrTrdAcc::HK_SEC, "1234")}).substr(4)));
    auto acc = Account(9, CCUsrTrdAcc::HK_SEC, "1234");
    acc.set_new_market_id(1);
    r.mutable_data_ok()->clear_acc_list();
    *r.mutable_data_ok()->add_acc_list() = acc;
    VLCmd2008::Response other;
    ASSERT_TRUE(other.ParseFromString(r.SerializeAsString()));
    EXPECT_EQ(other.data_ok().acc_list(0).id(), 9u);
    EXPECT_EQ(other.data_ok().acc_list(0).new_market_id(), 1u);
}

TEST(TradeAccSchema, ParseRules) {
    // An error answer without data_ok parses; an account without its card
    // number fails the whole answer; field 19 takes any number.
    CCCmd2008::Response r;
    r.set_result(CCCmd2008::no_auth);
    r.set_be_uid64(1);
    r.mutable_data_non_ok()->set_err_text("no");
    CCCmd2008::Response back;
    EXPECT_TRUE(back.ParseFromString(r.SerializeAsString()));
    auto acc = Account(1, CCUsrTrdAcc::US_SEC, "1");
    acc.set_new_market_id(-77);
    CCCmd2008::Response page;
    ASSERT_TRUE(page.ParseFromString(OkPage(-1, {acc}).substr(4)));
    EXPECT_EQ(page.data_ok().acc_list(0).new_market_id(), -77);
    acc.clear_card_number();
    r.mutable_data_ok()->set_next_page_flag(-1);
    r.mutable_data_ok()->set_trd_pswd_mode(CCUsrTrdAcc::TPM_UNIFIED);
    *r.mutable_data_ok()->add_acc_list() = acc;
    EXPECT_FALSE(back.ParseFromString(r.SerializePartialAsString()));
}

TEST(TradeAccItem, MarketAndDisplayCard) {
    const struct {
        const char* name;
        CCUsrTrdAcc::MarketId market;
        std::optional<int> newMarket;
        CCUsrTrdAcc::Type type;
        std::string card;
        int wantMarket;
        std::u16string wantDisplay;
        int warnings;
    } cases[] = {
        {"HK, nine digits grouped", CCUsrTrdAcc::HK_SEC, {}, CCUsrTrdAcc::CASH, "123456789", 0, u"1234 5678 9", 0},
        {"A-share, unchanged", CCUsrTrdAcc::A_SEC, {}, CCUsrTrdAcc::CASH, "123456789", 2, u"123456789", 0},
        {"twelve digits, three groups", CCUsrTrdAcc::US_SEC, {}, CCUsrTrdAcc::CASH, "123456789012", 1,
         u"1234 5678 9012", 0},
        {"new market wins", CCUsrTrdAcc::A_SEC, 3, CCUsrTrdAcc::MARGIN, "12345", 3, u"1234 5", 0},
        {"new market 3 on a US account", CCUsrTrdAcc::US_SEC, 3, CCUsrTrdAcc::MARGIN, "1", 3, u"1", 1},
        {"new market 3 on a cash account", CCUsrTrdAcc::A_SEC, 3, CCUsrTrdAcc::CASH, "1", 3, u"1", 1},
        {"new market 0 over A-share", CCUsrTrdAcc::A_SEC, 0, CCUsrTrdAcc::CASH, "12345", 0, u"1234 5", 0},
        {"new market out of range", CCUsrTrdAcc::HK_SEC, 4, CCUsrTrdAcc::CASH, "1", -1, u"1", 0},
        {"new market negative", CCUsrTrdAcc::HK_SEC, -2, CCUsrTrdAcc::CASH, "1", -1, u"1", 0},
        {"31 characters: the grouping is cut to 31", CCUsrTrdAcc::HK_SEC, {}, CCUsrTrdAcc::CASH,
         std::string(31, '7'), 0, u"7777 7777 7777 7777 7777 7777 7", 0},
        {"32 characters do not fit the card field", CCUsrTrdAcc::HK_SEC, {}, CCUsrTrdAcc::CASH,
         std::string(32, '7'), 0, u"", 1},
    };
    for (const auto& c : cases) {
        WarnProbe probe;
        auto acc = Account(1, c.market, c.card);
        acc.set_type(c.type);
        if (c.newMarket) acc.set_new_market_id(*c.newMarket);
        const Dts_TradeAccItem item = CC_TradeAccList::MakeAccItem(acc);
        EXPECT_EQ(item.market, c.wantMarket) << c.name;
        EXPECT_EQ(std::u16string(item.displayCardNumber), c.wantDisplay) << c.name;
        EXPECT_EQ(item.displayCardNumber[CC_TradeAccList::kDisplayCardCapacity - 1], 0) << c.name;
        EXPECT_TRUE(probe.Expect(c.warnings)) << c.name;
    }
}

TEST(TradeAccItem, Fields) {
    auto acc = Account(0x1122334455667788ull, CCUsrTrdAcc::HK_SEC, "8888");
    acc.set_type(CCUsrTrdAcc::MARGIN);
    acc.set_mixed_state(CCUsrTrdAcc::MS_LGN_FORBID);
    acc.set_has_trade_pswd(false);
    acc.set_self_loan_enable(true);
    auto* n1 = acc.add_acc_business_name();
    n1->set_lang_type(3);
    n1->set_acc_name("Main account");
    acc.add_acc_business_name()->set_lang_type(1);          // no name: skipped
    acc.add_acc_business_name()->set_acc_name("");         // empty once converted: skipped
    auto* n2 = acc.add_acc_business_name();
    n2->set_acc_name("\xe4\xb8\xbb");  // no language: 0
    acc.mutable_broker()->set_name(std::string(16, 'b'));  // does not fit 16 with its terminator
    const Dts_TradeAccItem item = CC_TradeAccList::MakeAccItem(acc);
    EXPECT_EQ(item.ownerUserId, 0u);
    EXPECT_EQ(item.accountId, 0x1122334455667788ull);
    EXPECT_EQ(item.intraAccountId, 77u);
    EXPECT_EQ(std::u16string(item.cardNumber), u"8888");
    EXPECT_EQ(item.profileUserId, 500 + 0x1122334455667788ull);
    EXPECT_EQ(item.profileUid, 5u);
    EXPECT_EQ(std::u16string(item.fullName), u"Real Name");
    EXPECT_EQ(std::u16string(item.nickName), u"nick");
    EXPECT_EQ(item.accountType, 1);
    EXPECT_EQ(item.state, 5);
    EXPECT_EQ(item.tradePassSet, 0);
    EXPECT_EQ(item.brokerId, 1001);
    EXPECT_EQ(item.brokerName[0], 0);
    EXPECT_EQ(std::u16string(item.brokerLongName), u"Velnor Securities");
    ASSERT_EQ(item.names.size(), 2u);
    EXPECT_EQ(item.names[0].language, 3);
    EXPECT_EQ(std::u16string(item.names[0].name), u"Main account");
    EXPECT_EQ(item.names[1].language, 0);
    EXPECT_EQ(std::u16string(item.names[1].name), u"\u4e3b");
    EXPECT_TRUE(item.loanEnabled);
    EXPECT_TRUE(item.selfLoanEnabled);
}

TEST_F(TradeAccList, PagesAreCollectedAndTheLastStoresThemAllWithOneEvent) {
    Dts_TradePassUpdateTip tip;
    tip.enabled = true;  // the remote configuration offers the prompt
    IData_HttpConfig::SetTradePassUpdateTip(tip);
    IData_HttpConfig::SetNeedTipTradePwdUpdate(false);
    CC_TradeAccList list;
    // Pages relayed from the process that asked: no slot, so nothing is sent.
    const std::string first = OkPage(1, {Account(1, CCUsrTrdAcc::HK_SEC, "1111")});
    const std::string second = OkPage(2, {Account(2, CCUsrTrdAcc::US_SEC, "2222"), Account(3, CCUsrTrdAcc::A_SEC, "3333")});
    CCCmd2008::Response last;
    ASSERT_TRUE(last.ParseFromString(OkPage(-1, {Account(4, CCUsrTrdAcc::HK_SEC, "4444")}).substr(4)));
    last.mutable_data_ok()->set_trade_pswd_upgrade_prompt(true);
    auto body = [](const std::string& page) {
        auto m = std::make_shared<vlqv_msg::msg_body>();
        m->set_p2(7);
        m->set_exdata(page);
        return m;
    };
    auto m = body(first);
    m->set_p3(1);
    EXPECT_TRUE(list.OnTabAccListMsg(m));
    EXPECT_TRUE(list.OnTabAccListMsg(body(second)));
    EXPECT_EQ(list.AccountCountForTesting(), 3u);
    EXPECT_TRUE(Stored().empty());
    EXPECT_FALSE(list.IsSvrRetSucceed());
    EXPECT_TRUE(list.OnTabAccListMsg(body(Framed(last))));
    EXPECT_EQ(list.AccountCountForTesting(), 0u);
    EXPECT_TRUE(list.IsSvrRetSucceed());
    EXPECT_TRUE(IData_HttpConfig::IsNeedTipTradePwdUpdate());

    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 4u);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].accountId, i + 1);
        EXPECT_EQ(stored[i].ownerUserId, kUser);
    }
    ASSERT_TRUE(events().PumpUntilCount(1));
    const auto seen = events().EventsOf(CC_TradeAccList::kEventAccList);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].nValue, 0u);
    EXPECT_EQ(seen[0].p[0], 7);
    EXPECT_EQ(seen[0].p[1], std::int64_t(kUser));
    EXPECT_EQ(seen[0].p[2], 0);
}

TEST_F(TradeAccList, FailuresAndFraming) {
    CCCmd2008::Response denied;
    denied.set_result(CCCmd2008::no_auth);
    denied.set_be_uid64(kUser);
    denied.mutable_data_non_ok()->set_err_text("no rights");
    CCCmd2008::Response empty;
    empty.set_result(CCCmd2008::ok);
    empty.set_be_uid64(kUser);
    const std::string good = OkPage(-1, {Account(1, CCUsrTrdAcc::HK_SEC, "1")});
    std::string longPrefix = good;
    longPrefix[3] = static_cast<char>(longPrefix[3] + 1);
    const struct {
        const char* name;
        int result;
        std::string page;
        std::optional<int> event;  // value of 3090, none when nothing is raised
        std::int64_t user;
    } cases[] = {
        {"server refuses", 0, Framed(denied), -10010, std::int64_t(kUser)},
        {"result 0 without data", 0, Framed(empty), -101, std::int64_t(kUser)},
        {"four bytes only", 0, std::string(4, '\0'), {}, 0},
        {"prefix one more than follows", 0, longPrefix, {}, 0},
        {"not an answer", 0, std::string("\0\0\0\x02\xff\xff", 6), {}, 0},
        {"time-out, no body", -4, "", -4, 0},
        {"closed, unread body", -2, good, -2, 0},
        {"connection error with an unreadable body", -5, "x", -5, 0},
    };
    for (const auto& c : cases) {
        CC_TradeAccList list;
        events().Clear();
        EXPECT_FALSE(list.OnGetAccList_Result(c.result, c.page.data(), int(c.page.size()), 3, nullptr)) << c.name;
        if (c.event)
            EXPECT_TRUE(events().PumpUntilCount(1)) << c.name;
        else  // anything raised would arrive meanwhile
            (void)vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        const auto seen = events().EventsOf(CC_TradeAccList::kEventAccList);
        ASSERT_EQ(seen.size(), c.event ? 1u : 0u) << c.name;
        if (c.event) {
            EXPECT_EQ(int(seen[0].nValue), *c.event) << c.name;
            EXPECT_EQ(seen[0].p[1], c.user) << c.name;
        }
        EXPECT_TRUE(Stored().empty()) << c.name;
    }
    // The refusal's text is kept under the id the event carries.
    CC_TradeAccList list;
    events().Clear();
    const std::string page = Framed(denied);
    list.OnGetAccList_Result(0, page.data(), int(page.size()), 3, nullptr);
    ASSERT_TRUE(events().PumpUntilCount(1));
    WCHAR text[IQVData_ErrDesc::kTextCapacity] = {};
    ASSERT_TRUE(IQVData_ErrDesc::GetErrDesc(events().Events()[0].p[2], text));
    EXPECT_EQ(std::u16string(text), u"no rights");
}

TEST_F(TradeAccList, ANewRelayedListDropsTheAccountsCollected) {
    CC_TradeAccList list;
    auto page = [](int seq, int first, const std::string& data) {
        auto m = std::make_shared<vlqv_msg::msg_body>();
        m->set_p2(std::uint64_t(seq));
        m->set_p3(std::uint64_t(first));
        m->set_exdata(data);
        return m;
    };
    EXPECT_TRUE(list.OnTabAccListMsg(page(3, 1, OkPage(1, {Account(1, CCUsrTrdAcc::HK_SEC, "1")}))));
    EXPECT_TRUE(list.OnTabAccListMsg(page(3, 0, OkPage(2, {Account(2, CCUsrTrdAcc::HK_SEC, "2")}))));
    EXPECT_EQ(list.AccountCountForTesting(), 2u);
    EXPECT_TRUE(list.OnTabAccListMsg(page(4, 1, OkPage(1, {Account(3, CCUsrTrdAcc::HK_SEC, "3")}))));
    EXPECT_EQ(list.AccountCountForTesting(), 1u);
    EXPECT_EQ(list.ListSeqForTesting(), 4);
    // A page of the old list is dropped.
    EXPECT_TRUE(list.OnTabAccListMsg(page(3, 0, OkPage(-1, {Account(4, CCUsrTrdAcc::HK_SEC, "4")}))));
    EXPECT_EQ(list.AccountCountForTesting(), 1u);
    EXPECT_TRUE(Stored().empty());
}

TEST_F(TradeAccList, SucceededStaysAfterALaterFailure) {
    CC_TradeAccList list;
    const std::string good = OkPage(-1, {Account(1, CCUsrTrdAcc::HK_SEC, "1")});
    EXPECT_TRUE(list.OnGetAccList_Result(0, good.data(), int(good.size()), 1, nullptr));
    EXPECT_FALSE(list.OnGetAccList_Result(-4, nullptr, 0, 1, nullptr));
    EXPECT_TRUE(list.IsSvrRetSucceed());
}

}  // namespace
