// Notices and user files end to end: the real connection layer logged in to
// the loopback broker, the control center's services bound through its table.
#include <Common/CommUtil.h>
#include <Conductor/CC_RecordHelpers.h>
#include <Conductor/CC_TradeAccList.h>
#include <Conductor/ICC_SvrNotify.h>
#include <Conductor/ICC_UserCfg.h>
#include <Conductor/IConductor.h>
#include <Eventide/IMgr_Event.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_TradeAccList.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/IData_UserSyncCfg.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include <filesystem>
#include <fstream>

#include "CCCmd2008.pb.h"
#include "LinkTestSupport.h"

namespace {

using brokertest::Bytes;
using brokertest::Request;

Bytes BE(std::uint64_t v, int n) {
    Bytes b;
    for (int i = n - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
    return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class ConductorBroker : public linktest::LinkTest {
protected:
    static void SetUpTestSuite() { ILedgerbank::Init(true); }
    static void TearDownTestSuite() { ILedgerbank::UnInit(); }
    void SetUp() override {
        LinkTest::SetUp();
        IMgr_Event::Init();
        char tmpl[] = "/tmp/conductor_e2eXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        IComm_Path::SetDataRootForTesting(std::u16string(m_root.begin(), m_root.end()));
        IComm_Path::SetLoginUserID(10086);
        std::filesystem::create_directories(m_root + "/Users/10086");
        IData_User::Login_SetUserID(10086);
        IData_User::Login_SetLoginClientKeyBase64("AAECAwQFBgcICQoLDA0ODw==");
        IData_User::Login_SetLoginClientSigBase64("U0lHMQ==");
        ICommConfig::SetCommBlob("App", "Version", "12 3 4567 1203 1203");
        ConnectAll();
        IConductor::Init();
        IConductor::InitNetCallBackImpl();
    }
    void TearDown() override {
        IConductor::UnInit();
        ICS_LoginProtocolInterface::ResetForTesting();
        ICS_TradeProtocolInterface::ResetForTesting();
        ICS_DataProtocolInterface::ResetForTesting();
        ICommConfig::ResetForTesting();
        IMgr_Event::UnInit();
        LinkTest::TearDown();
        IComm_Path::SetLoginUserID(0);
        std::filesystem::remove_all(m_root);
    }
    template <class F>
    void Connect() {
        ASSERT_NE(F::GetInstance(), nullptr);
        F::LoadConfig();
        F::SetIPList("127.0.0.1");
        ASSERT_TRUE(F::Connect());
        ASSERT_TRUE(Until([] { return F::IsLogin(); }));
    }
    void ConnectAll() {
        Connect<ICS_LoginProtocolInterface>();
        Connect<ICS_TradeProtocolInterface>();
        Connect<ICS_DataProtocolInterface>();
    }
    std::string UserFile(const std::string& name) { return m_root + "/Users/10086/" + name; }
    std::string m_root;
};

TEST_F(ConductorBroker, NoticesOnAllThreeConnections) {
    vltest::EventRecorder events{3047, 3052, 3045};
    std::vector<std::string> refresh;
    ASSERT_TRUE(ICC_SvrNotify::BindNotifyCmd(
        1005, u"4:0",
        [&](std::uint16_t, const std::u16string&, qv_cs_error, const char* c, std::uint32_t n,
            CallBackNotifyParameter*) { refresh.emplace_back(c, n); },
        this));
    server->Push(1005, Cat({Bytes{4, 0}, BE(3, 4), Text("buy")}));
    server->Push(2005, Cat({Bytes{0, 2}, BE(1, 4), Bytes{6}}));
    server->Push(4005, Cat({Bytes{0, 7}, BE(1, 4), Bytes{9}}));
    ASSERT_TRUE(events.PumpUntilCount(2));
    ASSERT_TRUE(Until([&] { return !refresh.empty(); }));
    EXPECT_EQ(refresh, (std::vector<std::string>{"buy"}));
    EXPECT_EQ(IData_ServerInfo::GetMarketState_HKS(), 6);
    ASSERT_EQ(events.EventsOf(3047).size(), 1u);
    EXPECT_EQ(events.EventsOf(3047)[0].nValue, 6u);
    ASSERT_EQ(events.EventsOf(3052).size(), 1u);
    EXPECT_EQ(events.EventsOf(3052)[0].nValue, 9u);
    ICC_SvrNotify::Unbind(this);
}

TEST_F(ConductorBroker, UserFileDownloadUploadAndSync) {
    const Bytes hotkeys = Text("ctrl+q=quote\n");
    server->On(1102, [&](const Request& r) -> std::optional<Bytes> {
        // user id, count 1, the file's item id
        if (r.plain.size() != 12) return Bytes{};
        const std::uint16_t item = std::uint16_t(r.plain[10] << 8 | r.plain[11]);
        return Cat({Bytes{0}, BE(10086, 8), BE(1, 2), BE(item, 2), BE(hotkeys.size(), 2), hotkeys});
    });
    server->On(1101, [&](const Request&) -> std::optional<Bytes> {
        return Cat({Bytes{0}, BE(10086, 8)});
    });
    std::vector<std::int64_t> results;
    qv_common::IMessageDispatch::Bind(
        1, [&](unsigned, unsigned code, qv_common::MsgBodyPtr b) {
            if (code == 4) results.push_back(std::int64_t(b->p1()));
        },
        this);

    std::uint32_t session = 0;
    // Not downloaded yet: the upload is a no-op that succeeds.
    EXPECT_TRUE(ICC_UserCfg::UploadHotKeyFile(&session));
    EXPECT_EQ(server->CountOf(1101), 0u);

    ASSERT_TRUE(ICC_UserCfg::DownloadHotKeyFile(&session));
    ASSERT_TRUE(Until([&] { return !results.empty(); }));
    EXPECT_EQ(results, (std::vector<std::int64_t>{0}));
    EXPECT_TRUE(ICC_UserCfg::IsDownloadHotKeyOK());
    std::ifstream in(UserFile("HotKey.cfg"), std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), hotkeys);

    // The user edits the file; the upload carries it whole as one item.
    const Bytes edited = Text("ctrl+t=trade\n");
    std::ofstream(UserFile("HotKey.cfg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(edited.data()), std::streamsize(edited.size()));
    ASSERT_TRUE(ICC_UserCfg::UploadHotKeyFile(&session));
    ASSERT_TRUE(Until([&] { return server->CountOf(1101) == 1; }));
    const Request upload = server->Requests().back();
    EXPECT_EQ(upload.plain, Cat({BE(10086, 8), BE(1, 2), BE(34544, 2), BE(edited.size(), 2), edited}));

    // A pushed settings change reaches the data center.
    vltest::EventRecorder events{2826};
    server->Push(1103, Cat({BE(55, 8), BE(2, 2), BE(7001, 2), BE(4, 2), BE(42, 4), BE(7002, 2),
                            BE(2, 2), BE(1, 2)}));
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events()[0].p[0], 55);
    const auto* pushed = IData_UserSyncCfg::GetPushSyncCfgMap_uint32();
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->count(7001), 1u);
    EXPECT_EQ(pushed->at(7001), 42u);
    EXPECT_EQ(pushed->count(7002), 0u);  // length 2: skipped
    qv_common::IMessageDispatch::UnBind(this);
}

TEST_F(ConductorBroker, DownloadRepliesByCase) {
    // The reply package is chosen per case; bus code per file, event for the
    // panel layout.
    Bytes package;
    int replyError = 0;
    server->On(1102, [&](const Request&) -> std::optional<Bytes> {
        return Cat({Bytes{std::uint8_t(std::int8_t(replyError))}, BE(10086, 8), package});
    });
    std::vector<std::pair<unsigned, std::int64_t>> bus;
    qv_common::IMessageDispatch::Bind(
        1, [&](unsigned, unsigned code, qv_common::MsgBodyPtr b) {
            bus.emplace_back(code, std::int64_t(b->p1()));
        },
        this);
    const auto item = [](std::uint16_t id, const std::string& data) {
        return Cat({BE(id, 2), BE(data.size(), 2), Text(data)});
    };
    const struct {
        const char* name;
        Bytes package;
        int error;
        std::int64_t result;
        bool written;
    } cases[] = {
        {"wanted item last", Cat({BE(2, 2), item(34540, "other"), item(34544, "keys")}), 0, 0, true},
        {"wanted item not last", Cat({BE(2, 2), item(34544, "keys"), item(34540, "other")}), 0, 0, false},
        {"one byte too many", Cat({BE(1, 2), item(34544, "keys"), Bytes{0}}), 0, -101, false},
        // The item ends the reply, so it is written before the missing one
        // fails the package.
        {"count beyond the items", Cat({BE(2, 2), item(34544, "keys")}), 0, -101, true},
        {"item past the end", Cat({BE(1, 2), BE(34544, 2), BE(50, 2), Text("keys")}), 0, -101, false},
        {"server error", {}, 5, 5, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(UserFile("HotKey.cfg"));
        package = c.package;
        replyError = c.error;
        bus.clear();
        std::uint32_t session = 0;
        ASSERT_TRUE(ICC_UserCfg::DownloadHotKeyFile(&session)) << c.name;
        ASSERT_TRUE(Until([&] { return !bus.empty(); })) << c.name;
        EXPECT_EQ(bus[0], std::make_pair(4u, c.result)) << c.name;
        EXPECT_EQ(std::filesystem::exists(UserFile("HotKey.cfg")), c.written) << c.name;
    }
    qv_common::IMessageDispatch::UnBind(this);
}

TEST_F(ConductorBroker, OnlyTheLatestDownloadIsTakenAndResetForgetsIt) {
    server->Park(1102, true);
    server->On(1102, [&](const Request& r) -> std::optional<Bytes> {
        const std::string tag = r.session % 2 ? "odd" : "even";
        return Cat({Bytes{0}, BE(10086, 8), BE(1, 2), BE(34544, 2), BE(tag.size(), 2), Text(tag)});
    });
    int replies = 0;
    qv_common::IMessageDispatch::Bind(
        1, [&](unsigned, unsigned code, qv_common::MsgBodyPtr) { replies += code == 4; }, this);
    std::uint32_t first = 0, second = 0;
    ASSERT_TRUE(ICC_UserCfg::DownloadHotKeyFile(&first));
    ASSERT_TRUE(ICC_UserCfg::DownloadHotKeyFile(&second));
    ASSERT_TRUE(Until([&] { return server->CountOf(1102) == 2; }));
    server->ReleaseParked();
    ASSERT_TRUE(Until([&] { return replies == 1; }));
    linktest::RunQueued();
    EXPECT_EQ(replies, 1);
    std::ifstream in(UserFile("HotKey.cfg"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), second % 2 ? "odd" : "even");

    ICC_UserCfg::Reset();
    EXPECT_FALSE(ICC_UserCfg::IsDownloadHotKeyOK());
    std::uint32_t session = 0;
    EXPECT_TRUE(ICC_UserCfg::UploadHotKeyFile(&session));
    qv_common::IMessageDispatch::UnBind(this);
}

TEST_F(ConductorBroker, OversizedFileIsRefusedNotCut) {
    server->On(1102, [&](const Request&) -> std::optional<Bytes> {
        return Cat({Bytes{0}, BE(10086, 8), BE(1, 2), BE(34544, 2), BE(1, 2), Text("k")});
    });
    std::uint32_t session = 0;
    ASSERT_TRUE(ICC_UserCfg::DownloadHotKeyFile(&session));
    ASSERT_TRUE(Until([] { return ICC_UserCfg::IsDownloadHotKeyOK(); }));
    std::ofstream(UserFile("HotKey.cfg"), std::ios::binary) << std::string(65536, 'x');
    EXPECT_FALSE(ICC_UserCfg::UploadHotKeyFile(&session));
    std::ofstream(UserFile("HotKey.cfg"), std::ios::binary) << std::string(65535, 'x');
    EXPECT_TRUE(ICC_UserCfg::UploadHotKeyFile(&session));
    ASSERT_TRUE(Until([&] { return server->CountOf(1101) == 1; }));
    EXPECT_EQ(server->Requests().back().plain.size(), 8u + 2 + 2 + 2 + 65535);
}

TEST_F(ConductorBroker, SettingsPushWithLongTextFailsWhole) {
    vltest::EventRecorder events{2826};
    IData_UserSyncCfg::ClearPushSyncCfgMap_uint32();
    server->Push(1103, Cat({BE(1, 8), BE(2, 2), BE(7001, 2), BE(4, 2), BE(42, 4), BE(2181, 2),
                            BE(16, 2), Text(std::string(16, 't'))}));
    server->Push(1103, Cat({BE(2, 8), BE(1, 2), BE(2181, 2), BE(15, 2), Text(std::string(15, 't'))}));
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events()[0].p[0], 2);  // only the second push was taken
    const auto* pushed = IData_UserSyncCfg::GetPushSyncCfgMap_uint32();
    EXPECT_TRUE(!pushed || pushed->count(7001) == 0);
}

CC_TradeAccList* g_accList = nullptr;
void AccListAnswer(std::uint32_t session, int error, const char* body, std::uint32_t length) {
    if (g_accList) g_accList->OnGetAccList(session, error, body, int(length));
}

TEST_F(ConductorBroker, AccountListPagesAreAskedInTurnAndStoredTogether) {
    // Three pages: 0 -> 1 -> 2 -> last, one account each.
    server->On(2008, [](const Request& r) -> std::optional<Bytes> {
        CCCmd2008::Request req;
        if (!CC_UnpackMsgWithLen(reinterpret_cast<const char*>(r.plain.data()), int(r.plain.size()), &req))
            return Bytes{};
        CCCmd2008::Response rsp;
        rsp.set_result(CCCmd2008::ok);
        rsp.set_be_uid64(req.be_uid64());
        auto* ok = rsp.mutable_data_ok();
        ok->set_next_page_flag(req.page_flag() == 2 ? -1 : req.page_flag() + 1);
        ok->set_trd_pswd_mode(CCUsrTrdAcc::TPM_UNIFIED);
        auto* acc = ok->add_acc_list();
        acc->set_id(100 + std::uint64_t(req.page_flag()));
        acc->mutable_broker()->set_id(1001);
        acc->mutable_broker()->set_name("V");
        acc->mutable_broker()->set_long_name("Velnor");
        acc->set_market_id(CCUsrTrdAcc::HK_SEC);
        acc->set_intra_acc_id(1);
        acc->mutable_user_profile()->set_uid(1);
        acc->mutable_user_profile()->set_uid64(req.be_uid64());
        acc->mutable_user_profile()->set_nick("n");
        acc->mutable_user_profile()->set_real_name("r");
        acc->set_type(CCUsrTrdAcc::CASH);
        acc->set_state(CCUsrTrdAcc::OPENED);
        acc->set_card_number("12345678");
        for (int f : {9, 10, 11, 12, 13, 15})
            acc->GetReflection()->SetBool(acc, acc->GetDescriptor()->FindFieldByNumber(f), false);
        acc->set_mixed_state(CCUsrTrdAcc::MS_NORMAL);
        std::string framed;
        CC_PackMsgWithLen(&rsp, framed);
        return Bytes(framed.begin(), framed.end());
    });
    vltest::EventRecorder events{CC_TradeAccList::kEventAccList};
    CC_TradeAccList list;
    g_accList = &list;
    ASSERT_TRUE(ICS_TradeProtocolInterface::AddCallBack_Answer(2008, &AccListAnswer));
    unsigned serial = 0;
    ASSERT_TRUE(list.GetAccList(&serial, 10086));
    ASSERT_NE(serial, 0u);
    ASSERT_TRUE(events.PumpUntilCount(1));
    g_accList = nullptr;

    std::vector<int> asked;
    for (const Request& r : server->Requests()) {
        if (r.command != 2008) continue;
        CCCmd2008::Request req;
        ASSERT_TRUE(CC_UnpackMsgWithLen(reinterpret_cast<const char*>(r.plain.data()), int(r.plain.size()), &req));
        EXPECT_EQ(req.be_uid64(), 10086u);
        asked.push_back(req.page_flag());
    }
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
    const auto seen = events.EventsOf(CC_TradeAccList::kEventAccList);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].nValue, 0u);
    EXPECT_EQ(seen[0].p[0], std::int64_t(serial));
    EXPECT_EQ(seen[0].p[1], 10086);
    Dts_TradeAccItem* stored = nullptr;
    ASSERT_EQ(IData_TradeAccList::GetAccList(10086, TradeMarket_HK, &stored), 3);
    EXPECT_EQ(stored[0].accountId, 100u);
    EXPECT_EQ(stored[2].accountId, 102u);
    EXPECT_EQ(std::u16string(stored[1].displayCardNumber), u"1234 5678");
    IData_TradeAccList::GetAccList_Delete(stored);
    EXPECT_TRUE(list.IsSvrRetSucceed());
    EXPECT_EQ(list.CookieInnerForTesting(), 0);
}

}  // namespace
