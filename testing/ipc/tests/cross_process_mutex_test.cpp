// Named mutexes between processes: the peer helper takes one and dies with it.
#include <gtest/gtest.h>

#include <platform/windows.h>
#include <vltesting_ipc/IpcPeer.h>

#include <thread>

namespace {

TEST(NamedMutexAcrossProcesses, ExistsElsewhereWaitsAndIsAbandonedByAKill) {
    vltest::RuntimeDirScope runtime;
    vltest::IpcPeer holder;
    ASSERT_TRUE(holder.Start({"mutex", "Global\\GroupLock"}));
    EXPECT_EQ(holder.ReadyLine(), "ready 0");  // it made the mutex
    HANDLE mutex = CreateMutexW(nullptr, TRUE, u"Global\\GroupLock");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(mutex, 100), WAIT_TIMEOUT);  // the other process owns it
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.Kill();
    });
    EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_ABANDONED_0);
    killer.join();
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursion on top
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    // A second process now finds it free, and not abandoned any more.
    vltest::IpcPeer next;
    ASSERT_TRUE(next.Start({"mutex", "Global\\GroupLock"}));
    EXPECT_EQ(next.ReadyLine(), "ready 183");
    next.Kill();
    CloseHandle(mutex);
    EXPECT_EQ(runtime.Files(), std::vector<std::string>{});
}

}  // namespace
