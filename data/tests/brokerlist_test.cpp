// The broker list: its stored message, the update thread's writing of a list
// into a working copy, the swap, lookups and searches, and the broker texts
// by language.
#include <Common/IMessageDispatch.h>
#include <Ledgerbank/IData_NewBrokerList.h>
#include <Ledgerbank/IData_QueryLanguage.h>
#include <gtest/gtest.h>
#include <platform/windows.h>
#include <sys/file.h>
#include <testing/LoopDriver.h>
#include <vlqv_broker.pb.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "StockListTestSupport.h"
#include "sqlite/SqliteDb.h"

namespace {

using ledgerbank::sqlite::Database;
using lbtest::TempFolder;

const char kList[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <issuer id="1" en_name="Alpha Securities" sc_name="阿尔法" tc_name="阿爾法" en_abbr="ALP" sc_abbr="阿" tc_abbr="阿T">
    <broker code="12"/><broker code="1234"/>
  </issuer>
  <issuer id="2" tc_name="Beta tc" sc_abbr="BetaAbbr">
    <broker code="120"/><broker code="120"/><broker code="5"/>
  </issuer>
  <issuer id="3" sc_name="Gamma ab" sc_abbr="G"/>
  <issuer id="4" sc_name="Delta ab" sc_abbr="D">
    <broker code="30"/><broker code="10"/><broker code="20"/><broker code=""/>
  </issuer>
  <issuer id="5" sc_name="NoAbbr"><broker code="99"/></issuer>
  <issuer sc_name="NoId" sc_abbr="N"><broker code="98"/></issuer>
  <issuer id="6" sc_name="100% sure_x" sc_abbr="P"><broker code="77"/></issuer>
</root>)";

// ---- stored message -----------------------------------------------------

TEST(BrokerMessage, CodesAndPresenceSurviveTheWire) {
    vlqv_broker::broker none;
    none.set_issuer_id(7);
    const std::string bytes = none.SerializeAsString();
    EXPECT_EQ(bytes.find('\x40'), std::string::npos) << "no field-8 tag";
    vlqv_broker::broker back;
    ASSERT_TRUE(back.ParseFromString(bytes));
    EXPECT_EQ(back.broker_id_size(), 0);
    EXPECT_FALSE(back.has_sc_name());

    vlqv_broker::broker three;
    for (std::uint64_t code : {1001u, 1002u, 1005u}) three.add_broker_id(code);
    three.set_sc_name("");
    ASSERT_TRUE(back.ParseFromString(three.SerializeAsString()));
    ASSERT_EQ(back.broker_id_size(), 3);
    EXPECT_EQ(back.broker_id(0), 1001u);
    EXPECT_EQ(back.broker_id(1), 1002u);
    EXPECT_EQ(back.broker_id(2), 1005u);
    EXPECT_TRUE(back.has_sc_name()) << "an empty name that was set is written";
    // Not packed: one tag (8 << 3 | 0) per code.
    const std::string wire = three.SerializeAsString();
    EXPECT_EQ(std::count(wire.begin(), wire.end(), '\x40'), 3);
}

// ---- the working copy ---------------------------------------------------

struct IssuerRow {
    std::string scName;
    std::string searchText;
    int codeCount;
    std::vector<std::uint64_t> contentCodes;
};

std::map<std::int64_t, IssuerRow> Issuers(const std::string& path) {
    Database db;
    db.Open(path);
    std::map<std::int64_t, IssuerRow> out;
    auto st = db.Prepare("select issuer_id, sc_name, search_text, code_count, content from t_issuer");
    while (st.Step()) {
        const auto blob = st.ColumnBlob(4);
        vlqv_broker::broker b;
        b.ParseFromArray(blob.data(), static_cast<int>(blob.size()));
        out[st.ColumnInt64(0)] = {st.ColumnText(1), st.ColumnText(2), st.ColumnInt(3),
                                  {b.broker_id().begin(), b.broker_id().end()}};
    }
    return out;
}

std::int64_t Count(const std::string& path, const char* sql) {
    Database db;
    db.Open(path);
    return db.ScalarInt64(sql);
}

TEST(BrokerListWriter, WritesIssuersCodesAndTag) {
    TempFolder folder;
    const std::string path = folder.File("backup_broker.db");
    ASSERT_TRUE(brokerlist::WriteListForTesting(path, kList, "tag-1"));

    const auto issuers = Issuers(path);
    EXPECT_EQ((std::set<std::int64_t>{1, 2, 3, 4, 6}),
              [&] {
                  std::set<std::int64_t> ids;
                  for (const auto& [id, row] : issuers) ids.insert(id);
                  return ids;
              }())
        << "no sc_abbr (5) and no id: skipped";
    EXPECT_EQ(issuers.at(2).scName, "BetaAbbr") << "sc_name borrows sc_abbr";
    EXPECT_EQ(issuers.at(2).codeCount, 2) << "a code given twice counts once";
    EXPECT_EQ(issuers.at(4).searchText, "4||Delta ab|||D||10|20|30");
    EXPECT_EQ(issuers.at(4).contentCodes, (std::vector<std::uint64_t>{10, 20, 30}));
    EXPECT_EQ(issuers.at(3).codeCount, 0);
    EXPECT_EQ(Count(path, "select count(*) from t_broker where code = 120"), 1);
    EXPECT_EQ(Count(path, "select count(*) from t_broker where code = 99"), 0);
    EXPECT_EQ(Count(path, "select issuer_id from t_broker where code_text = '1234'"), 1);
    EXPECT_EQ(Count(path, "select count(*) from t_issuer_tag where id = 2 and tag_buff = "
                          "cast('tag-1' as blob)"),
              1);
}

TEST(BrokerListWriter, DocumentWithoutRootWritesNothing) {
    TempFolder folder;
    const std::string fresh = folder.File("fresh.db");
    EXPECT_FALSE(brokerlist::WriteListForTesting(fresh, "<list><issuer id=\"1\"/></list>", "t"));
    EXPECT_EQ(Count(fresh, "select count(*) from t_issuer"), 0);
    EXPECT_EQ(Count(fresh, "select count(*) from t_issuer_tag"), 0);

    // A complete copy stays complete, with its old tag.
    const std::string kept = folder.File("kept.db");
    ASSERT_TRUE(brokerlist::WriteListForTesting(kept, kList, "old"));
    EXPECT_TRUE(brokerlist::WriteListForTesting(kept, "not xml at all", "new"));
    EXPECT_EQ(Count(kept, "select count(*) from t_issuer_tag where tag_buff = cast('old' as blob)"),
              1);
}

TEST(BrokerListWriter, RefusesBadInputs) {
    TempFolder folder;
    const std::string path = folder.File("b.db");
    EXPECT_FALSE(brokerlist::WriteListForTesting(path, kList, std::string(257, 't')));
    EXPECT_FALSE(brokerlist::WriteListForTesting(path, kList, ""));
    EXPECT_FALSE(brokerlist::WriteListForTesting(path, "", "t"));
    EXPECT_TRUE(brokerlist::WriteListForTesting(path, kList, std::string(256, 't')));
}

// ---- broker texts -------------------------------------------------------

class LanguageScope {
public:
    explicit LanguageScope(unsigned language) { Set(language); }
    ~LanguageScope() { IData_QueryLanguage::UnInit(); }
    static void Set(unsigned language) {
        if (!IData_QueryLanguage::GetInstance()) IData_QueryLanguage::Init();
        IData_QueryLanguage::SetLanguage(language);  // no text folders: false, selected still
        ASSERT_EQ(IData_QueryLanguage::GetLanguage(), language);
    }
};

CNewBroker Broker(const std::string& en, const std::string& sc, const std::string& tc) {
    vlqv_broker::broker b;
    b.set_en_name(en);
    b.set_sc_name(sc);
    b.set_tc_name(tc);
    b.set_en_abbr(en.empty() ? "" : en + "-a");
    b.set_sc_abbr(sc + "-a");
    b.set_tc_abbr(tc.empty() ? "" : tc + "-a");
    return CNewBroker(b);
}

TEST(BrokerTexts, NameFollowsLanguageWithFallbacks) {
    struct Case {
        unsigned language;
        const char *en, *sc, *tc;
        std::u16string name;
    } cases[] = {
        {0, "E", "S", "T", u"S"},  {1, "E", "S", "T", u"T"}, {3, "E", "S", "T", u"E"},
        {3, "", "S", "T", u"S"},   {1, "E", "S", "", u"S"},  {1, "E", "", "", u"E"},
        {0, "", "", "T", u"T"},    {2, "E", "S", "T", u"S"},
    };
    for (const Case& c : cases) {
        LanguageScope scope(c.language);
        CNewBroker broker = Broker(c.en, c.sc, c.tc);
        EXPECT_EQ(*broker.GetName(), c.name) << c.language << " " << c.en << c.sc << c.tc;
    }
}

TEST(BrokerTexts, AbbreviationCacheFollowsItsOwnLanguage) {
    LanguageScope scope(0);
    CNewBroker broker = Broker("E", "S", "T");
    EXPECT_EQ(*broker.GetAbbr(), u"S-a");
    LanguageScope::Set(1);
    EXPECT_EQ(*broker.GetName(), u"T");
    EXPECT_EQ(*broker.GetAbbr(), u"T-a");
    LanguageScope::Set(3);
    EXPECT_EQ(*broker.GetAbbr(), u"E-a");
    CNewBroker noTc = Broker("", "S", "");
    LanguageScope::Set(1);
    EXPECT_EQ(*noTc.GetAbbr(), u"S-a");
    LanguageScope::Set(3);
    EXPECT_EQ(*noTc.GetAbbr(), u"S-a");

    CNewBroker copy = broker;
    EXPECT_EQ(copy.GetAbbr(), broker.GetAbbr()) << "copies share the cached text";
}

TEST(BrokerTexts, WithoutLanguageStoreSimplifiedChineseIsUsed) {
    IData_QueryLanguage::UnInit();
    CNewBroker broker = Broker("E", "S", "T");
    EXPECT_EQ(*broker.GetName(), u"S");
    EXPECT_EQ(*broker.GetAbbr(), u"S-a");
}

TEST(BrokerTexts, SearchNameCarriesTheMatchedCode) {
    LanguageScope scope(0);
    CNewBroker broker = Broker("E", "X", "T");
    EXPECT_EQ(broker.GetSearchName(), broker.GetName());
    broker.m_matchedCode = 1234;
    EXPECT_EQ(*broker.GetSearchName(), u"1234   X");
    CNewBroker longName = Broker("", std::string(400, 'n'), "");
    longName.m_matchedCode = 1;
    EXPECT_EQ(longName.GetSearchName()->size(), 255u);
}

// ---- the list -----------------------------------------------------------

class BrokerListTest : public ::testing::Test {
protected:
    void SetUp() override {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IData_NewBrokerList::UnInit();
        IData_NewBrokerList::SetFolderForTesting(folder.Wide());
        qv_common::IMessageDispatch::Bind(
            300, [this](unsigned, unsigned, qv_common::MsgBodyPtr) { ++swaps; }, this);
    }
    void TearDown() override {
        IData_NewBrokerList::UnInit();
        qv_common::IMessageDispatch::UnBind(this);
        qv_common::IMessageDispatch::UnInit();
        IData_NewBrokerList::SetFolderForTesting({});
    }

