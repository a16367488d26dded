#include <Conductor/ICC_HttpConfig.h>

#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ErrCode.h>
#include <Ledgerbank/IData_HttpConfig.h>
#include <Ledgerbank/IData_Http_AccBrokerList.h>
#include <Ledgerbank/IData_IM.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Linkhouse/HttpDownloadPool.h>
#include <testing/LoopDriver.h>
#include <vltesting_https/HttpsServer.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using cc_httpconfig::ApplyReply;

std::u16string U(const WCHAR* text) { return std::u16string(text); }

std::vector<Dts_Broker_ForbidTradeInfo> BrokerList() {
    Dts_Broker_ForbidTradeInfo* raw = nullptr;
    const int n = IData_Http_AccBrokerList::GetBrokerForbidTradeList(raw);
    std::vector<Dts_Broker_ForbidTradeInfo> out(raw, raw + std::max(n, 0));
    IData_Http_AccBrokerList::GetBrokerForbidTradeList_Delete(raw);
    return out;
}

TEST(HttpConfigTime, TextsReadAsMinutesOfTheDay) {
    const struct {
        const char* text;
        bool ok;
        int minutes;
    } cases[] = {
        {"04:30", true, 270}, {"0:00", true, 0},    {"23:59", true, 1439}, {"24:00", true, 1440},
        {"24:30", false, 0},  {"23:60", false, 0},  {"2400", false, 0},    {"", false, 0},
        {"9:30:00", false, 0}, {"-1:30", false, 0}, {"a:30", false, 0},    {"9:", false, 0},
    };
    for (const auto& c : cases) {
        int minutes = -7;
        EXPECT_EQ(cc_httpconfig::ParseTimeText(c.text, &minutes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(minutes, c.minutes) << c.text;
        }
    }
}

TEST(HttpConfigSettings, VersionAndUrlFollowTheSettings) {
    ICommConfig::SetCommBlob("App", "Version", "12 34 5 6 7");
    EXPECT_EQ(cc_httpconfig::ClientVersionNumber(), 1234);
    ICommConfig::SetCommBlob("App", "Version", "3.7.1");
    EXPECT_EQ(cc_httpconfig::ClientVersionNumber(), 307);
    ICommConfig::ResetForTesting();
    EXPECT_EQ(cc_httpconfig::ConfigUrl(42),
              u"https://" + std::u16string(u"conf.vlqv.com") +
                  u"/conf/conf_update?user_id=42&web_sig=0&req_conf=simple_conf");
}

class HttpConfigReply : public ::testing::Test {
protected:
    void SetUp() override {
        ILedgerbank::Init(true);
        ILedgerbank::ClearAllData();
        IData_HttpConfig::Clear();
        IData_ErrCode::SetLanguageID(LanguageID_SimplifiedChinese);
    }
    void TearDown() override { ILedgerbank::ClearAllData(); }
    static Dts_USPrePostTradeTime Hours() {
        Dts_USPrePostTradeTime t;
        IData_HttpConfig::GetUSPrePostTradeTime(&t);
        return t;
    }
};

constexpr const char* kTexts = R"("us_pre_market_trade_time": {"start": "4:00", "end": "9:30"},
    "us_post_market_trade_time": {"start": "16:00", "end": "20:00"})";

TEST_F(HttpConfigReply, UsHoursTakeTheConfiguredMinutesOnlyWhenBothWindowsAreOrdered) {
    const struct {
        const char* cfg;
        int pre0, pre1, post0, post1;
    } cases[] = {
        {R"("us_pre_post_cfg": {"pre": {"start": "04:00", "end": "09:30"}, "post": {"start": "16:00", "end": "20:00"}})",
         240, 570, 960, 1200},
        {R"("us_pre_post_cfg": {"pre": {"start": "10:00", "end": "09:30"}, "post": {"start": "16:00", "end": "20:00"}})",
         270, 570, 960, 1440},
        {R"("us_pre_post_cfg": {"pre": {"start": "04:00", "end": "09:30"}, "post": {"start": "16:00", "end": "24:30"}})",
         270, 570, 960, 1440},
        {R"("us_pre_post_cfg": {"pre": {"start": "04:00", "end": "09:30"}})", 270, 570, 960, 1440},
        {R"("other": 1)", 270, 570, 960, 1440},
    };
    for (const auto& c : cases) {
        IData_HttpConfig::Clear();
        ASSERT_TRUE(ApplyReply(std::string(R"({"simple_conf": {)") + c.cfg + "," + kTexts + "}}"));
        const auto t = Hours();
        EXPECT_EQ(std::vector<int>({t.preStart, t.preEnd, t.postStart, t.postEnd}),
                  std::vector<int>({c.pre0, c.pre1, c.post0, c.post1}))
            << c.cfg;
        EXPECT_EQ(U(t.preStartText), u"4:00");
        EXPECT_EQ(U(t.postEndText), u"20:00");
    }
}

