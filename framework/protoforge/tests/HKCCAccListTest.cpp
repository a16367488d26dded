// The user's trade account list: the 2008 frame, paging, conversion into the
// data center's records and the one event that ends each fetch.
#include <Protoforge/IQVProto_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>
#include <testing/WarnProbe.h>

#include <cstring>

#include "CMD2008.pb.h"
#include "HKCCTestSupport.h"

namespace {

constexpr unsigned kCmd = 2008;
constexpr std::uint64_t kUser = 42;

std::string Frame(const std::string& msg) {
    const std::uint32_t n = static_cast<std::uint32_t>(msg.size());
    std::string out = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                       static_cast<char>(n >> 8), static_cast<char>(n)};
    return out + msg;
}

VLUsrTrdAcc::TrdAcc Account(std::uint64_t nID, int nMarket) {
    VLUsrTrdAcc::TrdAcc a;
    a.set_id(nID);
    a.mutable_broker()->set_id(1001);
    a.mutable_broker()->set_name("Broker");
    a.mutable_broker()->set_long_name("Broker Long");
    a.set_market_id(static_cast<VLUsrTrdAcc::MarketId>(nMarket));
    a.set_intra_acc_id(77);
    a.mutable_user_profile()->set_uid(kUser);
    a.mutable_user_profile()->set_uid64(4242);
    a.mutable_user_profile()->set_nick("nick");
    a.mutable_user_profile()->set_real_name("Real Name");
    a.set_type(VLUsrTrdAcc::MARGIN);
    a.set_state(VLUsrTrdAcc::OPENED);
    a.set_card_number("6200");
    a.set_trade_disable(false);
    a.set_self_trade_disable(true);
    a.set_loan_enable(true);
    a.set_self_loan_enable(false);
    a.set_has_trade_pswd(true);
    a.set_mixed_state(VLUsrTrdAcc::MS_NORMAL);
    a.set_trade_pswd_is_6digit(true);
    auto* n1 = a.add_acc_business_name();
    n1->set_lang_type(1);
    n1->set_acc_name("Lang1");
    auto* n9 = a.add_acc_business_name();
    n9->set_lang_type(9);
    n9->set_acc_name("skipped");
    a.set_new_market_id(static_cast<std::uint32_t>(nMarket));
    return a;
}

VLCmd2008::Response Page(std::int32_t nNext, std::vector<VLUsrTrdAcc::TrdAcc> accs) {
    VLCmd2008::Response rsp;
    rsp.set_result(VLCmd2008::ok);
    rsp.set_be_uid64(kUser);
    auto* ok = rsp.mutable_data_ok();
    ok->set_next_page_flag(nNext);
    ok->set_trd_pswd_mode(VLUsrTrdAcc::TPM_UNIFIED);
    for (auto& a : accs) *ok->add_acc_list() = a;
    return rsp;
}

class HKCCAccListTest : public hkcctest::HKCCTest {
protected:
    void TearDown() override {
        IQVProto_Trd_AccList::SetPageCapSetting(100);
        HKCCTest::TearDown();
    }
    bool Answer(const VLCmd2008::Response& rsp) {
        return m_server.AnswerBytes(m_server.Last(kCmd), Frame(rsp.SerializeAsString()));
    }
    VLCmd2008::Request LastRequest() {
        const std::string body = m_server.Last(kCmd).body;
        EXPECT_GE(body.size(), 4u);
        VLCmd2008::Request req;
        EXPECT_TRUE(req.ParseFromString(body.substr(4)));
        EXPECT_EQ(body.substr(0, 4), Frame(body.substr(4)).substr(0, 4));
        return req;
    }
    std::vector<Qdt_Trd_AccItem> Stored() {
        Qdt_Trd_AccItem* p = nullptr;
        const int n = IQVData_Trd_AccList::GetAccList(kUser, QV_AccMarket_None, &p);
        std::vector<Qdt_Trd_AccItem> out(p, p + (n > 0 ? n : 0));
        if (p) ITallyhouse::DeleteArr(p);
        return out;
    }

    vltest::EventRecorder m_events{31627};
};

}  // namespace

