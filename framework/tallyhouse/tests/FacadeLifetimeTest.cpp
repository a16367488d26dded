// A store taken down while other threads still call it.
#include <Tallyhouse/IQVData_Qot_Bulletin.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "StoreTestSupport.h"

namespace {

// UnInit used to delete the store object while another thread was inside one
// of its operations (a use after free under the address checker); callers
// are now refused while it is absent and waited for while it goes.
TEST_F(StoresTest, StoreTeardownWhileOtherThreadsCallIn) {
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    auto work = [&] {
        Qdt_Qot_Bulletin b;
        b.nID = 1;
        b.nTime = 10;
        while (!stop) {
            IQVData_Qot_Bulletin::AddItemList(7, QV_BulletinType_2, &b, 1);
            Qdt_Qot_Bulletin* list = nullptr;
            const int n =
                IQVData_Qot_Bulletin::GetItemList(7, QV_BulletinType_2, 0, 0xFFFFFFFFu, &list);
            if (n > 0) {
                ++served;
                ITallyhouse::DeleteArr(list);
            }
        }
    };
    std::thread workers[] = {std::thread(work), std::thread(work)};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    int cycles = 0;
    for (; std::chrono::steady_clock::now() < deadline; ++cycles) {
        IQVData_Qot_Bulletin::UnInit();
        std::this_thread::yield();
        IQVData_Qot_Bulletin::Init();
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& t : workers) t.join();
    checks.Take();  // the refusals while the store was absent
    EXPECT_GT(cycles, 10);
    EXPECT_GT(served.load(), 0);
    EXPECT_TRUE(IQVData_Qot_Bulletin::IsInited());
}

}  // namespace