    // Hands the list over and waits for the swap notice to be handled.
    void Load(const std::string& tag) {
        const int before = swaps;
        IData_NewBrokerList::Update(kList, static_cast<int>(sizeof kList - 1), tag.data(),
                                    static_cast<int>(tag.size()));
        ASSERT_TRUE(vltest::PumpUntil([&] { return swaps > before; }));
    }

    static std::vector<std::uint64_t> Matched(const CNewBrokerListPtr& list) {
        std::vector<std::uint64_t> out;
        if (list)
            for (const auto& b : *list) out.push_back(b->m_matchedCode);
        return out;
    }
    static std::vector<std::uint64_t> Issuers(const CNewBrokerListPtr& list) {
        std::vector<std::uint64_t> out;
        if (list)
            for (const auto& b : *list) out.push_back(b->issuer_id());
        return out;
    }

    TempFolder folder;
    int swaps = 0;
};

TEST_F(BrokerListTest, AbsentListAnswersEmpty) {
    EXPECT_EQ(IData_NewBrokerList::GetBrokerByBrokerCode(12), nullptr);
    EXPECT_EQ(IData_NewBrokerList::GetAllIssuers(), nullptr);
    char tag[8];
    int length = 5;
    EXPECT_FALSE(IData_NewBrokerList::GetTagBuf(tag, sizeof tag, length)) << "made, still empty";
    EXPECT_EQ(length, 0);
    EXPECT_EQ(IData_NewBrokerList::GetBrokerByBrokerCode(12), nullptr);
    EXPECT_EQ(IData_NewBrokerList::GetAllIssuers(), nullptr) << "no tables yet: an error";
}

TEST_F(BrokerListTest, UpdateSwapsInAndLookupsFindBrokers) {
    const std::string tag = "0123456789abcdefghij";  // 20 bytes
    Load(tag);
    EXPECT_FALSE(std::filesystem::exists(folder.File("backup_broker.db")));

    char small[16];
    int length = -1;
    std::memset(small, 'x', sizeof small);
    EXPECT_FALSE(IData_NewBrokerList::GetTagBuf(small, sizeof small, length));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::string(small, sizeof small), std::string(16, '\0'));
    char big[32];
    ASSERT_TRUE(IData_NewBrokerList::GetTagBuf(big, sizeof big, length));
    EXPECT_EQ(std::string(big, static_cast<std::size_t>(length)), tag);

