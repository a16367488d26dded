// Time-driven parts of the group protocol, on the fake clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <Common/IMessageDispatch.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Switchyard/SwitchyardHandles.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>
#include <vltesting_ipc/IpcPeer.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;

void RunQueue() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

class GroupTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        ASSERT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
    }
    void TearDown() override {
        ITabIPCMgr::Uninit();
        CIPCManageHelper::Uninit();
        qv_common::IMessageDispatch::UnInit();
    }
    vltest::RuntimeDirScope runtime;
};

// This process plays a tab whose main process (our parent, alive) has no
// endpoint yet: the login is repeated every 500 ms until it gets through,
// and then stops.
TEST_F(GroupTimingTest, TabLoginRepeatsEvery500MsUntilItGetsThrough) {
    vltest::FakeClock clock;
    const auto mainPid = static_cast<std::uint32_t>(getppid());
    ITabIPCMgr::SetInitInfo(77, 1, mainPid, 1);
    ITabIPCMgr::Init();  // first login: no endpoint to reach
    RunQueue();

    std::atomic<int> logins{0};
    CSwitchyardRequestHandle counter;
    ISwitchyard* fakeMain = nullptr;
    const tagSwitchyardNode node{3, mainPid, 80};
    ASSERT_EQ(S_OK, GetSwitchyardManager()->CreateIpc(CIPCManageHelper::kNetName, &node, &fakeMain));
    void* init = nullptr;
    fakeMain->QueryInterface(IID_ISwitchyardInit, &init);
    auto* control = static_cast<ISwitchyardInit*>(init);
    clock.Advance(499);
    RunQueue();
    EXPECT_EQ(logins.load(), 0);
    // The main process's endpoint appears; the next retry reaches it.
    counter.Attach([&](ISwitchyardMessage*) -> long { ++logins; return E_FAIL; }, fakeMain, 300);
    control->Open(this);
    clock.Advance(1);
    ASSERT_TRUE(vltest::PumpUntil([&] { return logins == 1; }));
    for (int i = 0; i < 4; ++i) {
        clock.Advance(500);
        RunQueue();
    }
    Sleep(0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(logins.load(), 1);  // no more retries once one got through
    counter.Detach();
    control->Shutdown();
    control->Release();
    fakeMain->Release();
}

// A tab that ignores the exit order: the main process gives up after 5 s.
TEST_F(GroupTimingTest, MainExitFallsBackAfterFiveSeconds) {
    ITabIPCMgr::SetInitInfo(0, 0, 0, 0);
    ITabIPCMgr::SetTabProgram(vltest::PeerProgram());
    ITabIPCMgr::Init();
    std::vector<unsigned> codes;
    int owner;
    qv_common::IMessageDispatch::Bind(ITabIPCMgr::kExitChannel,
                                      [&](unsigned, unsigned code, qv_common::MsgBodyPtr) { codes.push_back(code); },
                                      &owner);
    EXPECT_FALSE(ITabIPCMgr::MainProcessExit());  // no tab: nothing to wait for
    bool loggedIn = false;
    ITabIPCMsgDispatch::Bind(1, [&](unsigned, TabMsgBody, TabMsgBody*) { return loggedIn = true; }, &owner);
    setenv("VL_PEER_STUBBORN", "1", 1);
    ASSERT_TRUE(ITabIPCMgr::CreateTabProcess(5));
    unsetenv("VL_PEER_STUBBORN");
    const std::uint32_t tab = ITabIPCMgr::GetTabProcessIds()->front();
    // Killed at the end and awaited, so the group store is ours alone to close.
    struct Killer {
        HANDLE process;
        ~Killer() {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
    } killer{OpenProcess(SYNCHRONIZE, FALSE, tab)};
    ASSERT_TRUE(vltest::PumpUntil([&] { return loggedIn; }));
    vltest::FakeClock clock;
    EXPECT_TRUE(ITabIPCMgr::MainProcessExit());
    clock.Advance(4999);
    RunQueue();
    EXPECT_TRUE(codes.empty());
    clock.Advance(1);
    ASSERT_TRUE(vltest::PumpUntil([&] { return !codes.empty(); }));
    EXPECT_EQ(codes, std::vector<unsigned>{2});
    qv_common::IMessageDispatch::UnBind(&owner);
    ITabIPCMsgDispatch::UnBind(&owner);
}

}  // namespace
