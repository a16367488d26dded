#include <gtest/gtest.h>

#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgWrapper.h>
#include <Tabrelay/ITabIPCShareCommon.h>

#include "CTabIPCMsgHandler.h"

namespace {

TEST(TabIds, CounterWalksPastIdsInUseAndWrapsTo1) {
    struct Case {
        std::uint8_t last;
        std::set<std::uint8_t> inUse;
        std::uint8_t next;
    };
    const Case cases[] = {
        {0, {}, 1},
        {3, {1, 3}, 4},       // tabs 1, 2, 3 started, 2 ended: 4 next
        {255, {}, 1},         // after 255 the candidate is 1
        {255, {1, 2, 4}, 3},  // ids in use are skipped, walking once in order
        {1, {2, 3}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ITabIPCMgr::NextTabId(c.last, c.inUse), c.next) << int(c.last);
    }
}

TEST(TabIds, CommandLineKeysAsSeparateArguments) {
    std::uint64_t key = 0;
    std::uint8_t tab = 0;
    std::uint32_t main = 0, run = 0;
    EXPECT_TRUE(ITabIPCMgr::ParseCommandLine(
        {"-tab_process=18446744073709551615", "-tab_id=3", "-main_processid=4312",
         "-main_processruntime=1700000000"},
        &key, &tab, &main, &run));
    EXPECT_EQ(key, ~0ull);
    EXPECT_EQ(tab, 3);
    EXPECT_EQ(main, 4312u);
    EXPECT_EQ(run, 1700000000u);
    // Missing, malformed or out-of-range keys make a main process.
    EXPECT_FALSE(ITabIPCMgr::ParseCommandLine({"-tab_id=3", "-main_processid=1", "-main_processruntime=1"}, &key, &tab, &main, &run));
    EXPECT_FALSE(ITabIPCMgr::ParseCommandLine({"-tab_process=1", "-tab_id=256", "-main_processid=1", "-main_processruntime=1"}, &key, &tab, &main, &run));
    EXPECT_FALSE(ITabIPCMgr::ParseCommandLine({"-tab_process=1x", "-tab_id=2", "-main_processid=1", "-main_processruntime=1"}, &key, &tab, &main, &run));
    EXPECT_FALSE(ITabIPCMgr::ParseCommandLine({"-tab_process=0", "-tab_id=2", "-main_processid=1", "-main_processruntime=1"}, &key, &tab, &main, &run));
}

TEST(GroupStoreText, TabIdListsReadBackLikeTheStoredText) {
    using L = std::list<unsigned int>;
    EXPECT_EQ(ITabIPCShareCommon::ParseIds("4120;7788"), (L{4120, 7788}));
    EXPECT_EQ(ITabIPCShareCommon::ParseIds("12;x;0;34"), (L{12, 34}));
    EXPECT_EQ(ITabIPCShareCommon::ParseIds(""), L{});
    EXPECT_EQ(ITabIPCShareCommon::ParseIds("7a;99999999999;5"), (L{7, 5}));
    EXPECT_EQ(ITabIPCShareCommon::GetUserCfg(), nullptr);  // before Init
}

TEST(RecordFreshness, FifteenSecondsAndTickWrap) {
    struct Case {
        std::uint64_t now, sent, last;
        bool fresh;
    };
    const Case cases[] = {
        {100000, 85000, 0, true},          // exactly 15000 ms old
        {100000, 84999, 0, false},         // 15001 ms old
        {100000, 100000, 99000, true},
        {5, 0xFFFFFF00, 0xFFFFFFF0, true},  // the tick wrapped: below the last accepted
        {0xFFFFFFF0 + 20000, 0xFFFFFFF0, 0, false},
        {1000, 2000, 0, false},            // sent "in the future": no
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tabrelay::IsFresh(c.now, c.sent, c.last), c.fresh) << c.now << " " << c.sent;
    }
}

TEST(RelaySessions, TabIdOnTopCounterBelowSkippingZero) {
    const unsigned first = ITabIPCMsgWrapper::NextSession(3);
    EXPECT_EQ(first >> 24, 3u);
    const unsigned next = ITabIPCMsgWrapper::NextSession(3);
    EXPECT_EQ((next & 0xFFFFFF), ((first & 0xFFFFFF) % 0xFFFFFF) + 1);
    // Run the counter to its end: the value after 0xFFFFFF is 1.
    unsigned low = next & 0xFFFFFF;
    while (low != 0xFFFFFF) low = ITabIPCMsgWrapper::NextSession(0) & 0xFFFFFF;
    EXPECT_EQ(ITabIPCMsgWrapper::NextSession(7), 0x07000001u);
    // Outside a group nothing is sent.
    EXPECT_FALSE(ITabIPCMsgWrapper::T2MLogin());
    EXPECT_FALSE(ITabIPCMsgWrapper::M2TExitApp(true));
}

TEST(MessageKey, SessionAndConstantBothMatter) {
    const std::string a = tabrelay::CTabIPCMsgHandler::DeriveKey("ABC");
    EXPECT_EQ(a.size(), 16u);
    EXPECT_NE(a, tabrelay::CTabIPCMsgHandler::DeriveKey("ABD"));
    const std::string shipped = tabrelay::CTabIPCMsgHandler::KeyConstant();
    EXPECT_EQ(shipped.size(), 38u);
    tabrelay::CTabIPCMsgHandler::SetKeyConstant("{00000000-0000-0000-0000-000000000000}");
    EXPECT_NE(a, tabrelay::CTabIPCMsgHandler::DeriveKey("ABC"));
    tabrelay::CTabIPCMsgHandler::SetKeyConstant(shipped);
    EXPECT_EQ(a, tabrelay::CTabIPCMsgHandler::DeriveKey("ABC"));
}

}  // namespace
