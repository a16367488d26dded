#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMFileHelper.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_KL_NewsBulletin.h>
#include <Ledgerbank/IData_QT_NewsBulletin.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeGroupSync.h"
#include "LedgerbankTestSupport.h"
#include "stores/PathText.h"

namespace {

namespace fs = std::filesystem;
using KL = IData_KL_NewsBulletin;
using QT = IData_QT_NewsBulletin;
constexpr auto kNews = enBulletinType_News;
constexpr auto kAnnounce = enBulletinType_Announcement;

BulletinItem Item(std::int64_t id, std::int64_t stock, std::uint32_t time,
                  enBulletinType type = kNews, const std::u16string& title = u"t") {
    BulletinItem item;
    item.news_id = id;
    item.stock_id = stock;
    item.time = time;
    item.type = type;
    item.reserved = 77;
    std::copy(title.begin(), title.begin() + std::min<std::size_t>(title.size(), 127), item.title);
    return item;
}

std::vector<std::int64_t> Ids(const std::shared_ptr<BulletinItemList>& list) {
    std::vector<std::int64_t> out;
    if (list)
        for (const auto& item : *list) out.push_back(item->news_id);
    return out;
}

std::vector<std::int64_t> KLIds(std::int64_t stock, enBulletinType type = kNews) {
    std::shared_ptr<BulletinItemList> list;
    KL::GetNewsPtrData(nullptr, stock, 0, -1, list, type);
    return Ids(list);
}

struct Listener : ISoloStockNewsNotify {
    void OnNewsCleared() override { ++cleared; }
    int cleared = 0;
};

class NewsTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        root = fs::temp_directory_path() / ("vl_news_" + std::to_string(getpid()));
        fs::remove_all(root);
        IComm_Path::SetDataRootForTesting(ledgerbank::FromFsPath(root));
        ILedgerbank::Init(true);
    }
    void TearDown() override {
        StoresTest::TearDown();
        IComm_Path::SetDataRootForTesting({});
        fs::remove_all(root);
    }
    fs::path File(std::int64_t stock, const char* name = "StockNews.dat") const {
        return root / "Common" / "Stocks" / std::to_string(stock) / name;
    }
    std::int32_t Merge(std::int64_t stock, std::vector<BulletinItem> page, int reset = 0,
                       enBulletinType type = kNews) {
        return KL::UpdateNewsData2(stock, page.data(), static_cast<std::int32_t>(page.size()),
                                   reset, type, 1);
    }
    void WritePlain(const fs::path& path, const std::string& plain) {
        fs::create_directories(path.parent_path());
        const std::u16string wide = ledgerbank::FromFsPath(path);
        ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
            reinterpret_cast<const WCHAR*>(wide.c_str()), plain.data(),
            static_cast<int>(plain.size())));
    }

    lbtest::FakeGroupSync group;
    fs::path root;
};

// The cache file's plain content, written by hand.
std::string CacheFile(std::uint32_t magic, int version, std::int64_t stock,
                      const std::vector<BulletinItem>& items, int count = -1) {
    OMBinSrz out(false, 64);
    out << magic << version << static_cast<long long>(stock)
        << (count < 0 ? static_cast<int>(items.size()) : count);
    for (const BulletinItem& item : items) {
        std::u16string title(item.title), url(item.url);
        out << static_cast<long long>(item.news_id) << static_cast<long long>(item.stock_id)
            << item.reserved << item.time << static_cast<int>(item.type) << title << url
            << static_cast<int>(item.flag);
    }
    return std::string(out.GetSrzData(), out.GetSrzDataLen());
}
constexpr std::uint32_t kMagic = 0x564C4E53;  // "SNLV"

