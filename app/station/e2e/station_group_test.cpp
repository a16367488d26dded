// The main process's station against a real tab process (vl_station_tab):
// a subscription the tab makes reaches the main's subscription manager once,
// under the tab's owner key and probe set.
#include <AppStation/CProcMsgTransferStation.h>

#include <Common/IMessageDispatch.h>
#include <Conductor/QotSubMgr.h>
#include <Eventide/IEventide.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <platform/windows.h>
#include <testing/LoopDriver.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Change {
    std::string op;
    std::uint64_t owner;
    std::vector<std::uint64_t> stocks, types;
    int prob;
    bool operator==(const Change&) const = default;
};

class RecordingSubMgr : public QotSub::CQotSubMgr {
public:
    bool SubLot(std::uint64_t o, const std::uint64_t* s, int n, const std::uint64_t* t, int c, int p) override {
        calls.push_back({"SubLot", o, {s, s + n}, {t, t + c}, p});
        return true;
    }
    std::vector<Change> calls;
};

TEST(StationGroup, ATabsSubscriptionReachesTheMainOnce) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ASSERT_TRUE(qv_common::IMessageDispatch::Init());
    IEventide::Init();
    ITabIPCMgr::SetInitInfo(0, 0, 0, 0);
    ASSERT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
    ITabIPCMgr::SetTabProgram(
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vl_station_tab").string());
    ITabIPCMgr::Init();
    RecordingSubMgr mgr;
    QotSub::IQotSubMgr::sm_pSubMgrImp = &mgr;
    CProcMsgTransferStation station;
    station.Init();
    std::vector<unsigned> exits;
    qv_common::IMessageDispatch::Bind(
        ITabIPCMgr::kExitChannel, [&](unsigned, unsigned code, qv_common::MsgBodyPtr) { exits.push_back(code); },
        &exits);

    ASSERT_TRUE(ITabIPCMgr::CreateTabProcess(101));
    EXPECT_TRUE(vltest::PumpUntil([&] { return !mgr.calls.empty(); }));
    // Anything doubled would arrive in the meantime.
    (void)vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(mgr.calls, (std::vector<Change>{{"SubLot", 0xABC, {11, 22}, {1, 5}, 4}}));

    ITabIPCMgr::MainProcessExit();
    (void)vltest::PumpUntil([&] { return !exits.empty(); });
    qv_common::IMessageDispatch::UnBind(&exits);
    station.UnInit();
    QotSub::IQotSubMgr::sm_pSubMgrImp = nullptr;
    ITabIPCMgr::Uninit();
    CIPCManageHelper::Uninit();
    IEventide::UnInit();
    qv_common::IMessageDispatch::UnInit();
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace
