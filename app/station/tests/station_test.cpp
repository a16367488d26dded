#include <AppStation/CProcMsgTransferStation.h>

#include <Common/IMessageDispatch.h>
#include <Conductor/QotSubMgr.h>
#include <Eventide/IEventide.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vlqv_msg.pb.h"

namespace {

using QotSub::IQotSubMgr;
using Lists = CProcMsgTransferStation::SubLists;

std::vector<std::pair<std::uint32_t, std::uint32_t>> Items(const Lists& l) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const auto& i : l.items) out.push_back({i.nOrderType, i.nLevelCount});
    return out;
}

TEST(StationSubJson, ReadsTheThreeListsOrEmptyOnes) {
    const struct {
        const char* text;
        std::vector<std::uint64_t> stocks, types;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
    } cases[] = {
        {R"({"ArrSecID":[{"SecID":700},{"SecID":18446744073709551615}],"ArrTypeSet":[{"Type":4294967297},{"Type":1}]})",
         {700, ~0ull}, {0x100000001ull, 1}, {}},
        {R"({"ArrSecID":[{"SecID":5}],"ArrUSLv2":[{"USLv2OrderType":3,"USLv2OrderLevel":10}]})", {5}, {}, {{3, 10}}},
        {R"({"ArrSecID":null,"ArrTypeSet":[{"Type":2}]})", {}, {2}, {}},
        {R"({})", {}, {}, {}},
        {R"([{"SecID":1}])", {}, {}, {}},
        {R"({"ArrSecID":[{"SecID":1})", {}, {}, {}},
        {"", {}, {}, {}},
        // Values of the wrong kind make the text unreadable as a whole.
        {R"({"ArrSecID":[{"SecID":"7"}]})", {}, {}, {}},
        {R"({"ArrSecID":[{"SecID":-1}]})", {}, {}, {}},
        {R"({"ArrSecID":[7]})", {}, {}, {}},
        {R"({"ArrSecID":{"SecID":7}})", {}, {}, {}},
        {R"({"ArrSecID":[{"SecID":1}],"ArrUSLv2":[{"USLv2OrderType":4294967296}]})", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const Lists l = CProcMsgTransferStation::ParseSubJson(c.text);
        EXPECT_EQ(l.stocks, c.stocks) << c.text;
        EXPECT_EQ(l.types, c.types) << c.text;
        EXPECT_EQ(Items(l), c.items) << c.text;
    }
}

// Stands in for the main process's subscription manager.
class RecordingSubMgr : public QotSub::CQotSubMgr {
public:
    struct Call {
        std::string op;
        std::uint64_t owner;
        std::vector<std::uint64_t> stocks, types;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
        int prob;
        bool operator==(const Call&) const = default;
    };
    bool SubLot(std::uint64_t o, const std::uint64_t* s, int n, const std::uint64_t* t, int c, int p) override {
        return Add("SubLot", o, s, n, t, c, nullptr, 0, p);
    }
    bool UnSubLot(std::uint64_t o, const std::uint64_t* s, int n, const std::uint64_t* t, int c, int p) override {
        return Add("UnSubLot", o, s, n, t, c, nullptr, 0, p);
    }
    bool Sub(std::uint64_t o, std::uint64_t s, const std::uint64_t* t, int c, const QV_USLV2OrderSubItem* i, int ni,
             int p) override {
        return Add("Sub", o, &s, 1, t, c, i, ni, p);
    }
    bool UnSub(std::uint64_t o, std::uint64_t s, const std::uint64_t* t, int c, const QV_USLV2OrderSubItem* i, int ni,
               int p) override {
        return Add("UnSub", o, &s, 1, t, c, i, ni, p);
    }
    std::vector<Call> calls;

private:
    bool Add(const char* op, std::uint64_t o, const std::uint64_t* s, int n, const std::uint64_t* t, int c,
             const QV_USLV2OrderSubItem* i, int ni, int p) {
        // An empty list must come as a null pointer with count 0.
        EXPECT_EQ(s == nullptr, n == 0) << op;
        EXPECT_EQ(t == nullptr, c == 0) << op;
        Call call{op, o, {}, {}, {}, p};
        for (int k = 0; k < n; ++k) call.stocks.push_back(s[k]);
        for (int k = 0; k < c; ++k) call.types.push_back(t[k]);
        for (int k = 0; k < ni; ++k) call.items.push_back({i[k].nOrderType, i[k].nLevelCount});
        calls.push_back(call);
        return true;
    }
};

class StationMain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IEventide::Init();
        IQotSubMgr::SetRelayForTesting([] { return true; }, [](std::shared_ptr<vlqv_msg::msg_body>) { return false; });
        IQotSubMgr::sm_pSubMgrImp = &mgr;
    }
    void TearDown() override {
        IQotSubMgr::sm_pSubMgrImp = nullptr;
        IQotSubMgr::SetRelayForTesting({}, {});
        IEventide::UnInit();
        qv_common::IMessageDispatch::UnInit();
    }
    static CProcMsgTransferStation::Body Change(std::uint64_t owner, std::uint64_t probe, bool sub, std::string json) {
        auto body = std::make_shared<vlqv_msg::msg_body>();
        body->set_p1(owner);
        body->set_p2(4242);
        body->set_p4(probe);
        body->set_p5(sub ? 1 : 0);
        body->set_exdata(std::move(json));
        return body;
    }

    RecordingSubMgr mgr;
    CProcMsgTransferStation station;
};

