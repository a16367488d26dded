// Server notices: built-in actions and events by key, handlers by key, and
// the refusals.
#include <Common/IMessageDispatch.h>
#include <Conductor/ICC_SvrNotify.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_Message.h>
#include <Ledgerbank/IData_PersonalInfo.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_TradeAccList.h>
#include <Ledgerbank/IData_User.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include "ConductorPush.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vltest::WarnProbe;

constexpr unsigned kSentinel = 0x1FFF0;

std::string Notice(int main, int sub, const std::string& content, int contentLength = -1) {
    const std::uint32_t n = contentLength < 0 ? std::uint32_t(content.size()) : std::uint32_t(contentLength);
    std::string out{char(main), char(sub), char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return out + content;
}
std::string BE64(std::uint64_t v) {
    std::string s;
    for (int i = 7; i >= 0; --i) s.push_back(char(v >> (8 * i)));
    return s;
}
std::string BE16(unsigned v) { return {char(v >> 8), char(v)}; }
std::string BE32(std::uint32_t v) { return BE16(v >> 16) + BE16(v & 0xFFFF); }

struct Ev {
    unsigned id, value;
    std::int64_t p1, p2;
    bool operator==(const Ev&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{" << e.id << "," << e.value << "," << e.p1 << "," << e.p2 << "}";
}

class SvrNotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IMgr_Event::Init();
        recorder = std::make_unique<vltest::EventRecorder>(std::initializer_list<unsigned>{
            3045, 3046, 3047, 3048, 3049, 3050, 3051, 3052, 3054, 3055, 3056, 3057, 3058, 3065,
            3066, 3070, 3091, kSentinel});
        ICC_SvrNotify::Init();
    }
    void TearDown() override {
        ICC_SvrNotify::UnInit();
        recorder.reset();
        IMgr_Event::UnInit();
        qv_common::IMessageDispatch::UnInit();
        IData_TradeAccList::Clear();
        IData_ServerInfo::Clear();
        IData_User::Clear();
    }
    // The events the notice raised (posted events drain before the sentinel).
    std::vector<Ev> Process(const std::string& notice) {
        recorder->Clear();
        ICC_SvrNotify::OnNotify(notice.data(), int(notice.size()));
        IMgr_Event::NotifyEvent(kSentinel, 0, OMLParam(), true);
        std::vector<Ev> out;
        for (int i = 0; i < 100 && recorder->EventsOf(kSentinel).empty(); ++i)
            EXPECT_TRUE(recorder->PumpUntilCount(recorder->Events().size() + 1));
        for (const auto& e : recorder->Events())
            if (e.nEventID != kSentinel) out.push_back({e.nEventID, e.nValue, e.p[0], e.p[1]});
        return out;
    }
    std::unique_ptr<vltest::EventRecorder> recorder;
};

TEST_F(SvrNotifyTest, EventsByKey) {
    const std::uint64_t acc = 0x0102030405060708ull;
    const struct {
        std::string notice;
        std::vector<Ev> events;
        int failedChecks;
    } cases[] = {
        {Notice(0, 0, ""), {{3045, 0, 0, 0}}, 0},
        {Notice(0, 0, "x"), {}, 1},  // a trailing byte: unreadable
        {Notice(0, 1, "\x09"), {{3046, 9, 0, 0}}, 0},
        {Notice(0, 2, "\x03"), {{3047, 3, 0, 0}}, 0},
        {Notice(0, 3, BE64(acc)), {{3048, 0, std::int64_t(acc), 0}}, 0},
        {Notice(0, 4, ""), {{3049, 0, 0, 0}}, 0},
        {Notice(0, 6, BE64(acc) + "\x02"), {{3051, 2, std::int64_t(acc), 0}}, 0},
        {Notice(0, 7, "\x05"), {{3052, 5, 0, 0}}, 0},
        {Notice(0, 11, ""), {{3056, 0, 0, 0}}, 0},
        {Notice(0, 12, "\x01"), {{3057, 0, 1, 0}}, 0},
        {Notice(0, 17, "\x01"), {{3091, 0, 0, 0}}, 0},
        {Notice(0, 17, "\x02"), {}, 0},
        {Notice(0, 30, BE64(7)), {{3058, 0, 7, 0}}, 0},
        {Notice(0, 30, "abc"), {{3058, 0, 0, 0}}, 1},  // the event even unread
        {Notice(0, 99, ""), {}, 2},                    // unknown sub type of main 0
        {Notice(2, 5, ""), {}, 1},                     // unknown key
        {Notice(4, 0, "anything"), {}, 0},
        {std::string("\x00\x00\x00", 3), {}, 1},      // no header
        // The content length names bytes the body does not hold.
        {Notice(0, 0, "", 100), {}, 1},
    };
    for (const auto& c : cases) {
        WarnProbe probe;
        EXPECT_EQ(Process(c.notice), c.events) << testing::PrintToString(c.notice);
        EXPECT_EQ(probe.CountFrom("CC_SvrNotify.cpp"), c.failedChecks) << testing::PrintToString(c.notice);
    }
}