    EXPECT_EQ(IData_NewBrokerList::GetBrokerByBrokerCode(0), nullptr);
    const CNewBrokerPtr five = IData_NewBrokerList::GetBrokerByBrokerCode(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->issuer_id(), 2u);
    EXPECT_EQ(IData_NewBrokerList::GetBrokerByBrokerCode(5), five) << "one object per code";
    EXPECT_EQ(IData_NewBrokerList::GetBrokerByBrokerCode(99), nullptr);
    Load("second");
    ASSERT_TRUE(vltest::PumpUntil([] {
        char t[8];
        int n = 0;
        return IData_NewBrokerList::GetTagBuf(t, sizeof t, n) && std::string(t, n) == "second";
    }));
    EXPECT_NE(IData_NewBrokerList::GetBrokerByBrokerCode(5), five) << "a swap drops cached brokers";
    EXPECT_EQ(IData_NewBrokerList::GetBrokerByBrokerCode(5)->issuer_id(), 2u);
    ASSERT_NE(IData_NewBrokerList::GetBrokerByIssuer(2), nullptr);
    EXPECT_EQ(IData_NewBrokerList::GetBrokerByIssuer(2)->sc_name(), "BetaAbbr");
    EXPECT_EQ(IData_NewBrokerList::GetBrokerByIssuer(0), nullptr);