TEST_F(HttpConfigReply, UsHoursNeedBothTextSectionsWithFourTexts) {
    const auto before = Hours();
    const char* cfg =
        R"("us_pre_post_cfg": {"pre": {"start": "04:00", "end": "09:30"}, "post": {"start": "16:00", "end": "20:00"}})";
    ASSERT_TRUE(ApplyReply(std::string(R"({"simple_conf": {)") + cfg + "}}"));
    ASSERT_TRUE(ApplyReply(std::string(R"({"simple_conf": {)") + cfg +
                           R"(, "us_pre_market_trade_time": {"start": "4:00", "end": "9:30"},
                                "us_post_market_trade_time": {"start": "", "end": "20:00"}}})"));
    const auto after = Hours();
    EXPECT_EQ(after.preStart, before.preStart);
    EXPECT_EQ(after.postEnd, before.postEnd);
    EXPECT_EQ(U(after.preStartText), U(before.preStartText));
}

TEST_F(HttpConfigReply, LanguageSelectsTheVariant) {
    const std::string reply = R"({"simple_conf": {"hk_cas_tips": {"auction": {"sc": "简体", "tc": "繁體"},
                                  "auction_limit": {"sc": "", "tc": "限"}}}})";
    const struct {
        LanguageID lang;
        std::u16string auction, limit;
    } cases[] = {
        {LanguageID_SimplifiedChinese, u"简体", u""},
        {LanguageID_TraditionalChinese, u"繁體", u"限"},
        {LanguageID_English, u"繁體", u"限"},
    };
    for (const auto& c : cases) {
        IData_HttpConfig::Clear();
        IData_ErrCode::SetLanguageID(c.lang);
        ASSERT_TRUE(ApplyReply(reply));
        WCHAR auction[260] = {}, limit[260] = {};
        IData_HttpConfig::GetHKAuctionTip(auction);
        IData_HttpConfig::GetHKAuctionLimitTip(limit);
        EXPECT_EQ(U(auction), c.auction) << c.lang;
        EXPECT_EQ(U(limit), c.limit) << c.lang;  // an empty text is not stored
    }
}

TEST_F(HttpConfigReply, FlagsAreReadAsTextAndSwitchesAsBooleans) {
    const struct {
        const char* notify;
        bool on;
        const char* tradeSwitch;
        bool forbid;
    } cases[] = {
        {R"("1")", true, "true", true},  {"1", true, "2", true},         {"true", false, "0", false},
        {R"("0")", false, R"("1")", false}, {"null", false, "false", false},
    };
    for (const auto& c : cases) {
        const std::string reply = std::string(R"({"simple_conf": {"trade_pwd_update_tip": {"notify": )") + c.notify +
                                  R"(, "tip_brk": "1", "title": {"sc": "T"}, "url": "https://u"},
             "a_trade_switch": {"pingans": {"trade_switch": )" +
                                  c.tradeSwitch + R"(, "sc": "停", "tc": "停t"}},
             "gws_switch": {"trade_switch": )" +
                                  c.tradeSwitch + R"(, "pc": {"content": {"sc": "C"}, "more": {"sc": "M"}}}}})";
        ASSERT_TRUE(ApplyReply(reply));
        Dts_TradePassUpdateTip tip;
        IData_HttpConfig::GetTradePassUpdateTip(&tip);
        EXPECT_EQ(tip.enabled, c.on) << c.notify;
        EXPECT_TRUE(tip.forced);
        EXPECT_EQ(U(tip.title), u"T");
        EXPECT_EQ(U(tip.text), u"");
        EXPECT_EQ(U(tip.link), u"https://u");
        const auto list = BrokerList();
        ASSERT_EQ(list.size(), 1u);  // only "pingans"
        EXPECT_EQ(list[0].brokerId, 1004);
        EXPECT_EQ(list[0].forbidTrade, c.forbid) << c.tradeSwitch;
        EXPECT_EQ(U(list[0].notice), u"停");
        DtsChangChenUnderCarriage partner{};
        IData_Http_AccBrokerList::GetChangChenUnderCarriageInfo(&partner);
        EXPECT_EQ(partner.value, c.forbid ? 1 : 0);
        EXPECT_EQ(U(partner.text1), u"C");
        EXPECT_EQ(U(partner.text2), u"M");
    }
    // Neither broker: the list is replaced by an empty one.
    ASSERT_TRUE(ApplyReply(R"({"simple_conf": {"a_trade_switch": {}}})"));
    EXPECT_TRUE(BrokerList().empty());
}

TEST_F(HttpConfigReply, LimitOrderTipsCarryOnlyWhatTheReplyGave) {
    ASSERT_TRUE(ApplyReply(R"({"simple_conf": {"hk_limit_order": {
        "limit_order_tips": {"start": "09:00", "end": "09:20"},
        "limit_order_state": {"content": {"tc": "only tc"}}}}})"));
    Dts_LimitOrderTradeTip tip;
    IData_HttpConfig::GetLimitOrderTradeTip(&tip);
    EXPECT_EQ(tip.start, 540);
    EXPECT_EQ(tip.end, 560);
    EXPECT_EQ(U(tip.title), u"");
    EXPECT_EQ(U(tip.content), u"");
    Dts_LimitOrderStateTip state;
    IData_HttpConfig::GetLimitOrderStateTip(&state);
    EXPECT_EQ(U(state.content), u"");

    // Reversed or invalid times store nothing.
    for (const char* times : {R"("start": "10:00", "end": "09:20")", R"("start": "09:00", "end": "9")"}) {
        ASSERT_TRUE(ApplyReply(std::string(R"({"simple_conf": {"hk_limit_order": {"limit_order_tips": {)") + times +
                               R"(, "title": {"sc": "new"}}}}})"));
        IData_HttpConfig::GetLimitOrderTradeTip(&tip);
        EXPECT_EQ(tip.start, 540) << times;
        EXPECT_EQ(U(tip.title), u"") << times;
    }
}