TEST_F(NewsTest, PagesMergeInTimeOrderAndOnlyTheirStockAndKind) {
    EXPECT_EQ(Merge(5, {Item(1, 5, 300), Item(2, 5, 100), Item(3, 6, 50),
                        Item(4, 5, 200, kAnnounce), Item(5, 5, 100)}),
              3);
    EXPECT_EQ(KLIds(5), (std::vector<std::int64_t>{2, 5, 1}));  // equal times keep their arrival
    std::uint32_t first = 9, last = 9;
    ASSERT_TRUE(KL::GetCacheNewsSeq(5, first, last, kNews));
    EXPECT_EQ(first, 100u);
    EXPECT_EQ(last, 300u);
    std::int64_t stock = 5;
    EXPECT_EQ(KL::GetNewsCount(stock, kNews), 3);
    EXPECT_EQ(KL::IsNewsUpdated(5, kNews), 1);
    KL::SetNewsDataDirty(5, kNews);
    EXPECT_EQ(KL::IsNewsUpdated(5, kNews), 0);

    // Items are copies: no reserved value, texts cut to their fields.
    std::shared_ptr<BulletinItemList> list;
    KL::GetNewsPtrData(nullptr, 5, 0, -1, list, kNews);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0]->reserved, 0u);
    BulletinItem longText = Item(9, 5, 400, kNews, std::u16string(127, u'x'));
    std::fill(std::begin(longText.url), std::end(longText.url), u'u');  // no terminator at all
    EXPECT_EQ(Merge(5, {longText}), 1);
    KL::GetNewsPtrData(nullptr, 5, 400, 400, list, kNews);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(std::u16string((*list)[0]->title).size(), 127u);
    EXPECT_EQ(std::u16string((*list)[0]->url).size(), 255u);

    // Stock 0 and unknown kinds give nothing and make nothing.
    EXPECT_EQ(Merge(0, {Item(1, 0, 1)}), 0);
    EXPECT_EQ(KL::UpdateNewsData2(5, nullptr, 0, 0, static_cast<enBulletinType>(4), 1), 0);
    EXPECT_FALSE(KL::GetCacheNewsSeq(0, first, last, kNews));
    EXPECT_FALSE(KL::GetCacheNewsSeq(5, first, last, static_cast<enBulletinType>(0)));
    EXPECT_EQ(KL::GetInfoImpl(static_cast<enBulletinType>(4)), nullptr);
    EXPECT_EQ(KL::IsNewsUpdated(77, kNews), 0);
}

TEST_F(NewsTest, RangesAndCountsFollowTheLow32BitsOfTheBounds) {
    Merge(5, {Item(1, 5, 100), Item(2, 5, 200), Item(3, 5, 300), Item(4, 5, 0xFFFFFFF0u)});
    const struct {
        std::int64_t from, to;
        std::int32_t count;
    } counts[] = {
        {100, 300, 2},
        {100, 301, 3},
        {200, 200, 0},
        {300, 100, 0},
        {0, 1ll << 32, 4},  // to's low word 0: the upper limit is the largest time
        {(1ll << 32) + 150, (1ll << 32) + 250, 1},
    };
    for (const auto& c : counts) {
        std::int32_t type = -1;
        EXPECT_EQ(KL::QueryNewsCount(5, c.from, c.to, &type, kNews), c.count)
            << c.from << " " << c.to;
        EXPECT_EQ(type, c.count ? kNews : 0);
    }
    EXPECT_EQ(KL::QueryNewsCount(5, 100, 301, nullptr, kNews), 3);
    // The answer for a span is kept until the list changes.
    Merge(5, {Item(5, 5, 250)});
    EXPECT_EQ(KL::QueryNewsCount(5, 100, 301, nullptr, kNews), 4);

    std::shared_ptr<BulletinItemList> list, swapped;
    KL::GetNewsPtrData(nullptr, 5, 200, 300, list, kNews);
    KL::GetNewsPtrData(nullptr, 5, 300, 200, swapped, kNews);
    EXPECT_EQ(Ids(list), (std::vector<std::int64_t>{2, 5, 3}));
    EXPECT_EQ(Ids(swapped), Ids(list));
    KL::GetNewsPtrData(nullptr, 5, 201, 249, list, kNews);
    EXPECT_TRUE(list && list->empty());

    // A reset with an empty page leaves nothing to count.
    KL::UpdateNewsData2(5, nullptr, 0, 1, kNews, 1);
    EXPECT_EQ(KL::QueryNewsCount(5, 100, 301, nullptr, kNews), 0);
}

TEST_F(NewsTest, ListenersHearOfEveryDiscardUntilTheyLetGo) {
    Listener all, some, none, released;
    std::shared_ptr<BulletinItemList> list;
    KL::GetNewsPtrData(&all, 5, 0, -1, list, kNews);  // registers on an empty list too
    Merge(5, {Item(1, 5, 100)});
    KL::GetNewsPtrData(&some, 5, 50, 150, list, kNews);
    KL::GetNewsPtrData(&none, 5, 500, 600, list, kNews);  // selects nothing: not registered
    KL::GetNewsPtrData(&released, 5, 0, -1, list, kNews);
    KL::ReleseNotify(&released, 5, kNews);
    const auto held = list;

    Merge(5, {Item(2, 5, 200)}, /*reset=*/1);
    EXPECT_EQ(all.cleared, 1);
    EXPECT_EQ(some.cleared, 1);
    EXPECT_EQ(none.cleared, 0);
    EXPECT_EQ(released.cleared, 0);
    EXPECT_EQ(KLIds(5), (std::vector<std::int64_t>{2}));
    // What a reader holds stays valid after the cache let it go.
    EXPECT_EQ(Ids(held), (std::vector<std::int64_t>{1}));

    KL::ClearSolo(5);
    EXPECT_EQ(all.cleared, 2);
    EXPECT_EQ(KLIds(5), (std::vector<std::int64_t>{2}));  // read back from its file
}

