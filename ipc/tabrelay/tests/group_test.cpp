#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <signal.h>

#include <Common/IMessageDispatch.h>
#include <Eventide/IEventide.h>
#include <Eventide/OMLParam.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <platform/windows.h>
#include <testing/LoopDriver.h>
#include <vlqv_msg.pb.h>
#include <vltesting_ipc/IpcPeer.h>
#include <vltesting_ipc/RelayDouble.h>

#include <dirent.h>

#include <map>
#include <set>

namespace {

using namespace std::chrono_literals;

struct Seen {
    unsigned id;
    std::uint64_t p1, p2, p3, p4;
    std::uint32_t wParam;
    std::string exData;
    std::string describe;
};

constexpr std::uint64_t kServerTime = 1700000000;

std::vector<std::string> ShmObjectsOf(std::uint32_t mainPid) {
    std::vector<std::string> found;
    const std::string needle = "_" + std::to_string(mainPid) + "_Common";
    if (DIR* dir = opendir("/dev/shm")) {
        while (const dirent* e = readdir(dir)) {
            if (std::string(e->d_name).find(needle) != std::string::npos) found.push_back(e->d_name);
        }
        closedir(dir);
    }
    return found;
}

// This test process is the main process of a group with two tabs (the peer
// helper in its tab mode).
class GroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IEventide::Init();
        ITabIPCMgr::SetInitInfo(0, 0, 0, 0);
        ASSERT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
        ITabIPCMgr::SetTabProgram(vltest::PeerProgram());
        ITabIPCMgr::Init();
        relay.BindMain(kServerTime);
        for (unsigned id : {1u, 32u, 48u, 49u, 50u, 51u, 52u}) {
            ITabIPCMsgDispatch::Bind(id, [this](unsigned msgId, TabMsgBody body, TabMsgBody* reply) {
                seen.push_back({msgId, body->p1(), body->p2(), body->p3(), body->p4(),
                                body->wparam(), body->exdata(), body->describe()});
                if (msgId == 48) *reply = std::make_shared<vlqv_msg::msg_body>();
                return true;
            }, this);
        }
        qv_common::IMessageDispatch::Bind(ITabIPCMgr::kExitChannel,
                                          [this](unsigned, unsigned code, qv_common::MsgBodyPtr) {
                                              exitCodes.push_back(code);
                                          }, this);
        ASSERT_TRUE(ITabIPCMgr::CreateTabProcess(101));
        ASSERT_TRUE(ITabIPCMgr::CreateTabProcess(102));
        // Each tab logs in and gets four login-info messages and the server
        // time (which goes to every tab at each login).
        ASSERT_TRUE(vltest::PumpUntil([&] {
            return Count(1) == 2 && Count(52) == 2 && Reported("18") == 8 && Reported("22") >= 2;
        }));
        for (const Seen& s : seen) {
            if (s.id == 52) tabs[s.p1] = s.wParam;  // tab id -> process id
        }
        ASSERT_EQ(tabs.size(), 2u);
        a = tabs.begin()->second;
        b = std::next(tabs.begin())->second;
        loginSeen = seen;
        seen.clear();
    }
    void TearDown() override {
        ITabIPCMgr::MainProcessExit();
        vltest::PumpUntil([&] { return !exitCodes.empty(); });
        ITabIPCMsgDispatch::UnBind(this);
        qv_common::IMessageDispatch::UnBind(this);
        ITabIPCMgr::Uninit();
        CIPCManageHelper::Uninit();
        IEventide::UnInit();
        qv_common::IMessageDispatch::UnInit();
        for (std::uint32_t pid : {a, b}) waitpid(static_cast<pid_t>(pid), nullptr, 0);
    }
    std::size_t Reported(const char* relayId) const {
        return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) {
            return s.id == 32 && s.describe == relayId;
        }));
    }
    std::size_t Count(unsigned id) const {
        return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.id == id; }));
    }
    // Who reported getting message 48, and from whom.
    std::multiset<std::pair<std::uint32_t, std::uint32_t>> Receipts() const {
        std::multiset<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const Seen& s : seen) {
            if (s.id == 48) out.insert({GetCurrentProcessId(), s.wParam});
            if (s.id == 50) out.insert({s.wParam, static_cast<std::uint32_t>(s.p2)});
        }
        return out;
    }
    vltest::RuntimeDirScope runtime;
    vltest::RelayDouble relay;
    std::vector<Seen> seen;
    std::vector<Seen> loginSeen;
    std::vector<unsigned> exitCodes;
    std::map<std::uint64_t, std::uint32_t> tabs;
    std::uint32_t a = 0, b = 0;
};

