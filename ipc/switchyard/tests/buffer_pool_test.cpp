#include <gtest/gtest.h>

#include "../src/BufferPool.h"

namespace switchyard {
namespace {

TEST(BufferPoolTest, StandardBuffersComeBackAtMostSixteenKept) {
    BufferPool pool(4096);
    std::vector<std::vector<std::uint8_t>> taken;
    for (int i = 0; i < 20; ++i) taken.push_back(pool.Take(100 + i));
    EXPECT_EQ(taken[0].size(), 100u);
    EXPECT_EQ(taken[0].capacity(), 4096u);
    const std::uint8_t* lastKept = taken[BufferPool::kMaxKept - 1].data();
    for (auto& buffer : taken) pool.Give(std::move(buffer));
    EXPECT_EQ(pool.Kept(), BufferPool::kMaxKept);
    // The most recently kept one is handed out first, without allocating.
    std::vector<std::uint8_t> again = pool.Take(4096);
    EXPECT_EQ(again.data(), lastKept);  // the 17th to 20th were freed, not kept
    EXPECT_EQ(again.capacity(), 4096u);
    EXPECT_EQ(again.size(), 4096u);
    EXPECT_EQ(pool.Kept(), BufferPool::kMaxKept - 1);
}

TEST(BufferPoolTest, LargeBuffersAreRoundedUpAndFreedAndResizingDropsTheKept) {
    struct Case {
        std::size_t size;
        std::size_t capacity;
    } cases[] = {{4096, 4096}, {4097, 8192}, {8192, 8192}, {12289, 16384}};
    BufferPool pool(4096);
    for (const Case& c : cases) {
        auto buffer = pool.Take(c.size);
        EXPECT_EQ(buffer.size(), c.size);
        EXPECT_EQ(buffer.capacity(), c.capacity) << c.size;
        pool.Give(std::move(buffer));
    }
    EXPECT_EQ(pool.Kept(), 1u);  // only the standard-size one
    pool.SetStandardSize(8192);
    EXPECT_EQ(pool.Kept(), 0u);
    EXPECT_EQ(pool.Take(10).capacity(), 8192u);
    EXPECT_EQ(pool.StandardSize(), 8192u);
}

}  // namespace
}  // namespace switchyard