TEST_F(NewsTest, TheEleventhStockDropsTheFirstOpened) {
    Listener first;
    std::shared_ptr<BulletinItemList> list;
    KL::GetNewsPtrData(&first, 1, 0, -1, list, kNews);
    for (std::int64_t stock = 2; stock <= 10; ++stock)
        KL::GetNewsPtrData(nullptr, stock, 0, -1, list, kNews);
    KL::GetNewsPtrData(nullptr, 1, 0, -1, list, kNews);  // read again: still the oldest
    KL::SetNewsDataDirty(1, kNews);
    EXPECT_EQ(first.cleared, 0);
    KL::UpdateNewsData2(1, nullptr, 0, 0, kNews, 7);
    EXPECT_EQ(KL::IsNewsUpdated(1, kNews), 7);
    KL::GetNewsPtrData(nullptr, 11, 0, -1, list, kNews);
    EXPECT_EQ(first.cleared, 1);
    EXPECT_EQ(KL::IsNewsUpdated(1, kNews), 0);  // gone, and not made again by looking
    // Other kinds count their own stocks.
    KL::UpdateNewsData2(1, nullptr, 0, 0, kAnnounce, 3);
    EXPECT_EQ(KL::IsNewsUpdated(1, kAnnounce), 3);
}

TEST_F(NewsTest, TheMainKeepsEachListInAFileThatOnlyItsStockReads) {
    Merge(5, {Item(1, 5, 100), Item(2, 5, 50)});
    Merge(5, {Item(3, 5, 10, kAnnounce)}, 0, kAnnounce);
    ASSERT_TRUE(fs::exists(File(5)));
    ASSERT_TRUE(fs::exists(File(5, "StockAnnounce.dat")));

    // A page of known items only changes them in place and writes nothing.
    fs::remove(File(5));
    BulletinItem renamed = Item(1, 5, 100, kNews, u"renamed");
    EXPECT_EQ(Merge(5, {renamed}), 0);
    EXPECT_FALSE(fs::exists(File(5)));
    // One foreign item among them does write.
    EXPECT_EQ(Merge(5, {renamed, Item(8, 6, 1)}), 0);
    ASSERT_TRUE(fs::exists(File(5)));

    // The file holds the list in time order, reserved values cleared.
    {
        const std::u16string wide = ledgerbank::FromFsPath(File(5));
        OMFileHelper reader;
        ASSERT_TRUE(reader.ReadDataFromFile_DecryptUnCompress_Default(
            reinterpret_cast<const WCHAR*>(wide.c_str())));
        int length = 0;
        const char* data = reader.GetReadData(&length);
        std::vector<BulletinItem> expected{Item(2, 5, 50), renamed};
        for (BulletinItem& item : expected) item.reserved = 0;
        EXPECT_EQ(std::string(data, static_cast<std::size_t>(length)),
                  CacheFile(kMagic, 111, 5, expected));
    }

    ILedgerbank::ClearAllData();
    EXPECT_EQ(KLIds(5), (std::vector<std::int64_t>{2, 1}));
    std::shared_ptr<BulletinItemList> list;
    KL::GetNewsPtrData(nullptr, 5, 100, 100, list, kNews);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(std::u16string((*list)[0]->title), u"renamed");

    // Files that are not this stock's current list give an empty one.
    const std::vector<BulletinItem> one{Item(1, 9, 100)};
    std::string trailing = CacheFile(kMagic, 111, 9, one) + "x";
    BulletinItem otherKind = Item(2, 9, 100, kAnnounce);
    const struct {
        const char* name;
        std::string plain;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"whole", CacheFile(kMagic, 111, 9, one), {1}},
        {"another kind's item is dropped", CacheFile(kMagic, 111, 9, {one[0], otherKind}), {1}},
        {"another stock's file", CacheFile(kMagic, 111, 8, one), {}},
        {"version 110", CacheFile(kMagic, 110, 9, one), {}},
        {"other magic", CacheFile(kMagic + 1, 111, 9, one), {}},
        {"trailing bytes", trailing, {}},
        {"count beyond the records", CacheFile(kMagic, 111, 9, one, 2), {}},
        {"a million records claimed", CacheFile(kMagic, 111, 9, one, 1000000), {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        KL::ClearSolo(9);
        WritePlain(File(9), c.plain);
        EXPECT_EQ(KLIds(9), c.ids) << c.name;
    }
}

TEST_F(NewsTest, ATabReadsTheFilesButNeverWritesThem) {
    Merge(5, {Item(1, 5, 100)});
    ASSERT_TRUE(fs::exists(File(5)));
    group.tab = true;
    KL::ClearSolo(5);
    EXPECT_EQ(KLIds(5), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(Merge(6, {Item(1, 6, 100)}), 1);
    EXPECT_FALSE(fs::exists(File(6)));
}

TEST_F(NewsTest, AnUpdateThatMovesAnItemInTimeKeepsTheOrder) {
    Merge(5, {Item(1, 5, 100), Item(2, 5, 200), Item(3, 5, 300)});
    EXPECT_EQ(Merge(5, {Item(1, 5, 250)}), 0);
    EXPECT_EQ(KLIds(5), (std::vector<std::int64_t>{2, 1, 3}));
    EXPECT_EQ(KL::QueryNewsCount(5, 240, 260, nullptr, kNews), 1);

    QT::UpdateQTNewsData(5, std::vector<BulletinItem>{Item(1, 5, 100), Item(2, 5, 200)}.data(), 2,
                         0, kNews, false);
    const BulletinItem moved = Item(1, 5, 300);
    QT::UpdateQTNewsData(5, &moved, 1, 0, kNews, false);
    std::shared_ptr<BulletinItemList> list;
    bool updated = true;
    QT::GetQTNewsPtrData(5, 250, 400, list, updated, kNews);
    EXPECT_EQ(Ids(list), (std::vector<std::int64_t>{1}));
}

TEST_F(NewsTest, QuotePageListsTakeEveryKindOfTheirStockAndStayInMemory) {
    const std::vector<BulletinItem> page{Item(1, 5, 300), Item(2, 5, 100, kAnnounce),
                                         Item(3, 6, 200)};
    EXPECT_EQ(QT::UpdateQTNewsData(5, page.data(), 3, 0, kNews, true), 2);
    std::shared_ptr<BulletinItemList> list;
    bool updated = false;
    QT::GetQTNewsPtrData(5, 0, -1, list, updated, kNews);
    EXPECT_EQ(Ids(list), (std::vector<std::int64_t>{2, 1}));
    EXPECT_TRUE(updated);
    QT::GetQTNewsPtrData(5, 300, 100, list, updated, kNews);
    EXPECT_EQ(Ids(list), (std::vector<std::int64_t>{2, 1}));
    std::uint32_t first = 0, last = 0;
    ASSERT_TRUE(QT::GetCacheQTNewsSeq(5, first, last, kNews));
    EXPECT_EQ(first, 100u);
    EXPECT_EQ(last, 300u);
    EXPECT_FALSE(fs::exists(root / "Common"));

    QT::ClearSolo(5);
    QT::GetQTNewsPtrData(5, 0, -1, list, updated, kNews);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(QT::UpdateQTNewsData(5, page.data(), 3, 1, kNews, false), 2);  // reset: new again

    // A stock never merged gets an empty list made for it.
    updated = true;
    list.reset();
    QT::GetQTNewsPtrData(8, 0, -1, list, updated, kAnnounce);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());
    EXPECT_FALSE(updated);
    // Stock 0 and unknown kinds leave the outputs alone.
    list.reset();
    QT::GetQTNewsPtrData(0, 0, -1, list, updated, kNews);
    QT::GetQTNewsPtrData(5, 0, -1, list, updated, static_cast<enBulletinType>(9));
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(QT::GetCacheQTNewsSeq(0, first, last, kNews));
    EXPECT_EQ(QT::UpdateQTNewsData(5, page.data(), 3, 0, static_cast<enBulletinType>(9), true), 0);

    ILedgerbank::ClearAllData();
    QT::GetQTNewsPtrData(5, 0, -1, list, updated, kNews);
    EXPECT_TRUE(list->empty());
}

}  // namespace