TEST_F(GroupTest, RoutesFromTheMainAndFromATab) {
    const std::uint32_t self = GetCurrentProcessId();
    EXPECT_EQ(ITabIPCMgr::GetTabProcessIds()->size(), 2u);
    EXPECT_EQ(tabs.begin()->first, 1u);  // tab ids 1 and 2
    EXPECT_EQ(std::next(tabs.begin())->first, 2u);

    using R = std::multiset<std::pair<std::uint32_t, std::uint32_t>>;
    // From the main process, synchronously with replies.
    TabMsgReplies replies;
    EXPECT_TRUE(ITabIPCMsgDispatch::Send(48, std::make_shared<vlqv_msg::msg_body>(), false, &replies, 0));
    ASSERT_TRUE(replies);
    EXPECT_EQ(replies->size(), 2u);
    ASSERT_TRUE(vltest::PumpUntil([&] { return Receipts().size() == 2; }));
    EXPECT_EQ(Receipts(), (R{{a, self}, {b, self}}));
    seen.clear();
    EXPECT_TRUE(ITabIPCMsgDispatch::SendAll(48, std::make_shared<vlqv_msg::msg_body>(), false, nullptr));
    ASSERT_TRUE(vltest::PumpUntil([&] { return Receipts().size() == 3; }));
    EXPECT_EQ(Receipts(), (R{{self, self}, {a, self}, {b, self}}));
    seen.clear();
    EXPECT_FALSE(ITabIPCMsgDispatch::SendToMain(48, nullptr, true, nullptr));
    EXPECT_TRUE(ITabIPCMsgDispatch::SendToTab(48, nullptr, true, nullptr));
    ASSERT_TRUE(vltest::PumpUntil([&] { return Receipts().size() == 2; }));
    seen.clear();

    // From tab a, run by message 47.
    struct Route {
        const char* name;
        std::uint64_t kind;
        std::uint64_t target;
        bool result;
        R receipts;
        std::uint64_t replies;
        std::uint32_t firstReplyFrom;
    };
    const Route routes[] = {
        {"Send to all: main and, relayed, the other tab", 1, 0, true, {{self, a}, {b, a}}, 1, self},
        {"Send to the other tab: through main, not at main", 2, b, true, {{b, a}}, 1, b},
        {"SendAll: itself too", 3, 0, true, {{a, a}, {self, a}, {b, a}}, 2, a},
        {"SendToMain", 4, 0, true, {{self, a}}, 1, self},
        {"SendToTab in a tab", 5, 0, false, {}, 0, 0},
    };
    for (const Route& r : routes) {
        auto order = std::make_shared<vlqv_msg::msg_body>();
        order->set_p1(r.kind);
        order->set_p2(r.target);
        ASSERT_TRUE(ITabIPCMsgDispatch::Send(47, order, true, nullptr, a)) << r.name;
        ASSERT_TRUE(vltest::PumpUntil([&] { return Count(49) == 1; })) << r.name;
        vltest::PumpUntil([&] { return Receipts().size() >= r.receipts.size(); }, 3s);
        Sleep(100);  // anything unexpected would arrive meanwhile
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        const Seen result = *std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.id == 49; });
        EXPECT_EQ(result.p1 == 1, r.result) << r.name;
        EXPECT_EQ(result.p2, r.replies) << r.name;
        EXPECT_EQ(result.p3, r.firstReplyFrom) << r.name;
        EXPECT_EQ(Receipts(), r.receipts) << r.name;
        seen.clear();
    }
}