TEST_F(SvrNotifyTest, DataCenterActions) {
    const std::uint64_t acc = 77;
    Process(Notice(0, 2, "\x04"));
    EXPECT_EQ(IData_ServerInfo::GetMarketState_HKS(), 4);

    // Flag 1: recorded as set, no event; flag 0 with trade locked: no event.
    EXPECT_TRUE(Process(Notice(0, 5, BE64(acc) + std::string("\x01\x00", 2))).empty());
    EXPECT_TRUE(IData_TradeAccList::IsTradePassBeenSet(acc));
    IData_User::Login_SetTradeLocked(acc, true);
    EXPECT_TRUE(Process(Notice(0, 5, BE64(acc) + std::string("\x00\x00", 2))).empty());
    IData_User::Login_SetTradeLocked(acc, false);
    EXPECT_EQ(Process(Notice(0, 5, BE64(acc) + std::string("\x00\x00", 2))),
              (std::vector<Ev>{{3050, 0, 77, 0}}));


    // 511 bytes fit a 512-byte field; 512 do not.
    WarnProbe probe;
    EXPECT_EQ(Process(Notice(0, 9, BE64(3) + BE16(511) + std::string(511, 'd'))),
              (std::vector<Ev>{{3054, 0, 3, 0}}));
    char desc[512] = {};
    IData_ServerInfo::GetHuiShouXinDaiDesc(desc);
    EXPECT_EQ(std::string(desc), std::string(511, 'd'));
    EXPECT_TRUE(Process(Notice(0, 9, BE64(3) + BE16(512) + std::string(512, 'e'))).empty());
    IData_ServerInfo::GetHuiShouXinDaiDesc(desc);
    EXPECT_EQ(desc[0], 'd');
    EXPECT_EQ(probe.CountFrom("CC_SvrNotify.cpp"), 1);
}

TEST_F(SvrNotifyTest, TokenStateNeedsBothFields) {
    push::TokenEnableStatusChangedPush msg;
    msg.set_token_bind(1);
    const std::string onlyBind = msg.SerializeAsString();
    EXPECT_TRUE(Process(Notice(0, 14, onlyBind)).empty());
    msg.set_token_enable(0);
    EXPECT_EQ(Process(Notice(0, 14, msg.SerializeAsString())), (std::vector<Ev>{{3070, 0, 0, 0}}));
    bool bind = false, enable = true;
    ASSERT_TRUE(IData_PersonalInfo::GetTokenStateInfo(&bind, &enable));
    EXPECT_TRUE(bind);
    EXPECT_FALSE(enable);
}

TEST_F(SvrNotifyTest, MessagesAndUnreadCounts) {
    // Count 3 with two complete pairs: both stored, no event.
    const std::string pairs = BE16(3) + BE16(1) + BE16(4) + BE16(2) + BE16(6) + BE16(3);
    WarnProbe probe;
    EXPECT_TRUE(Process(Notice(1, 0, pairs)).empty());
    EXPECT_EQ(IData_Message::GetUnReadMsgCount(1), 4);
    EXPECT_EQ(IData_Message::GetUnReadMsgCount(2), 6);
    EXPECT_EQ(probe.CountFrom("CC_SvrNotify.cpp"), 1);

    const std::string message = std::string("\x02") + BE32(900) + BE32(5) + "\x05title" +
                                BE16(4) + "body";
    EXPECT_EQ(Process(Notice(1, 1, message)), (std::vector<Ev>{{3066, 0, 2, 900}}));
    auto stored = std::make_unique<Dts_Message>();
    ASSERT_TRUE(IData_Message::GetMessageEx(2, 900, stored.get()));
    EXPECT_STREQ(stored->title, "title");
    EXPECT_EQ(std::u16string(stored->titleW), u"title");
    EXPECT_STREQ(stored->content, "body");
    EXPECT_EQ(stored->value, 5u);
}

