// Option lookups in batches (found in order, misses reported once per call)
// and the pushed option quote lists.
#include <Ledgerbank/IData_OptionList.h>
#include <Ledgerbank/IData_OptionPushList.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>

#include <string>
#include <vector>

namespace {

struct Miss {
    std::vector<std::uint64_t> ids;
    std::vector<std::string> codes;
    int country;
};
std::vector<Miss> g_misses;

void Record(const std::vector<std::uint64_t>& ids, const std::vector<std::string>& codes,
            e_country_type country) {
    g_misses.push_back({ids, codes, static_cast<int>(country)});
}

class OptionItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        IData_OptionList::Uninit();
        IData_OptionList::Init();
        g_misses.clear();
        option_list_svr::GetOptionInfoListRsp rsp;
        for (auto [id, code] : std::vector<std::pair<std::uint64_t, const char*>>{
                 {20000001, "AAPL230120C150000"},
                 {20000002, "MSFT230120P300000"},
                 {80000001, "TCH230120C400"},
                 {80000002, "AAPL230120C150000"}}) {  // the same code as an HK option
            auto* info = rsp.add_option_list();
            info->set_stock_id(id);
            info->set_code(code);
            info->set_market_code(id < 50000000 ? 10 : 1);
        }
        ASSERT_EQ(4, IData_OptionList::UpdateItems(&rsp));
    }
    void TearDown() override { IData_OptionList::Uninit(); }

    static std::vector<std::uint64_t> Ids(const std::shared_ptr<IData_OptionList::OptionInfoList>& l) {
        std::vector<std::uint64_t> out;
        for (const auto& info : *l) out.push_back(info->stock_id());
        return out;
    }
};

TEST_F(OptionItemsTest, UpdatesRefuseFailedOrEmptyAnswersAndCountTheIds) {
    option_list_svr::GetOptionInfoListRsp failed;
    failed.set_ret(1);
    failed.add_option_list()->set_stock_id(20000009);
    EXPECT_EQ(0, IData_OptionList::UpdateItems(&failed));
    option_list_svr::GetOptionInfoListRsp empty;
    EXPECT_EQ(0, IData_OptionList::UpdateItems(&empty));
    EXPECT_EQ(nullptr, IData_OptionList::GetItem(20000009));

    option_list_svr::GetOptionInfoListRsp more;
    more.add_option_list()->set_stock_id(20000009);
    more.add_option_list()->set_stock_id(20000001);  // known already
    EXPECT_EQ(5, IData_OptionList::UpdateItems(&more));
}

