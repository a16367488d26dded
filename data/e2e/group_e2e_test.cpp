// The user store's trade state across a main process (this test) and a tab
// process (vl_ledgerbank_tab).
#include <Common/IMessageDispatch.h>
#include <Eventide/IEventide.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_Dim2Cfg.h>
#include <Ledgerbank/IData_K7R_Ex.h>
#include <Ledgerbank/IData_StockSpread.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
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
        // The tab inherits the data folder, so both read the same common files.
        dataRoot =
            std::filesystem::temp_directory_path() / ("vl_lbgroup_" + std::to_string(getpid()));
        std::filesystem::remove_all(dataRoot);
        setenv("VL_DATA_DIR", dataRoot.c_str(), 1);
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
        IData_K7R_Ex::SetApplyForTesting({});
        unsetenv("VL_DATA_DIR");
        std::filesystem::remove_all(dataRoot);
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
    std::uint64_t AskTab(std::uint64_t what, std::uint64_t account = 0, std::uint64_t p3 = 0,
                         std::uint64_t p4 = 0) {
        const std::size_t before =
            std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.id == 49; });
        auto body = std::make_shared<vlqv_msg::msg_body>();
        body->set_p1(what);
        body->set_p2(account);
        body->set_p3(p3);
        body->set_p4(p4);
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
    std::filesystem::path dataRoot;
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
    // The user store's start did not wait for the main's answer: the state
    // came in later, through the tab's queue.
    EXPECT_EQ(Find(52)->p2, 1u);
}

TEST_F(LedgerbankGroupTest, ALockChangedInATabReachesTheMain) {
    StartTab();
    EXPECT_TRUE(IData_User::Login_IsTradeLocked(77));
    EXPECT_EQ(AskTab(1, 77), 1u);
    EXPECT_TRUE(vltest::PumpUntil([&] { return !IData_User::Login_IsTradeLocked(77); }));
    EXPECT_EQ(AskTab(2), 0u);  // an all-locked start raised no unlock event
}

TEST_F(LedgerbankGroupTest, ADim2CfgChangeMadeInATabReachesTheMain) {
    IData_User::Login_SetUserID(10);
    StartTab();
    ASSERT_EQ(AskTab(3, 4, 77, 1000), 1u);
    Dts_Dim2Cfg_Item* item = nullptr;
    EXPECT_TRUE(vltest::PumpUntil([&] {
        IData_Dim2Cfg::GetConfigData_Delete(item);
        item = IData_Dim2Cfg::GetConfigData(4, 77);
        return item != nullptr;
    }));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->strData, "tab:77");
    EXPECT_EQ(item->nTimeLastModify, 1000u);
    IData_Dim2Cfg::GetConfigData_Delete(item);
    // The main keeps it in the user's file.
    EXPECT_TRUE(std::filesystem::exists(dataRoot / "Users" / "10" / "Dim2Cfg.dat"));
    // A change of the main reaches the tab before a later question: the
    // tab's own bytes differ from the main's again.
    ASSERT_TRUE(IData_Dim2Cfg::UpdateConfigData(4, 77, 2000, "main", 4, false));
    EXPECT_EQ(AskTab(3, 4, 77, 1999), 0u);  // older than the main's change
    EXPECT_EQ(AskTab(3, 4, 77, 3000), 1u);
}

TEST_F(LedgerbankGroupTest, AMultiFragmentTradeChangeIsAppliedOnceWholeInTheOtherProcess) {
    int applies = 0;
    IData_K7R_Ex::SetApplyForTesting([&](QV_IPCSetDataModule module, const OMLParam& param) {
        ++applies;
        return ITallyhouse::OnIPCSetData(module, param);
    });
    StartTab();
    constexpr std::uint64_t kAccount = 555;
    constexpr int kOrders = 3000;  // about 2.4 MiB: three fragments
    ASSERT_EQ(AskTab(4, kOrders, kAccount), 1u);
    // The fragments went before the answer, on the same connection.
    Qdt_Trd_Order* orders = nullptr;
    const int n = IQVData_Trd_Order::GetOrderList(kAccount, &orders);
    ASSERT_EQ(n, kOrders);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(orders[i].nOrderIDHash, static_cast<std::uint64_t>(i + 1));
        ASSERT_EQ(orders[i].quantity, (i + 1) * 10);
    }
    ITallyhouse::DeleteArr(orders);
    EXPECT_EQ(applies, 1);
}

TEST_F(LedgerbankGroupTest, TabsReloadSpreadsOnMessage30) {
    StartTab();
    EXPECT_EQ(AskTab(5, 10005), 0u);  // no tables yet
    tagStockSpreadRow rows[] = {{0, 10'000'000'000, 1'000'000},
                                {10'000'000'000, 20'000'000'000, 5'000'000}};
    tagStockSpreadNew table{7, 2, rows};
    IData_StockSpread::UpdateStockSpread(&table, 1);
    // Message 30 left before the question, on the same connection.
    EXPECT_EQ(AskTab(5, 10005), 1u);
    EXPECT_EQ(AskTab(5, 10001), 0u);
}

}  // namespace