TEST_F(SvrNotifyTest, HandlersByKey) {
    struct Call {
        std::u16string key;
        std::string content;
        std::string whole;
    };
    std::vector<Call> calls;
    int owner1 = 0, owner2 = 0;
    auto record = [&](std::uint16_t, const std::u16string& key, qv_cs_error error,
                      const char* content, std::uint32_t length, CallBackNotifyParameter* p) {
        EXPECT_EQ(error, qv_cs_err_ok);
        calls.push_back({key, std::string(content, length), std::string(p->pNotify, p->nNotifyLen)});
    };
    ASSERT_TRUE(ICC_SvrNotify::BindNotifyCmd(1005, u"4:0", record, &owner1));
    ASSERT_TRUE(ICC_SvrNotify::BindNotifyCmd(1005, u"4:0",
                                             [&](auto...) { ADD_FAILURE() << "second binding"; },
                                             &owner2));
    ASSERT_TRUE(ICC_SvrNotify::BindNotifyCmd(1005, u"2:5", record, &owner1));
    // The content length is the header's, here shorter than what follows.
    const std::string refresh = Notice(4, 0, "buying-power", 6);
    Process(refresh);
    Process(Notice(2, 5, "odd"));
    Process(Notice(0, 0, "", 50));  // unreadable: no handler gets it
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].key, u"4:0");
    EXPECT_EQ(calls[0].content, "buying");
    EXPECT_EQ(calls[0].whole, refresh);
    EXPECT_EQ(calls[1].key, u"2:5");
    EXPECT_EQ(calls[1].content, "odd");

    ICC_SvrNotify::Unbind(&owner1);
    Process(refresh);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(SvrNotifyTest, ConnectionsDeliverOnlyClean) {
    std::vector<std::u16string> keys;
    ASSERT_TRUE(ICC_SvrNotify::BindNotifyCmd(
        1005, u"4:0", [&](std::uint16_t, const std::u16string& k, auto...) { keys.push_back(k); },
        this));
    ICC_SvrNotify::UnInit();  // rebuilt below after the connection facades exist
    ICS_LoginProtocolInterface::GetInstance();
    ICS_TradeProtocolInterface::GetInstance();
    ICS_DataProtocolInterface::GetInstance();
    ICC_SvrNotify::Init();
    ASSERT_TRUE(ICC_SvrNotify::BindNotifyCmd(
        1005, u"4:0", [&](std::uint16_t, const std::u16string& k, auto...) { keys.push_back(k); },
        this));
    const std::string n = Notice(4, 0, "");
    WarnProbe probe;
    ICS_LoginProtocolInterface::OnCmdCallback(0, 1005, 2, 0, n.data(), std::uint32_t(n.size()));
    ICS_TradeProtocolInterface::OnCmdCallback(0, 2005, 2, 0, n.data(), std::uint32_t(n.size()));
    ICS_DataProtocolInterface::OnCmdCallback(0, 4005, 2, 0, n.data(), std::uint32_t(n.size()));
    ICS_DataProtocolInterface::OnCmdCallback(0, 4005, 2, -3, nullptr, 0);
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(probe.Count(), 0);
    ICC_SvrNotify::UnInit();
    ICS_LoginProtocolInterface::ResetForTesting();
    ICS_TradeProtocolInterface::ResetForTesting();
    ICS_DataProtocolInterface::ResetForTesting();
}

TEST(SvrNotifyAbsent, BindingRefusedBeforeInit) {
    ICC_SvrNotify::UnInit();
    WarnProbe probe;
    EXPECT_FALSE(ICC_SvrNotify::BindNotifyCmd(1005, u"4:0", [](auto...) {}, &probe));
    EXPECT_FALSE(ICC_SvrNotify::ExistsForTesting());
    EXPECT_TRUE(probe.Expect(1));
}

}  // namespace