TEST_F(HKCCAccListTest, FirstPageFrame) {
    EXPECT_EQ(IQVProto_Trd_AccList::QueryAccList(0), 0u);
    EXPECT_EQ(m_server.Count(kCmd), 0u);
    ASSERT_NE(IQVProto_Trd_AccList::QueryAccList(kUser), 0u);
    const std::string expected = std::string("\x00\x00\x00\x0b\x09\x2a\0\0\0\0\0\0\0\x10\x00", 15);
    EXPECT_EQ(m_server.Last(kCmd).body, expected);
}

TEST_F(HKCCAccListTest, ThreePagesAreGatheredAndStoredOnce) {
    const std::uint64_t nKey = IQVProto_Trd_AccList::QueryAccList(kUser);
    ASSERT_TRUE(Answer(Page(7, {Account(1, 0)})));
    EXPECT_EQ(LastRequest().page_flag(), 7);
    ASSERT_TRUE(Answer(Page(9, {Account(2, 1)})));
    EXPECT_EQ(LastRequest().page_flag(), 9);
    EXPECT_TRUE(Stored().empty());
    auto moved = Account(3, 0);
    moved.set_new_market_id(5);
    auto last = Page(-1, {moved});
    last.mutable_data_ok()->set_trade_pswd_upgrade_prompt(true);
    auto* fund = last.mutable_data_ok()->add_fund_acc_list();
    fund->mutable_fund_acc_id()->set_id(900);
    fund->mutable_fund_acc_id()->set_market_id(1);
    fund->set_flag_4(true);
    ASSERT_TRUE(Answer(last));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    const auto e = m_events.Events()[0];
    EXPECT_EQ(e.nValue, 0u);
    EXPECT_EQ(e.p[0], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(e.p[1], 1);

    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].accountId, 1u);
    EXPECT_EQ(stored[1].accountId, 2u);
    EXPECT_EQ(stored[2].tradeMarket, 6);  // new market id 5
    const Qdt_Trd_AccItem& a = stored[0];
    EXPECT_EQ(a.extNumber, 77u);
    EXPECT_EQ(std::u16string(a.extText1), u"6200");
    EXPECT_EQ(a.extEnum, 2);
    EXPECT_EQ(a.extValue1, 3);
    EXPECT_EQ(a.extValue2, 1);
    EXPECT_TRUE(a.extFlag);
    EXPECT_EQ(a.tradeMarket, 1);
    EXPECT_EQ(a.brokerId, 1001);
    EXPECT_EQ(std::u16string(a.brokerName), u"Broker");
    EXPECT_EQ(std::u16string(a.brokerLongName), u"Broker Long");
    EXPECT_EQ(a.ownerUserId, kUser);
    EXPECT_EQ(std::u16string(a.ownerText1), u"Real Name");
    EXPECT_EQ(std::u16string(a.ownerText2), u"nick");
    EXPECT_EQ(a.ownerUserId64, 4242u);
    const bool flags[5] = {false, true, false, true, true};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.extFlags[i], flags[i]) << i;
    EXPECT_EQ(a.businessName[0][0], 0);
    EXPECT_EQ(std::u16string(a.businessName[1]), u"Lang1");
    EXPECT_EQ(IQVData_Trd_AccList::GetAccUserID(1), kUser);

    Qdt_Trd_FundAccItem fundItem;
    ASSERT_TRUE(IQVData_Trd_AccList::GetFundAccItem(900, &fundItem));
    EXPECT_EQ(fundItem.market, 2);
    EXPECT_EQ(fundItem.extValue, 0x0100);  // flag 3 false, flag 4 true
}

