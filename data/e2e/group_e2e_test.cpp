// The user store's trade state across a main process (this test) and a tab
// process (vl_ledgerbank_tab).
#include <Common/IMessageDispatch.h>
#include <Eventide/IEventide.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <platform/windows.h>
#include <sys/wait.h>
#include <testing/LoopDriver.h>
#include <unistd.h>
#include <vlqv_msg.pb.h>
#include <vltesting_ipc/IpcPeer.h>
#include <vltesting_ipc/RelayDouble.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

struct Seen {
    unsigned id;
    std::uint64_t p1, p2;
    std::uint32_t wParam;
};

std::string TabProgram() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vl_ledgerbank_tab")
        .string();
}

class LedgerbankGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stores that keep files (the stock list) keep them here, in
        // this process and in the tab, which inherits the setting.
        char pattern[] = "/tmp/vlgroup-XXXXXX";
        configFolder = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IEventide::Init();
        ITabIPCMgr::SetInitInfo(0, 0, 0, 0);
        ASSERT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
        ITabIPCMgr::SetTabProgram(TabProgram());
        ITabIPCMgr::Init();
        relay.BindMain(1700000000);
        ITallyhouse::InitAll();
        ILedgerbank::Init(true);
        for (unsigned id : {49u, 51u, 52u}) {
            ITabIPCMsgDispatch::Bind(
                id,
                [this](unsigned msgId, TabMsgBody body, TabMsgBody*) {
                    seen.push_back({msgId, body->p1(), body->p2(), body->wparam()});
                    return true;
                },
                this);
        }
        qv_common::IMessageDispatch::Bind(
            ITabIPCMgr::kExitChannel,
            [this](unsigned, unsigned code, qv_common::MsgBodyPtr) { exits.push_back(code); },
            this);
    }
    void TearDown() override {
        ITabIPCMgr::MainProcessExit();
        vltest::PumpUntil([&] { return !exits.empty(); });
        ITabIPCMsgDispatch::UnBind(this);
        qv_common::IMessageDispatch::UnBind(this);
        ILedgerbank::UnInit();
        ITallyhouse::UnInitAll();
        ITabIPCMgr::Uninit();
        CIPCManageHelper::Uninit();
        IEventide::UnInit();
        qv_common::IMessageDispatch::UnInit();
        if (tab) waitpid(static_cast<pid_t>(tab), nullptr, 0);
        unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(configFolder, ignored);
    }
    const Seen* Find(unsigned id, std::size_t nth = 0) const {
        for (const Seen& s : seen)
            if (s.id == id && nth-- == 0) return &s;
        return nullptr;
    }
    // Starts the tab and waits until its stores exist.
    void StartTab() {
        ASSERT_TRUE(ITabIPCMgr::CreateTabProcess(101));
        ASSERT_TRUE(vltest::PumpUntil([&] { return Find(52) != nullptr; }));
        tab = Find(52)->wParam;
    }
    // Asks the tab (message 47) and waits for its answer (49).
    std::uint64_t AskTab(std::uint64_t what, std::uint64_t account = 0) {
        const std::size_t before =
            std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.id == 49; });
        auto body = std::make_shared<vlqv_msg::msg_body>();
        body->set_p1(what);
        body->set_p2(account);
        EXPECT_TRUE(ITabIPCMsgDispatch::Send(47, body, true, nullptr, tab));
        EXPECT_TRUE(vltest::PumpUntil([&] { return Find(49, before) != nullptr; }));
        const Seen* answer = Find(49, before);
        return answer ? answer->p1 : ~std::uint64_t{0};
    }

    vltest::RuntimeDirScope runtime;
    std::string configFolder;
    vltest::RelayDouble relay;
    std::vector<Seen> seen;
    std::vector<unsigned> exits;
    std::uint32_t tab = 0;
};

TEST_F(LedgerbankGroupTest, ATabStartedAfterAnUnlockGetsTheStateAndOneUnlockEvent) {
    IData_User::Login_SetUserID(10);
    IData_User::Login_SetTradeLockedAndAccCipher(100, false, "ab", 2);
    StartTab();
    // The state arrives after the tab's start (message 29 is posted).
    ASSERT_TRUE(vltest::PumpUntil([&] { return Find(51) != nullptr; }));
    EXPECT_EQ(Find(51)->p1, 1u);
    EXPECT_EQ(Find(51)->p2, 0u);  // account 100 unlocked in the tab
    EXPECT_EQ(AskTab(2), 1u);     // and raised once
    // The user store's start was not held up while the main's answer waited
    // for the tab (posted: about 10 ms; waited for: over half a second).
    EXPECT_LT(Find(52)->p2, 300u);
}

TEST_F(LedgerbankGroupTest, ALockChangedInATabReachesTheMain) {
    StartTab();
    EXPECT_TRUE(IData_User::Login_IsTradeLocked(77));
    EXPECT_EQ(AskTab(1, 77), 1u);
    EXPECT_TRUE(vltest::PumpUntil([&] { return !IData_User::Login_IsTradeLocked(77); }));
    EXPECT_EQ(AskTab(2), 0u);  // an all-locked start raised no unlock event
}

}  // namespace