TEST_F(StationMain, ASubscriptionChangeIsMadeUnderTheTabsOwnerKey) {
    const std::uint64_t owner = 0xABCD000000000001ull;
    const std::string two = R"({"ArrSecID":[{"SecID":11},{"SecID":22}],"ArrTypeSet":[{"Type":1},{"Type":5}]})";
    const std::string level2 =
        R"({"ArrSecID":[{"SecID":33},{"SecID":44}],"ArrTypeSet":[{"Type":9}],"ArrUSLv2":[{"USLv2OrderType":3,"USLv2OrderLevel":10}]})";
    const std::string twoItems =
        R"({"ArrSecID":[{"SecID":33}],"ArrUSLv2":[{"USLv2OrderType":3,"USLv2OrderLevel":10},{"USLv2OrderType":4,"USLv2OrderLevel":1}]})";
    CProcMsgTransferStation::Body reply;
    // The probe set is the low 32 bits of p4, sign and all.
    EXPECT_TRUE(station.OnTabProcSubChange(44, Change(owner, 0xFFFFFFFFFFFFFFFFull, true, two), &reply));
    EXPECT_TRUE(station.OnTabProcSubChange(44, Change(owner, 0x700000002ull, false, two), &reply));
    EXPECT_TRUE(station.OnTabProcSubChange(44, Change(owner, 4, true, level2), &reply));
    EXPECT_TRUE(station.OnTabProcSubChange(44, Change(owner, 4, false, level2), &reply));
    EXPECT_TRUE(station.OnTabProcSubChange(44, Change(owner, 0, true, twoItems), &reply));
    EXPECT_TRUE(station.OnTabProcSubChange(44, Change(owner, 0, true, "not json"), &reply));
    EXPECT_EQ(reply, nullptr);
    using C = RecordingSubMgr::Call;
    const std::vector<C> expected{
        {"SubLot", owner, {11, 22}, {1, 5}, {}, -1},
        {"UnSubLot", owner, {11, 22}, {1, 5}, {}, 2},
        {"Sub", owner, {33}, {9}, {{3, 10}}, 4},
        {"UnSub", owner, {33}, {9}, {{3, 10}}, 4},
        {"SubLot", owner, {}, {}, {}, 0},
    };
    EXPECT_EQ(mgr.calls, expected);
}

TEST_F(StationMain, ANullBodyIsNotHandled) {
    EXPECT_FALSE(station.OnTabProcSubChange(44, nullptr, nullptr));
    EXPECT_TRUE(mgr.calls.empty());
}

}  // namespace