// Each failed fetch ends with one 31627 carrying its code; nothing is stored.
TEST_F(HKCCAccListTest, FailuresEndTheFetch) {
    VLCmd2008::Response refusedEmpty;
    refusedEmpty.set_result(VLCmd2008::no_auth);
    refusedEmpty.set_be_uid64(kUser);
    refusedEmpty.mutable_data_non_ok()->set_err_text("");
    auto refused = refusedEmpty;
    refused.mutable_data_non_ok()->set_err_text("no");
    const std::string ok = Page(-1, {Account(1, 0)}).SerializeAsString();
    const struct {
        const char* name;
        QV_ProtoRet enRet;
        std::string body;
        int nValue;
    } cases[] = {
        {"3 bytes", QV_ProtoRet_SvrReply, std::string("\0\0\0", 3), -33333},
        {"length beyond the body", QV_ProtoRet_SvrReply, Frame(ok).substr(0, 10), -33333},
        {"refused", QV_ProtoRet_SvrReply, Frame(refused.SerializeAsString()), -1},
        {"refused without text", QV_ProtoRet_SvrReply, Frame(refusedEmpty.SerializeAsString()), -2001},
        {"time-out", QV_ProtoRet_TimeOut, "", -10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.Clear();
        IQVProto_Trd_AccList::QueryAccList(kUser);
        if (c.enRet == QV_ProtoRet_SvrReply)
            ASSERT_TRUE(m_server.AnswerBytes(m_server.Last(kCmd), c.body));
        else
            ASSERT_TRUE(m_server.Fail(m_server.Last(kCmd), c.enRet));
        ASSERT_TRUE(m_events.PumpUntilCount(1));
        EXPECT_EQ(m_events.Events()[0].nValue, static_cast<unsigned>(c.nValue));
        EXPECT_EQ(m_server.Count(kCmd), 0u + (&c - cases) + 1);
    }
    EXPECT_TRUE(Stored().empty());
    // The account list is never dumped.
    for (const auto& line : pftest::TakeLogLines()) EXPECT_EQ(line.text.find("Real Name"), std::string::npos);
}

TEST_F(HKCCAccListTest, AReplyToAnEarlierPageIsIgnored) {
    IQVProto_Trd_AccList::QueryAccList(kUser);
    const vltest::SentPacket first = m_server.Last(kCmd);
    IQVProto_Trd_AccList::QueryAccList(kUser);
    ASSERT_TRUE(m_server.AnswerBytes(first, Frame(Page(-1, {Account(1, 0)}).SerializeAsString())));
    EXPECT_TRUE(Stored().empty());
    ASSERT_TRUE(Answer(Page(-1, {Account(2, 0)})));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events().size(), 1u);
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].accountId, 2u);
}

// A server that names a page it already sent, or a list longer than the
// page cap, ends the fetch with -2000 instead of paging for ever.
TEST_F(HKCCAccListTest, PagingEndsOnARepeatedFlagOrTheCap) {
    IQVProto_Trd_AccList::QueryAccList(kUser);
    ASSERT_TRUE(Answer(Page(5, {Account(1, 0)})));
    ASSERT_TRUE(Answer(Page(5, {Account(2, 0)})));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nValue, static_cast<unsigned>(-2000));
    EXPECT_EQ(m_server.Count(kCmd), 2u);

    m_events.Clear();
    m_layer.Trade().ClearSent();
    IQVProto_Trd_AccList::SetPageCapSetting(3);
    IQVProto_Trd_AccList::QueryAccList(kUser);
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(Answer(Page(i, {Account(static_cast<std::uint64_t>(i), 0)})));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nValue, static_cast<unsigned>(-2000));
    EXPECT_EQ(m_server.Count(kCmd), 3u);
    EXPECT_TRUE(Stored().empty());
}

// A duplicate account ends that page's conversion with -2000; the fetch goes
// on and stores what was gathered.
TEST_F(HKCCAccListTest, DuplicateAccountsReportButContinue) {
    IQVProto_Trd_AccList::QueryAccList(kUser);
    ASSERT_TRUE(Answer(Page(1, {Account(1, 0), Account(1, 0), Account(3, 0)})));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nValue, static_cast<unsigned>(-2000));
    ASSERT_TRUE(Answer(Page(-1, {Account(2, 0)})));
    ASSERT_TRUE(m_events.PumpUntilCount(2));
    EXPECT_EQ(m_events.Events()[1].nValue, 0u);
    EXPECT_EQ(Stored().size(), 2u);
}