    const auto all = IData_NewBrokerList::GetAllIssuers();
    ASSERT_EQ(Issuers(all).size(), 5u);
    EXPECT_EQ(all->front()->issuer_id(), 4u) << "most codes first";
    const auto codes = IData_NewBrokerList::GetAllCodeByIssuer(4);
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(std::set<std::uint64_t>(codes->begin(), codes->end()),
              (std::set<std::uint64_t>{10, 20, 30}));
}

TEST_F(BrokerListTest, SearchesByCodeNameAndLiteralWildcards) {
    Load("t");
    using L = IData_NewBrokerList;
    struct Case {
        const char16_t* keyword;
        unsigned limit;
        std::vector<std::uint64_t> issuers;
        std::vector<std::uint64_t> matched;
    } codeCases[] = {
        {u"12", 10, {1, 2, 1}, {12, 120, 1234}},
        {u"12", 2, {1, 2}, {12, 120}},
        {u"ab", 10, {4, 2}, {10, 5}},  // "Gamma ab" has no codes
        {u"98", 10, {}, {}},           // no such code, and no issuer holds "98"
        {u"%", 10, {6}, {77}},
        {u"_", 10, {6}, {77}},
    };
    for (const Case& c : codeCases) {
        const auto found = L::SyncSearchCodeByKeyword(c.keyword, 0, c.limit);
        EXPECT_EQ(Issuers(found), c.issuers) << std::string(c.keyword, c.keyword + 2);
        EXPECT_EQ(Matched(found), c.matched) << std::string(c.keyword, c.keyword + 2);
    }
    LanguageScope language(0);
    const auto found = L::SyncSearchCodeByKeyword(u"1234", 0, 10);
    ASSERT_EQ(Issuers(found).size(), 1u);
    EXPECT_EQ(*found->front()->GetSearchName(), u"1234   阿尔法");
    EXPECT_EQ(L::GetBrokerByBrokerCode(1234), found->front()) << "the cached object is marked";

    EXPECT_EQ(Issuers(L::SyncSearchByKeyword(u"Gamma", 0, 10)), std::vector<std::uint64_t>{3});
    EXPECT_EQ(Issuers(L::SyncSearchByKeyword(u"%", 0, 10)), std::vector<std::uint64_t>{6});
    EXPECT_EQ(Issuers(L::SyncSearchByKeyword(u"ab", 0, 1)).size(), 1u);
    EXPECT_EQ(Issuers(L::SyncSearchByKeyword(u"阿爾", 0, 10)), std::vector<std::uint64_t>{1});
}

TEST_F(BrokerListTest, SwapWaitsWhileAnotherConnectionHasTheFile) {
    IData_NewBrokerList::Init();
    // Another connection (of any process) holds the shared lock.
    const int fd = ::open(folder.File("broker.db").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    Load("t");
    char tag[8];
    int length = 0;
    EXPECT_FALSE(IData_NewBrokerList::GetTagBuf(tag, sizeof tag, length)) << "old list kept";
    EXPECT_TRUE(std::filesystem::exists(folder.File("backup_broker.db")));
    ::close(fd);

    IData_NewBrokerList::UnInit();  // the next start swaps the complete copy in
    ASSERT_TRUE(IData_NewBrokerList::GetTagBuf(tag, sizeof tag, length));
    EXPECT_EQ(std::string(tag, 1), "t");
    EXPECT_FALSE(std::filesystem::exists(folder.File("backup_broker.db")));
    EXPECT_NE(IData_NewBrokerList::GetBrokerByBrokerCode(77), nullptr);
}

}  // namespace
