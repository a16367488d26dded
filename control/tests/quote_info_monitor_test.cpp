#include <Conductor/CMonitorThread.h>
#include <Conductor/ICC_QuoteInfo.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_conductor/QuoteInfoStandIn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

TEST(QuoteInfo, ForwardsWhileInstalledOnly) {
    vltest::WarnProbe probe;
    int price = -1;
    EXPECT_FALSE(ICC_QuoteInfo::ReSubAll());
    EXPECT_FALSE(ICC_QuoteInfo::GetThePrice(1, price));
    EXPECT_EQ(price, -1);
    EXPECT_TRUE(probe.Expect(2));

    vltest::QuoteInfoStandIn quotes;
    quotes.prices[700] = 3125;
    quotes.darkStates[700] = 2;
    ICC_QuoteInfo::SetImpl(&quotes);
    EXPECT_TRUE(ICC_QuoteInfo::GetThePrice(700, price));
    EXPECT_EQ(price, 3125);
    int state = 0;
    EXPECT_TRUE(ICC_QuoteInfo::GetDarkTradeState(700, state));
    EXPECT_EQ(state, 2);
    double ratio = 0;
    EXPECT_FALSE(ICC_QuoteInfo::GetShortSellRatio(700, ratio));  // the implementation's answer
    const char* codes[] = {"00700", "09988"};
    EXPECT_TRUE(ICC_QuoteInfo::SubRTInfo_Lot(codes, 2, 0, 0));
    EXPECT_TRUE(ICC_QuoteInfo::ReSubAll());
    EXPECT_EQ(quotes.calls, (std::vector<std::string>{"Sub 00700", "Sub 09988", "ReSubAll"}));
    EXPECT_TRUE(probe.Expect(0));

    ICC_QuoteInfo::RemoveImpl();
    EXPECT_FALSE(ICC_QuoteInfo::SubRTInfo("00700", 0, 0));
    EXPECT_TRUE(probe.Expect(1));
}

pid_t SpawnSleeper() {
    pid_t pid = 0;
    char arg0[] = "sleep", arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    EXPECT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
    return pid;
}

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

class Observer : public IALiveMonitorHandle {
public:
    void OnMonitorDead() override {
        if (restart) restart();
        ++deaths;  // after the restart, so a reader of the count sees it
    }
    bool IsAlive() override { return true; }
    std::atomic<int> deaths{0};
    std::function<void()> restart;
};

TEST(MonitorThread, ToldOnceThenStops) {
    const pid_t child = SpawnSleeper();
    Observer observer;
    CMonitorThread monitor;
    monitor.SetObserver(&observer);
    monitor.SetCheckInterval(20);
    monitor.StartMonitor(std::uint32_t(child));
    EXPECT_TRUE(monitor.IsRunning());
    EXPECT_TRUE(vltest::WaitUntil([&] { return monitor.IsMonitorAlive(); }));
    Kill(child);
    EXPECT_TRUE(vltest::WaitUntil([&] { return !monitor.IsRunning(); }));
    EXPECT_EQ(observer.deaths, 1);
}

TEST(MonitorThread, ObserverThatRestartsKeepsTheWatch) {
    pid_t first = SpawnSleeper();
    pid_t second = 0;
    Observer observer;
    CMonitorThread monitor;
    observer.restart = [&] {
        if (second) return;
        second = SpawnSleeper();
        monitor.SetProcessId(std::uint32_t(second));
        monitor.ClearStopAfterDeath();
    };
    monitor.SetObserver(&observer);
    monitor.SetCheckInterval(20);
    monitor.StartMonitor(std::uint32_t(first));
    Kill(first);
    EXPECT_TRUE(vltest::WaitUntil([&] { return observer.deaths == 1; }));
    EXPECT_TRUE(monitor.IsRunning());
    Kill(second);
    EXPECT_TRUE(vltest::WaitUntil([&] { return !monitor.IsRunning(); }));
    EXPECT_EQ(observer.deaths, 2);
}

TEST(MonitorThread, StopWhileWatchingAndWithoutThread) {
    CMonitorThread idle;
    idle.StopMonitor();
    EXPECT_TRUE(idle.IsStopRequested());
    EXPECT_FALSE(idle.IsRunning());

    const pid_t child = SpawnSleeper();
    Observer observer;
    CMonitorThread monitor;
    monitor.SetObserver(&observer);
    monitor.StartMonitor(std::uint32_t(child));
    monitor.StopMonitor();
    EXPECT_FALSE(monitor.IsRunning());
    Kill(child);
    EXPECT_EQ(observer.deaths, 0);
}

}  // namespace
