// Two tab processes use this process's trade connection: each tab's request
// goes out on it and each reply comes back to the tab that sent it, and to
// no other.
#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Common/IMessageDispatch.h>
#include <Eventide/IEventide.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Linkhouse/ILinkhouse.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <gtest/gtest.h>
#include <platform/windows.h>
#include <sys/wait.h>
#include <testing/LoopDriver.h>
#include <vltesting_broker/BrokerServer.h>

#include <filesystem>
#include <map>
#include <set>

#include "vlqv_msg.pb.h"

namespace {

using brokertest::Bytes;
using brokertest::Request;

struct Report {
    std::int64_t error;
    std::uint32_t pid;
    std::uint32_t answered;
    std::uint32_t sent;
    std::string body;
};

class TabProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/linkhouse_tabXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_folder = tmpl;
        CommSettings::UseFolder(m_folder);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IEventide::Init();
        ILedgerbank::Init(true);
        IData_User::Login_SetUserID(10086);
        IData_User::Login_SetLoginClientKeyBase64("AAECAwQFBgcICQoLDA0ODw==");
        IData_User::Login_SetLoginClientSigBase64("U0lHMQ==");
        ICommConfig::SetCommBlob("App", "Version", "12 3 4567 1203 1203");
        server = std::make_unique<brokertest::BrokerServer>();
        server->On(3001, [](const Request& r) { return std::optional<Bytes>(r.plain); });
        CommSettings::SaveCommInt("Linkhouse", "ConnectPort", server->Port());

        ITabIPCMgr::SetInitInfo(0, 0, 0, 0);
        ASSERT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        ITabIPCMgr::SetTabProgram((self.parent_path() / "linkhouse_tabpeer").string());
        ITabIPCMgr::Init();
        ILinkhouse::Init();
        ASSERT_NE(ICS_TradeProtocolInterface::GetInstance(), nullptr);
        ICS_TradeProtocolInterface::LoadConfig();
        ICS_TradeProtocolInterface::SetIPList("127.0.0.1");
        ASSERT_TRUE(ICS_TradeProtocolInterface::Connect());
        ASSERT_TRUE(vltest::PumpUntil([] { return ICS_TradeProtocolInterface::IsLogin(); }));
        ITabIPCMsgDispatch::Bind(49, [this](unsigned, TabMsgBody b, TabMsgBody*) {
            if (std::int64_t(b->p1()) == -99) {
                ++refused;
                return true;
            }
            reports.push_back({std::int64_t(b->p1()), std::uint32_t(b->p2()), std::uint32_t(b->p3()),
                               std::uint32_t(b->p4()), b->exdata()});
            return true;
        }, this);
        qv_common::IMessageDispatch::Bind(ITabIPCMgr::kExitChannel,
                                          [this](unsigned, unsigned code, qv_common::MsgBodyPtr) {
                                              exitCodes.push_back(code);
                                          },
                                          this);
    }
    void TearDown() override {
        if (ITabIPCMgr::MainProcessExit()) vltest::PumpUntil([&] { return !exitCodes.empty(); });
        ITabIPCMsgDispatch::UnBind(this);
        qv_common::IMessageDispatch::UnBind(this);
        ILinkhouse::UnInit();
        ICS_TradeProtocolInterface::ResetForTesting();
        ITabIPCMgr::Uninit();
        CIPCManageHelper::Uninit();
        server.reset();
        ILedgerbank::UnInit();
        ICommConfig::ResetForTesting();
        IEventide::UnInit();
        qv_common::IMessageDispatch::UnInit();
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        CommSettings::UseFolder("");
        std::filesystem::remove_all(m_folder);
    }

    std::unique_ptr<brokertest::BrokerServer> server;
    std::vector<Report> reports;
    std::vector<unsigned> exitCodes;
    int refused = 0;
    std::string m_folder;
};

TEST_F(TabProcessTest, EachTabsReplyReachesThatTabOnly) {
    ASSERT_TRUE(ITabIPCMgr::CreateTabProcess(101));
    ASSERT_TRUE(ITabIPCMgr::CreateTabProcess(102));
    std::vector<std::uint32_t> tabs;
    ASSERT_TRUE(vltest::PumpUntil([&] {
        auto ids = ITabIPCMgr::GetTabProcessIds();
        tabs.clear();
        if (ids) tabs.assign(ids->begin(), ids->end());
        return tabs.size() == 2;
    }));
    // Each tab learns the trade connection's login state when it logs in;
    // ask again until both have sent (a tab may not be listening yet).
    std::map<std::uint32_t, std::uint64_t> tagOf{{tabs[0], 1}, {tabs[1], 2}};
    int rounds = 0;
    ASSERT_TRUE(vltest::PumpUntil([&] {
        std::set<std::uint32_t> answered;
        for (const auto& r : reports) answered.insert(r.pid);
        if (answered.size() == 2) return true;
        if (++rounds % 20 == 1) {
            for (auto [pid, tag] : tagOf) {
                if (answered.count(pid)) continue;
                auto body = std::make_shared<vlqv_msg::msg_body>();
                body->set_p1(tag);
                ITabIPCMsgDispatch::Send(47, body, true, nullptr, pid);
            }
        }
        return false;
    })) << "refused " << refused << " reports " << reports.size();
    vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(300));  // nothing more comes
    std::map<std::uint32_t, int> perTab;
    for (const Report& r : reports) {
        ++perTab[r.pid];
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.body, "tab" + std::to_string(tagOf[r.pid])) << "a reply reached the wrong tab";
        EXPECT_EQ(r.answered, r.sent) << "the tab's own session";
        EXPECT_NE(r.sent >> 24, 0u) << "tab sessions carry the tab id";
    }
    // A tab asked twice (before it listened) may have sent twice; every
    // reply still went to its sender.
    EXPECT_EQ(perTab.size(), 2u);
}

}  // namespace