TEST_F(HttpConfigReply, CommonTipsAndTooLongTexts) {
    const std::string tooLong(300, 'x');
    ASSERT_TRUE(ApplyReply(R"({"simple_conf": {
        "odd_lot_trade_tip": {"content": {"sc": "odd"}, "more": {"sc": "more", "urlid": 77}},
        "grey_market_trade_tip": {"content": {"sc": ")" + tooLong + R"("}}}})"));
    Dts_CommonTip odd, grey;
    IData_HttpConfig::GetOddLotTradeTip(&odd);
    IData_HttpConfig::GetGreyMarketTradeTip(&grey);
    EXPECT_EQ(U(odd.content), u"odd");
    EXPECT_EQ(U(odd.more), u"more");
    EXPECT_EQ(odd.linkId, 77);
    EXPECT_EQ(U(grey.content), u"");
    EXPECT_EQ(grey.linkId, 0);
}

TEST_F(HttpConfigReply, HiddenAccountsReplaceTheFilterOnlyWhenAnArray) {
    ASSERT_TRUE(ApplyReply(R"({"simple_conf": {"service_qvid_hidden_list": ["10001", "abc", 20002]}})"));
    EXPECT_TRUE(IData_IM_Roster::IsNeedFilterUserID(10001));
    EXPECT_TRUE(IData_IM_Roster::IsNeedFilterUserID(20002));
    EXPECT_TRUE(IData_IM_Roster::IsNeedFilterUserID(0));
    ASSERT_TRUE(ApplyReply(R"({"simple_conf": {"service_qvid_hidden_list": "10001"}})"));
    EXPECT_TRUE(IData_IM_Roster::IsNeedFilterUserID(20002));
    ASSERT_TRUE(ApplyReply(R"({"simple_conf": {"service_qvid_hidden_list": [30003]}})"));
    EXPECT_FALSE(IData_IM_Roster::IsNeedFilterUserID(10001));
    EXPECT_TRUE(IData_IM_Roster::IsNeedFilterUserID(30003));
}

TEST_F(HttpConfigReply, UnreadableRepliesStoreNothing) {
    for (const char* reply : {"", "{", "[1,2]", R"({"simple_conf": null})", R"({"other": {}})", "\"text\""}) {
        EXPECT_FALSE(ApplyReply(reply)) << reply;
    }
    // Odd shapes inside a section are read as missing, never thrown on.
    EXPECT_TRUE(ApplyReply(R"({"simple_conf": {"hk_cas_tips": [1], "gws_switch": 5,
        "trade_pwd_update_tip": {"title": "flat", "notify": {"a": 1}}, "a_trade_switch": {"gws": []}}})"));
    const auto list = BrokerList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].brokerId, 1002);
    EXPECT_FALSE(list[0].forbidTrade);
}