TEST_F(GroupTest, TabsReachTheServersThroughTheMainProcess) {
    // The login answers arrived during set-up: per tab one login-info message
    // per connection type, then the server time, all from the main process.
    std::map<std::string, int> kinds;
    for (const Seen& s : loginSeen) {
        if (s.id != 32) continue;
        ++kinds[s.describe];
        EXPECT_EQ(s.wParam, GetCurrentProcessId());
        if (s.describe == "18") {
            EXPECT_EQ(s.exData, "login-" + std::to_string(s.p1));
            EXPECT_EQ(s.p2, s.p1 == 3 ? 0u : 1u);
        } else {
            EXPECT_EQ(s.p1, kServerTime);
        }
    }
    EXPECT_EQ(kinds["18"], 8);
    EXPECT_GE(kinds["22"], 2);
    EXPECT_LE(kinds["22"], 4);
    ASSERT_EQ(relay.records.size(), 0u);
    seen.clear();
    auto order = std::make_shared<vlqv_msg::msg_body>();
    order->set_p1(6);
    ASSERT_TRUE(ITabIPCMsgDispatch::Send(47, order, true, nullptr, a));
    ASSERT_TRUE(vltest::PumpUntil([&] { return Count(49) == 1 && Reported("20") == 1; }));
    const Seen sent = *std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.id == 49; });
    EXPECT_EQ(sent.p1, 1u);
    const std::uint64_t tabId = std::find_if(tabs.begin(), tabs.end(), [&](auto& t) { return t.second == a; })->first;
    EXPECT_EQ(sent.p3 >> 24, tabId);  // the tab id on top of the session
    ASSERT_EQ(relay.records.size(), 1u);
    const auto& request = relay.records[0];
    EXPECT_EQ(request.id, 2u);
    EXPECT_EQ(request.wParam, a);
    EXPECT_EQ(request.p1, 2u);
    EXPECT_EQ(request.p2, 2009u);
    EXPECT_EQ(request.p3, sent.p3);
    EXPECT_EQ(request.exData, "req");
    const Seen answer = *std::find_if(seen.begin(), seen.end(), [](const Seen& s) {
        return s.id == 32 && s.describe == "20";
    });
    EXPECT_EQ(answer.describe, "20");
    EXPECT_EQ(answer.wParam, GetCurrentProcessId());
    EXPECT_EQ(answer.p1, 2u);
    EXPECT_EQ(answer.p2, sent.p3);
    EXPECT_EQ(answer.p3, 2009u);
    EXPECT_EQ(answer.p4, 1u);
    EXPECT_EQ(answer.exData, "req");
}

TEST_F(GroupTest, ForwardedEventsReachEveryTab) {
    OMLParam param(7, 8, 9, 10, 11);
    param.SetExData("data", 4);
    ITabIPCMsgDispatch::NotifyEventideent(14000, 5, param, false);
    ASSERT_TRUE(vltest::PumpUntil([&] { return Count(51) == 2; }));
    for (const Seen& s : seen) {
        if (s.id != 51) continue;
        EXPECT_EQ(s.p1, 5u);
        EXPECT_EQ(s.p2, 7u);
        EXPECT_EQ(s.exData, "data");
    }
}

TEST_F(GroupTest, MainExitEndsWithTheLastTab) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ITabIPCMgr::MainProcessExit());
    ASSERT_TRUE(vltest::PumpUntil([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(exitCodes, std::vector<unsigned>{2});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4500ms);  // not the 5 s fallback
    EXPECT_TRUE(ITabIPCMgr::GetTabProcessIds()->empty());
}

TEST(GroupMainKilled, TabsEndAndNothingRemains) {
    vltest::RuntimeDirScope runtime;
    prctl(PR_SET_CHILD_SUBREAPER, 1);  // the orphaned tabs come to us
    vltest::IpcPeer main;
    ASSERT_TRUE(main.Start({"groupmain"}));
    // "ready <main> <tab> <tab>" was consumed by Start; the tabs follow from ps-like data.
    std::vector<pid_t> tabsOfMain;
    if (DIR* dir = opendir("/proc")) {
        while (const dirent* e = readdir(dir)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0) continue;
            std::FILE* f = std::fopen(("/proc/" + std::string(e->d_name) + "/stat").c_str(), "r");
            if (!f) continue;
            int ppid = 0;
            char state;
            if (std::fscanf(f, "%*d %*s %c %d", &state, &ppid) == 2 && ppid == main.Pid()) tabsOfMain.push_back(pid);
            std::fclose(f);
        }
        closedir(dir);
    }
    ASSERT_EQ(tabsOfMain.size(), 2u);
    const auto mainPid = static_cast<std::uint32_t>(main.Pid());
    const auto start = std::chrono::steady_clock::now();
    main.Kill();
    std::set<std::string> lines;
    for (int i = 0; i < 2; ++i) lines.insert(main.ReadLine(3000));
    for (pid_t pid : tabsOfMain) {
        EXPECT_TRUE(lines.count("exit1 " + std::to_string(pid))) << pid;
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    // The last tab out took the group store with it; the sockets and locks
    // of the dead main went with the tabs' sweeps.
    EXPECT_EQ(ShmObjectsOf(mainPid), std::vector<std::string>{});
    EXPECT_EQ(runtime.Files(), std::vector<std::string>{});
}

}  // namespace