// Each answer is merged into the fixture's four options (their names
// empty); a lookup by id or by code then tells which description it holds.
TEST_F(OptionItemsTest, AnAnswerNeverReplacesAKnownIdOrCodeOfItsMarket) {
    struct Option {
        std::uint64_t id;
        const char* code;
        const char* name;
    };
    struct Lookup {
        std::uint64_t id;     // by id when not 0
        const char* code;     // else by code
        int country;
        std::uint64_t foundId;  // 0: nothing
        const char* foundName;
    };
    const struct {
        const char* what;
        std::vector<Option> answer;
        int count;
        std::vector<Lookup> lookups;
    } cases[] = {
        {"known id, same code",
         {{20000001, "AAPL230120C150000", "new"}},
         4,
         {{20000001, "", 0, 20000001, ""}, {0, "AAPL230120C150000", 2, 20000001, ""}}},
        {"known id under a new code: the code table takes the new description",
         {{20000001, "AAPL230120C999999", "new"}},
         4,
         {{20000001, "", 0, 20000001, ""},
          {0, "AAPL230120C999999", 2, 20000001, "new"},
          {0, "AAPL230120C150000", 2, 20000001, ""}}},
        {"new id under a known code of its market: the code keeps the first",
         {{20000003, "MSFT230120P300000", "new"}},
         5,
         {{20000003, "", 0, 20000003, "new"}, {0, "MSFT230120P300000", 2, 20000002, ""}}},
        {"known code of the other market",
         {{80000003, "MSFT230120P300000", "new"}},
         5,
         {{0, "MSFT230120P300000", 1, 80000003, "new"}, {0, "MSFT230120P300000", 2, 20000002, ""}}},
        {"one id twice in one answer: the first wins the id, each keeps its code",
         {{20000005, "NVDA230120C100000", "a"}, {20000005, "NVDA230120P100000", "b"}},
         5,
         {{20000005, "", 0, 20000005, "a"},
          {0, "NVDA230120C100000", 2, 20000005, "a"},
          {0, "NVDA230120P100000", 2, 20000005, "b"}}},
        {"one code twice in one answer: the first wins the code",
         {{20000006, "AMZN230120C100000", "a"}, {20000007, "AMZN230120C100000", "b"}},
         6,
         {{20000007, "", 0, 20000007, "b"}, {0, "AMZN230120C100000", 2, 20000006, "a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        option_list_svr::GetOptionInfoListRsp rsp;
        for (const auto& o : c.answer) {
            auto* info = rsp.add_option_list();
            info->set_stock_id(o.id);
            info->set_code(o.code);
            info->set_sc_name(o.name);
        }
        EXPECT_EQ(c.count, IData_OptionList::UpdateItems(&rsp));
        for (const auto& l : c.lookups) {
            SCOPED_TRACE(l.id ? std::to_string(l.id) : std::string(l.code));
            const auto found = l.id ? IData_OptionList::GetItem(l.id)
                                    : IData_OptionList::GetItem(l.code,
                                                                static_cast<e_country_type>(l.country));
            ASSERT_NE(nullptr, found);
            EXPECT_EQ(l.foundId, found->stock_id());
            EXPECT_EQ(l.foundName, found->sc_name());
        }
    }
}

TEST_F(OptionItemsTest, AnswersByCodeMergeUnderTheSameRule) {
    option_list_svr::GetOptionInfoByStringCodeRsp rsp;
    EXPECT_EQ(0, IData_OptionList::UpdateItems(&rsp));  // empty: a failure
    auto* known = rsp.add_option_list();
    known->set_stock_id(20000002);
    known->set_code("MSFT230120P300000");
    known->set_sc_name("new");
    auto* fresh = rsp.add_option_list();
    fresh->set_stock_id(80000009);
    fresh->set_code("HSB230120C100");
    rsp.set_ret(-1);
    EXPECT_EQ(0, IData_OptionList::UpdateItems(&rsp));
    EXPECT_EQ(nullptr, IData_OptionList::GetItem(80000009));
    rsp.set_ret(0);
    EXPECT_EQ(5, IData_OptionList::UpdateItems(&rsp));
    EXPECT_EQ("", IData_OptionList::GetItem(20000002)->sc_name());
    ASSERT_NE(nullptr, IData_OptionList::GetItem("HSB230120C100", 1));
    EXPECT_EQ(80000009u, IData_OptionList::GetItem("HSB230120C100", 1)->stock_id());
    const option_list_svr::GetOptionInfoByStringCodeRsp* none = nullptr;
    EXPECT_EQ(0, IData_OptionList::UpdateItems(none));
}

TEST_F(OptionItemsTest, ItemsByIdComeInTheAskedOrderAndTheMissesAreToldOnce) {
    IData_OptionList::SetEmptyCallBack(&Record);
    const struct {
        std::vector<std::uint64_t> asked;
        std::vector<std::uint64_t> found;
        std::vector<std::uint64_t> missing;
    } cases[] = {
        {{80000001, 20000001}, {80000001, 20000001}, {}},
        {{20000002, 5, 80000002, 6}, {20000002, 80000002}, {5, 6}},
        {{7}, {}, {7}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        g_misses.clear();
        const auto found = IData_OptionList::GetItems(c.asked);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(c.found, Ids(found));
        if (c.missing.empty()) {
            EXPECT_TRUE(g_misses.empty());
        } else {
            ASSERT_EQ(1u, g_misses.size());
            EXPECT_EQ(c.missing, g_misses[0].ids);
            EXPECT_TRUE(g_misses[0].codes.empty());
            EXPECT_EQ(0, g_misses[0].country);
        }
    }
}

TEST_F(OptionItemsTest, ItemsByCodeSkipNonOptionTextsAndKeepTheCountryApart) {
    IData_OptionList::SetEmptyCallBack(&Record);
    const struct {
        std::vector<std::string> asked;
        int country;
        std::vector<std::uint64_t> found;
        std::vector<std::string> missing;
    } cases[] = {
        {{"AAPL230120C150000", "MSFT230120P300000"}, 2, {20000001, 20000002}, {}},
        {{"AAPL230120C150000", "TCH230120C400"}, 1, {80000002, 80000001}, {}},
        {{"MSFT230120P300000"}, 1, {}, {"MSFT230120P300000"}},
        // Too short, or too few digits: no option code, neither found nor missing.
        {{"00700", "ABCDEFGH1", "XYZ999999Q"}, 2, {}, {"XYZ999999Q"}},
    };
    for (const auto& c : cases) {
        g_misses.clear();
        const auto found =
            IData_OptionList::GetItems(c.asked, static_cast<e_country_type>(c.country));
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(c.found, Ids(found));
        if (c.missing.empty()) {
            EXPECT_TRUE(g_misses.empty());
        } else {
            ASSERT_EQ(1u, g_misses.size());
            EXPECT_TRUE(g_misses[0].ids.empty());
            EXPECT_EQ(c.missing, g_misses[0].codes);
            EXPECT_EQ(c.country, g_misses[0].country);
        }
    }
}

TEST_F(OptionItemsTest, WithoutCallbackAMissIsAFailedCheckAndWithoutInstanceNull) {
    vltest::WarnProbe warns;
    EXPECT_EQ(std::vector<std::uint64_t>{20000001},
              Ids(IData_OptionList::GetItems(std::vector<std::uint64_t>{20000001, 3})));
    EXPECT_TRUE(warns.Expect(1));
    IData_OptionList::Uninit();
    EXPECT_EQ(nullptr, IData_OptionList::GetItems(std::vector<std::uint64_t>{20000001}));
    EXPECT_EQ(nullptr, IData_OptionList::GetItems(std::vector<std::string>{"AAPL230120C150000"},
                                                  static_cast<e_country_type>(2)));
}

TEST(OptionPushListTest, ListsAreReplacedAndHandedOutAsCopiesSharingTheRecords) {
    IData_OptionPushList::Uninit();
    auto simple = std::make_shared<USOptionSimple>();
    simple->option_stock_id = 20000001;
    auto summary = std::make_shared<USOptionSummary>();
    summary->option_stock_id = 20000002;

    EXPECT_EQ(0, IData_OptionPushList::UpdateSimplePushList({simple}));
    EXPECT_EQ(0, IData_OptionPushList::UpdateSummaryPushList({summary}));
    EXPECT_EQ(nullptr, IData_OptionPushList::GetSimplePushList());
    EXPECT_EQ(nullptr, IData_OptionPushList::GetSummaryPushList());

    IData_OptionPushList::Init();
    ASSERT_NE(nullptr, IData_OptionPushList::GetSimplePushList());
    EXPECT_TRUE(IData_OptionPushList::GetSimplePushList()->empty());
    EXPECT_EQ(2, IData_OptionPushList::UpdateSimplePushList({simple, simple}));
    EXPECT_EQ(1, IData_OptionPushList::UpdateSimplePushList({simple}));  // replaced, not added
    EXPECT_EQ(1, IData_OptionPushList::UpdateSummaryPushList({summary}));

    auto copy = IData_OptionPushList::GetSimplePushList();
    ASSERT_EQ(1u, copy->size());
    EXPECT_EQ(simple, copy->front());  // the record is shared
    copy->clear();                     // the copy is the caller's own
    EXPECT_EQ(1u, IData_OptionPushList::GetSimplePushList()->size());
    ASSERT_EQ(1u, IData_OptionPushList::GetSummaryPushList()->size());
    EXPECT_EQ(20000002, IData_OptionPushList::GetSummaryPushList()->front()->option_stock_id);

    IData_OptionPushList::Uninit();
    IData_OptionPushList::Init();  // a new instance starts empty
    EXPECT_TRUE(IData_OptionPushList::GetSimplePushList()->empty());
    IData_OptionPushList::Uninit();
}

}  // namespace