// Against the loopback HTTPS server with the test CA, through the HTTP pool.
class HttpConfigFetch : public HttpConfigReply {
protected:
    void SetUp() override {
        HttpConfigReply::SetUp();
        m_dir = fs::temp_directory_path() /
                ("vlconf_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir / "settings");
        fs::create_directories(m_dir / "run");
        fs::permissions(m_dir / "run", fs::perms::owner_all);
        ::setenv("VL_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
        CommSettings::UseFolder((m_dir / "settings").string());
        ASSERT_TRUE(CommSettings::SaveCommBlob("Linkhouse", "CaBundle", vltest::HttpsServer::CaBundle()));
        ASSERT_TRUE(CommSettings::SaveCommBlob("Conductor", "ConfigHost", "localhost:" + std::to_string(m_server.Port())));
        ICommConfig::SetCommBlob("App", "Version", "5 12 0 0 0");
        IData_User::Login_SetUserID(8765);
        IHttpDownloadPool::Init();
    }
    void TearDown() override {
        ICC_HttpConfig::UnInit();
        Release();
        IHttpDownloadPool::Uninit();
        ICommConfig::ResetForTesting();
        CommSettings::UseFolder("");
        ::unsetenv("VL_RUNTIME_DIR");
        fs::remove_all(m_dir);
        HttpConfigReply::TearDown();
    }
    void Release() {
        std::lock_guard lock(m_mu);
        m_release = true;
        m_cv.notify_all();
    }
    std::size_t FilesLeft() const {
        const fs::path folder = m_dir / "run" / "httpconfig";
        if (!fs::exists(folder)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    static std::string Tip(const char* text) {
        return std::string(R"({"simple_conf": {"hk_cas_tips": {"auction": {"sc": ")") + text + R"("}}}})";
    }
    static std::u16string AuctionTip() {
        WCHAR tip[260] = {};
        IData_HttpConfig::GetHKAuctionTip(tip);
        return tip;
    }

    fs::path m_dir;
    vltest::HttpsServer m_server;
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_release = false;
};

TEST_F(HttpConfigFetch, ARequestCarriesTheQueryAndHeadersAndItsReplyIsStored) {
    std::string query;
    m_server.Get("/conf/conf_update", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mu);
        query = req.get_param_value("user_id") + "|" + req.get_param_value("web_sig") + "|" +
                req.get_param_value("req_conf");
        res.set_content(Tip("fetched"), "application/json");
    });
    ASSERT_TRUE(ICC_HttpConfig::GetConfig());
    // The target file waits in the private folder, mode 0700.
    struct stat st {};
    ASSERT_EQ(::stat((m_dir / "run" / "httpconfig").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(vltest::PumpUntil([] { return AuctionTip() == u"fetched"; }));
    ASSERT_TRUE(vltest::PumpUntil([&] { return FilesLeft() == 0; }));
    const auto seen = m_server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/conf/conf_update");
    auto header = [&](const char* name) {
        const auto it = seen[0].headers.find(name);
        return it == seen[0].headers.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(header("X-Velnor-Client-Type"), "win");
    EXPECT_EQ(header("X-Velnor-Client-Version"), "512");
    EXPECT_EQ(header("Content-Type"), "application/json");
    std::lock_guard lock(m_mu);
    EXPECT_EQ(query, "8765|0|simple_conf");
}

TEST_F(HttpConfigFetch, ASecondRequestCancelsTheFirstAndOnlyItsReplyIsApplied) {
    int calls = 0;
    m_server.Get("/conf/conf_update", [&](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(m_mu);
        const bool first = ++calls == 1;
        if (first) m_cv.wait(lock, [&] { return m_release; });
        res.set_content(Tip(first ? "first" : "second"), "application/json");
        (void)req;
    });
    ASSERT_TRUE(ICC_HttpConfig::GetConfig());
    ASSERT_TRUE(vltest::WaitUntil([&] {
        std::lock_guard lock(m_mu);
        return calls == 1;
    }));
    ASSERT_TRUE(ICC_HttpConfig::GetConfig());
    ASSERT_TRUE(vltest::PumpUntil([] { return AuctionTip() == u"second"; }));
    Release();
    ASSERT_TRUE(vltest::PumpUntil([&] { return FilesLeft() == 0; }));
    EXPECT_EQ(AuctionTip(), u"second");
}

TEST_F(HttpConfigFetch, FailuresStoreNothingAndLeaveNoFile) {
    m_server.Get("/conf/conf_update", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{not json", "application/json");
    });
    IData_HttpConfig::SetHKAuctionTip(u"kept");
    ASSERT_TRUE(ICC_HttpConfig::GetConfig());
    ASSERT_TRUE(vltest::PumpUntil([&] { return m_server.RequestCount() == 1 && FilesLeft() == 0; }));
    EXPECT_EQ(AuctionTip(), u"kept");
    // A certificate no trusted root vouches for is refused.
    vltest::HttpsServer rogue(vltest::HttpsServer::Scheme::Https, vltest::HttpsServer::Trust::SelfSigned);
    rogue.Get("/conf/conf_update", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Tip("rogue"), "application/json");
    });
    ASSERT_TRUE(CommSettings::SaveCommBlob("Conductor", "ConfigHost", "localhost:" + std::to_string(rogue.Port())));
    ASSERT_TRUE(ICC_HttpConfig::GetConfig());
    ASSERT_TRUE(vltest::PumpUntil([&] { return FilesLeft() == 0; }));
    EXPECT_EQ(AuctionTip(), u"kept");
}

}  // namespace
