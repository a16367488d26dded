// The stock database shared by the processes of a group: this process is the
// main, vl_stocklist_tab a tab with its own stock list on the same files.
#include <Common/IMessageDispatch.h>
#include <Eventide/IEventide.h>
#include <Ledgerbank/IData_NewStockList.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <VLCmd6515.pb.h>
#include <gtest/gtest.h>
#include <platform/windows.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <testing/LoopDriver.h>
#include <unistd.h>
#include <vlqv_msg.pb.h>
#include <vltesting_ipc/IpcPeer.h>
#include <vltesting_ipc/RelayDouble.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

struct Seen {
    unsigned id;
    std::uint64_t p1;
};

std::string TabProgram() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vl_stocklist_tab")
        .string();
}

VLCMD6515::CSStockItem Item(std::int64_t id, const std::string& code) {
    VLCMD6515::CSStockItem item;
    item.set_stock_id(id);
    item.set_sequence(1);
    item.set_code(code);
    item.set_instrument_type(3);
    return item;
}

class StockListGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vlstockgroup-XXXXXX";
        folder = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);  // both processes' files
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IEventide::Init();
        ITabIPCMgr::SetInitInfo(0, 0, 0, 0);
        ASSERT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
        ITabIPCMgr::SetTabProgram(TabProgram());
        ITabIPCMgr::Init();
        relay.BindMain(1700000000);
        for (unsigned id : {49u, 51u, 52u}) {
            ITabIPCMsgDispatch::Bind(
                id,
                [this](unsigned msgId, TabMsgBody body, TabMsgBody*) {
                    seen.push_back({msgId, body->p1()});
                    return true;
                },
                this);
        }
        qv_common::IMessageDispatch::Bind(
            ITabIPCMgr::kExitChannel,
            [this](unsigned, unsigned code, qv_common::MsgBodyPtr) { exits.push_back(code); },
            this);
        IData_NewStockList::Init();
        ASSERT_TRUE(vltest::PumpUntil(
            [] { return IData_NewStockList::GetArrayMaxSequence() != ~std::uint64_t{0}; }));
    }
    void TearDown() override {
        ITabIPCMgr::MainProcessExit();
        vltest::PumpUntil([&] { return !exits.empty(); });
        ITabIPCMsgDispatch::UnBind(this);
        qv_common::IMessageDispatch::UnBind(this);
        IData_NewStockList::UnInit();
        ITabIPCMgr::Uninit();
        CIPCManageHelper::Uninit();
        IEventide::UnInit();
        qv_common::IMessageDispatch::UnInit();
        if (tab) waitpid(static_cast<pid_t>(tab), nullptr, 0);
        unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    const Seen* Find(unsigned id, std::size_t nth = 0) const {
        for (const Seen& s : seen)
            if (s.id == id && nth-- == 0) return &s;
        return nullptr;
    }
    void StartTab() {
        ASSERT_TRUE(ITabIPCMgr::CreateTabProcess(101));
        ASSERT_TRUE(vltest::PumpUntil([&] { return Find(52) != nullptr; }));
        const auto ids = ITabIPCMgr::GetTabProcessIds();
        if (ids && !ids->empty()) tab = ids->front();
    }
    std::uint64_t AskTab(std::uint64_t what, std::uint64_t arg = 0) {
        const std::size_t before =
            std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.id == 49; });
        auto body = std::make_shared<vlqv_msg::msg_body>();
        body->set_p1(what);
        body->set_p2(arg);
        EXPECT_TRUE(ITabIPCMsgDispatch::Send(47, body, true, nullptr, 0));
        EXPECT_TRUE(vltest::PumpUntil([&] { return Find(49, before) != nullptr; }));
        const Seen* answer = Find(49, before);
        return answer ? answer->p1 : ~std::uint64_t{0};
    }
    // Feeds one page and commits it; the commit's outcome code, or -2 when
    // the commit was refused.
    int Commit(const std::vector<VLCMD6515::CSStockItem>& items, std::uint64_t sumId) {
        VLCMD6515::StockList_Rsp page;
        page.set_result(0);
        for (const auto& item : items) *page.add_stock_list() = item;
        const std::string bytes = page.SerializeAsString();
        IData_NewStockList::UpdateStocks(bytes.data(), static_cast<int>(bytes.size()), 1);
        int outcome = -1;
        bool accepted = false;
        vltest::PumpUntil([&] {
            accepted = IData_NewStockList::Commit(sumId, items.size(), 5, 1,
                                                  [&](int code, std::int64_t) { outcome = code; });
            return accepted;
        }, std::chrono::milliseconds(2000));
        if (!accepted) return -2;
        EXPECT_TRUE(vltest::PumpUntil([&] { return outcome != -1; }));
        return outcome;
    }
    std::string Primary() const { return folder + "/VLQV/1.0/Common/stock.db"; }

    vltest::RuntimeDirScope runtime;
    vltest::RelayDouble relay;
    std::string folder;
    std::vector<Seen> seen;
    std::vector<unsigned> exits;
    std::uint32_t tab = 0;
};

TEST_F(StockListGroupTest, ACommitInTheMainRaisesTheCommittedEventInTheTab) {
    StartTab();
    EXPECT_EQ(0u, AskTab(1, 700));
    ASSERT_EQ(0, Commit({Item(700, "00700")}, 700));
    ASSERT_TRUE(vltest::PumpUntil([&] { return Find(51) != nullptr; }));
    EXPECT_EQ(1u, Find(51)->p1);
    // The tab reads the written stock from the shared file.
    EXPECT_EQ(1u, AskTab(1, 700));
}

TEST_F(StockListGroupTest, ARebuildNeverRemovesTheFileFromUnderAnotherProcess) {
    ASSERT_EQ(0, Commit({Item(700, "00700")}, 700));
    StartTab();
    struct stat before {};
    ASSERT_EQ(0, stat(Primary().c_str(), &before));
    EXPECT_EQ(before.st_ino, AskTab(4));
    // The main is told the file failed its check: it rebuilds, but the tab
    // still has the file open, so the file stays where it is.
    auto body = std::make_shared<vlqv_msg::msg_body>();
    qv_common::IMessageDispatch::Send(310, 1, body, true);
    vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    struct stat after {};
    ASSERT_EQ(0, stat(Primary().c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(1u, AskTab(1, 700));
    EXPECT_NE(nullptr, IData_NewStockList::GetStock(700));
}

TEST_F(StockListGroupTest, CommitsOfTwoProcessesAreSerialised) {
    StartTab();
    ASSERT_EQ(1u, AskTab(2));  // the tab writes: it holds the write mutex
    EXPECT_EQ(-2, Commit({Item(1, "00001")}, 1));
    EXPECT_EQ(nullptr, IData_NewStockList::GetStock(99));  // the store still answers
    ASSERT_EQ(1u, AskTab(3));
    EXPECT_EQ(0, Commit({Item(2, "00002")}, 2));
}

}  // namespace
