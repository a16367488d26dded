// Changes travel to another process and are applied there: each record kind
// is forwarded, the local store is emptied (standing in for the other
// process) and the recorded change is carried back in through the wire form.
#include "StoreTestSupport.h"

#include <Bedrock/OMHash.h>
#include <Eventide/OMLParam.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/QVData_IPCChange.h>
#include <platform/kernel.h>
#include <testing/HeapProbe.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

std::u16string ErrText(std::int64_t id) {
    WCHAR text[IQVData_ErrDesc::kTextCapacity] = {};
    if (!IQVData_ErrDesc::GetErrDesc(id, text)) return u"<none>";
    return text;
}

Qdt_Qot_SecQot_USLV2Order Order(std::int64_t id, std::int64_t price, std::int64_t size, const char16_t* mpid) {
    Qdt_Qot_SecQot_USLV2Order order;
    order.nOrderId = id;
    order.nPrice = price;
    order.nSize = size;
    for (int i = 0; mpid[i] && i < 10; ++i) order.szMpid[i] = mpid[i];
    return order;
}

bool SameOrders(const QV_SharedList<Qdt_Qot_SecQot_USLV2Order>& a, const std::vector<Qdt_Qot_SecQot_USLV2Order>& b) {
    if (!a || a->size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const auto& x = (*a)[i];
        const auto& y = b[i];
        if (x.nOrderId != y.nOrderId || x.nPrice != y.nPrice || x.nSize != y.nSize ||
            std::u16string(x.szMpid, 10) != std::u16string(y.szMpid, 10))
            return false;
    }
    return true;
}

OMLParam LevelTwoChange(std::uint64_t process, const std::string& text) {
    OMLParam param(0, 0, 0, 0, static_cast<std::int64_t>(process));
    param.SetExData(text.data(), static_cast<int>(text.size()));
    return param;
}

}  // namespace

TEST_F(StoresTest, ErrorTextsTravelAsUtf8WithTheirTerminatorAndResolveUnderTheSameId) {
    vltest::IPCRecorder recorder;
    const struct {
        const char* utf8;
        std::u16string wide;
    } texts[] = {{"Order rejected", u"Order rejected"}, {"\xE5\xA7\x94\xE6\x89\x98\xE5\xA4\xB1\xE8\xB4\xA5", u"委托失败"}};
    std::vector<std::int64_t> ids;
    for (const auto& t : texts) ids.push_back(IQVData_ErrDesc::AddErrDesc(t.utf8));
    EXPECT_EQ(ids[0], static_cast<std::int64_t>(OM::HashStrToUInt64("Order rejected")));
    EXPECT_EQ(ids[1], static_cast<std::int64_t>(OM::HashStrToUInt64(texts[1].wide.c_str())));
    ASSERT_EQ(recorder.Changes().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& change = recorder.Changes()[i];
        EXPECT_EQ(change.module, QV_IPCSetDataModule_ErrDesc);
        EXPECT_EQ(change.p[2], 1);
        EXPECT_EQ(change.exData, std::string(texts[i].utf8, std::strlen(texts[i].utf8) + 1));
    }

    ITallyhouse::ClearAll();  // the other process has never seen them
    EXPECT_EQ(ErrText(ids[0]), u"<none>");
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(recorder.Deliver(i));
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(ErrText(ids[i]), texts[i].wide);
    EXPECT_EQ(recorder.Changes().size(), 2u);  // applying never forwards again
}

TEST_F(StoresTest, ErrorTextEdgeCases) {
    vltest::IPCRecorder recorder;
    // An empty text is not forwarded but stored under id 0.
    EXPECT_EQ(IQVData_ErrDesc::AddErrDesc(""), 0);
    EXPECT_TRUE(recorder.Changes().empty());
    EXPECT_TRUE(ReportedFrom(checks, {"IQVData_ErrDesc.cpp"}));
    EXPECT_EQ(ErrText(0), u"");
    // The same text twice: one entry, forwarded both times.
    EXPECT_EQ(IQVData_ErrDesc::AddErrDesc("x"), IQVData_ErrDesc::AddErrDesc("x"));
    EXPECT_EQ(recorder.Changes().size(), 2u);
    EXPECT_EQ(ErrText(12345), u"<none>");
    EXPECT_TRUE(ReportedFrom(checks, {"IQVData_ErrDesc.cpp"}));

    ITallyhouse::ClearAll();
    struct Case {
        const char* what;
        std::string exData;
        bool result;
        std::int64_t id;
        std::u16string stored;
    };
    const Case cases[] = {
        {"terminator only adds the empty text", std::string(1, '\0'), true, 0, u""},
        {"no terminator: read by its length", "abc", true, static_cast<std::int64_t>(OM::HashStrToUInt64("abc")),
         u"abc"},
        {"bytes after a terminator are ignored", std::string("ab\0cd", 5), true,
         static_cast<std::int64_t>(OM::HashStrToUInt64("ab")), u"ab"},
    };
    for (const auto& c : cases) {
        OMLParam param(0, 0, 1, 0, 0);
        param.SetExData(c.exData.data(), static_cast<int>(c.exData.size()));
        EXPECT_EQ(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_ErrDesc, param), c.result) << c.what;
        EXPECT_EQ(ErrText(c.id), c.stored) << c.what;
    }
    EXPECT_FALSE(IQVData_ErrDesc::OnIPCSetData(OMLParam(0, 0, 1, 0, 0)));  // no ExData
    EXPECT_TRUE(ReportedFrom(checks, {"IQVData_ErrDesc.cpp"}));
    EXPECT_TRUE(recorder.Changes().size() == 2u);
}

// Reading a text back fills at most 512 code units, its terminator included.
TEST_F(StoresTest, LongErrorTextsAreCutToTheReadersRoom) {
    const struct {
        std::size_t length;
        std::size_t readBack;
    } cases[] = {{511, 511}, {512, 511}, {700, 511}};
    for (const auto& c : cases) {
        const std::string text(c.length, 'e');
        const std::int64_t id = IQVData_ErrDesc::AddErrDesc(text.c_str());
        EXPECT_EQ(ErrText(id), std::u16string(c.readBack, u'e')) << c.length;
        EXPECT_EQ(id, static_cast<std::int64_t>(OM::HashStrToUInt64(std::u16string(c.length, u'e').c_str())))
            << "the id hashes the whole text, not the cut one: " << c.length;
    }
}

TEST_F(StoresTest, LevelTwoListsTravelToTheAskingProcessAndReplaceOnlyTheirPairs) {
    Qdt_Qot_SecQot_USLV2OrderList a;
    a.nLv2Type = 1;
    a.nAskFlag = 1;
    a.nBidFlag = 1;
    const std::vector<Qdt_Qot_SecQot_USLV2Order> asks{Order(1, 1500000, 100, u"ARCA"), Order(2, 1500100, 5, u"")};
    const std::vector<Qdt_Qot_SecQot_USLV2Order> bids{Order(-3, 1490000, QV_NoValue64, u"NSDQ12345X")};
    a.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>(asks);
    a.spBidList = std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>(bids);
    Qdt_Qot_SecQot_USLV2OrderList b = a;
    b.nLv2Type = 2;
    b.nBidFlag = 0;
    IQVData_Qot_SecQot::SetUSLV2OrderList(0xFFFFFFFFFFFFull, 1, &a);
    IQVData_Qot_SecQot::SetUSLV2OrderList(7, 2, &b);

    vltest::IPCRecorder recorder;
    const std::uint64_t self = GetCurrentProcessId();
    EXPECT_TRUE(IQVData_Qot_SecQot::SynUSLV2Orderalist(self));
    ASSERT_EQ(recorder.Changes().size(), 1u);
    const auto& change = recorder.Changes()[0];
    EXPECT_EQ(change.module, QV_IPCSetDataModule_QotSecQot);
    EXPECT_EQ(change.p[4], static_cast<std::int64_t>(self));
    EXPECT_EQ(change.target, 0u);

    ITallyhouse::ClearAll();
    // A pair the change does not carry stays as it is.
    Qdt_Qot_SecQot_USLV2OrderList other = a;
    other.nLv2Type = 9;
    IQVData_Qot_SecQot::SetUSLV2OrderList(7, 9, &other);
    EXPECT_TRUE(recorder.Deliver(0));

    Qdt_Qot_SecQot_USLV2OrderList got;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetUSLV2OrderList(0xFFFFFFFFFFFFull, 1, &got));
    EXPECT_EQ(got.nAskFlag, 1);
    EXPECT_TRUE(SameOrders(got.spAskList, asks));
    EXPECT_TRUE(SameOrders(got.spBidList, bids));
    ASSERT_TRUE(IQVData_Qot_SecQot::GetUSLV2OrderList(7, 2, &got));
    EXPECT_EQ(got.nBidFlag, 0);
    EXPECT_TRUE(SameOrders(got.spAskList, asks));
    EXPECT_TRUE(SameOrders(got.spBidList, {}));
    EXPECT_TRUE(IQVData_Qot_SecQot::GetUSLV2OrderList(7, 9, &got));
    EXPECT_EQ(checks.Count(), 0);
}

// The text other processes read: styled JSON, one element per (security,
// kind), securities and kinds ascending; nothing at all without lists.
TEST_F(StoresTest, LevelTwoListsTravelAsStyledTextInAscendingOrder) {
    vltest::IPCRecorder recorder;
    EXPECT_TRUE(IQVData_Qot_SecQot::SynUSLV2Orderalist(77));
    ASSERT_EQ(recorder.Changes().size(), 1u);
    EXPECT_EQ(recorder.Changes()[0].exData, "");
    EXPECT_EQ(recorder.Changes()[0].p[0] | recorder.Changes()[0].p[1] | recorder.Changes()[0].p[2] |
                  recorder.Changes()[0].p[3],
              0);

    Qdt_Qot_SecQot_USLV2OrderList list;
    list.nLv2Type = 5;
    list.nAskFlag = 1;
    list.nBidFlag = 0;
    list.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>(1, Order(1, 2, 3, u"AB"));
    IQVData_Qot_SecQot::SetUSLV2OrderList(3, 5, &list);
    EXPECT_TRUE(IQVData_Qot_SecQot::SynUSLV2Orderalist(77));
    ASSERT_EQ(recorder.Changes().size(), 2u);
    EXPECT_EQ(recorder.Changes()[1].exData,
              "[\n"
              "   {\n"
              "      \"order_list\" : {\n"
              "         \"nAskFlag\" : 1,\n"
              "         \"nBidFlag\" : 0,\n"
              "         \"nLv2Type\" : 5,\n"
              "         \"spAskList\" : [\n"
              "            {\n"
              "               \"nOrderId\" : 1,\n"
              "               \"nPrice\" : 2,\n"
              "               \"nSize\" : 3,\n"
              "               \"szMpid\" : [ 65, 66, 0, 0, 0, 0, 0, 0, 0, 0 ]\n"
              "            }\n"
              "         ],\n"
              "         \"spBidList\" : []\n"
              "      },\n"
              "      \"stock_id\" : 3\n"
              "   }\n"
              "]\n");

    list.nLv2Type = 2;
    IQVData_Qot_SecQot::SetUSLV2OrderList(9, 2, &list);
    list.nLv2Type = 1;
    IQVData_Qot_SecQot::SetUSLV2OrderList(9, 1, &list);
    list.nLv2Type = 4;
    IQVData_Qot_SecQot::SetUSLV2OrderList(1, 4, &list);
    EXPECT_TRUE(IQVData_Qot_SecQot::SynUSLV2Orderalist(77));
    ASSERT_EQ(recorder.Changes().size(), 3u);
    const std::string& text = recorder.Changes()[2].exData;
    std::vector<std::pair<std::string, std::string>> pairs;  // (stock_id, nLv2Type) in text order
    for (std::size_t at = text.find("\"nLv2Type\" : "); at != std::string::npos;
         at = text.find("\"nLv2Type\" : ", at + 1)) {
        const std::size_t kind = at + 13;
        const std::size_t sec = text.find("\"stock_id\" : ", at) + 13;
        pairs.emplace_back(text.substr(sec, text.find('\n', sec) - sec), text.substr(kind, text.find(',', kind) - kind));
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"1", "4"}, {"3", "5"}, {"9", "1"}, {"9", "2"}}));
}

TEST_F(StoresTest, LevelTwoChangesForAnotherProcessOrMalformedAreNotApplied) {
    const std::string valid =
        R"([{"stock_id":5,"order_list":{"nLv2Type":3,"nAskFlag":1,"nBidFlag":1,)"
        R"("spAskList":[{"nOrderId":1,"nPrice":2,"nSize":3,"szMpid":[65,66,0,0,0,0,0,0,0,0,67,68]}],"spBidList":[]}}])";
    const std::uint64_t self = GetCurrentProcessId();
    Qdt_Qot_SecQot_USLV2OrderList got;

    EXPECT_FALSE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_QotSecQot, LevelTwoChange(self + 1, valid)));
    EXPECT_FALSE(IQVData_Qot_SecQot::GetUSLV2OrderList(5, 3, &got));
    EXPECT_TRUE(ReportedFrom(checks, {"IQVData_Qot_SecQot.cpp"}));

    for (const std::string& bad : {std::string("{\"stock_id\":5}"), std::string("[{\"stock_id\":"), std::string()}) {
        EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_QotSecQot, LevelTwoChange(self, bad))) << bad;
    }
    EXPECT_FALSE(IQVData_Qot_SecQot::GetUSLV2OrderList(5, 3, &got));

    // Read by its length: the text is not NUL-terminated here.
    EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_QotSecQot, LevelTwoChange(self, valid)));
    ASSERT_TRUE(IQVData_Qot_SecQot::GetUSLV2OrderList(5, 3, &got));
    ASSERT_EQ(got.spAskList->size(), 1u);
    EXPECT_EQ(std::u16string((*got.spAskList)[0].szMpid, 10), std::u16string(u"AB\0\0\0\0\0\0\0\0", 10));

    // Malformed parts are reported and read as defaults.
    const std::string odd = R"([{"stock_id":6,"order_list":{"nLv2Type":4,"spAskList":7,"spBidList":[1]}}])";
    EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_QotSecQot, LevelTwoChange(self, odd)));
    ASSERT_TRUE(IQVData_Qot_SecQot::GetUSLV2OrderList(6, 4, &got));
    EXPECT_EQ(got.nAskFlag, QV_NoValue32);
    EXPECT_TRUE(got.spAskList->empty());
    ASSERT_EQ(got.spBidList->size(), 1u);
    EXPECT_EQ((*got.spBidList)[0].nOrderId, QV_NoValue64);
    EXPECT_TRUE(ReportedFrom(checks, {"QVData_Qot_USLV2Text.cpp", "QVData_Qot_USLV2Text.cpp"}));
}

// The wire form: pieces of at most 0x100000 bytes that rebuild the change.
TEST(IPCChange, PiecesReassembleIntoTheSameChange) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{0x100000}, std::size_t{0x200005}}) {
        std::string data(size, '\0');
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 31 + 7);
        OMLParam param(-1, 2, INT64_MIN, 4, INT64_MAX);
        param.SetExData(data.data(), static_cast<int>(size));
        const auto pieces = QVData_EncodeIPCChange(99, QV_IPCSetDataModule_TrdOrder, param);
        EXPECT_EQ(pieces.size(), std::max<std::size_t>(1, (size + 0xFFFFF) / 0x100000)) << size;
        QVData_IPCChangeAssembler assembler;
        QV_IPCSetDataModule module{};
        OMLParam out;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_LE(pieces[i].size(), kIPCChangeHeaderSize + kIPCChangeMaxPiece);
            const auto result = assembler.Feed(pieces[i].data(), pieces[i].size(), &module, &out);
            EXPECT_EQ(result, i + 1 == pieces.size() ? QV_IPCChangeFeed_Complete : QV_IPCChangeFeed_Incomplete);
        }
        EXPECT_EQ(module, QV_IPCSetDataModule_TrdOrder);
        EXPECT_EQ(out.P1, -1);
        EXPECT_EQ(out.P3, INT64_MIN);
        EXPECT_EQ(out.P5, INT64_MAX);
        int len = -1;
        const char* got = out.GetExData(&len);
        ASSERT_EQ(static_cast<std::size_t>(len), size);
        if (size) {
            EXPECT_EQ(std::string(got, size), data);
        }
    }
}

TEST(IPCChange, MalformedOrTornPiecesAreRefused) {
    OMLParam param(1, 2, 3, 4, 5);
    const std::string data(0x100000 + 10, 'z');
    param.SetExData(data.data(), static_cast<int>(data.size()));
    const auto pieces = QVData_EncodeIPCChange(1, QV_IPCSetDataModule_TrdDeal, param);
    ASSERT_EQ(pieces.size(), 2u);
    const auto other = QVData_EncodeIPCChange(2, QV_IPCSetDataModule_TrdDeal, param);

    auto patched = [](std::string piece, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) piece[at + i] = static_cast<char>(value >> (8 * i));
        return piece;
    };
    struct Case {
        const char* what;
        std::vector<std::string> feed;
    };
    const Case cases[] = {
        {"short header", {pieces[0].substr(0, 63)}},
        {"length disagrees with the bytes", {pieces[0].substr(0, pieces[0].size() - 1)}},
        {"second piece without a first", {pieces[1]}},
        {"second piece of another change", {pieces[0], other[1]}},
        {"total above the receiver's limit", {patched(pieces[0], 12, 0xFFFFFFFFu)}},
        {"piece past the total", {patched(pieces[1], 56, 0x100000 + 5)}},
    };
    for (const auto& c : cases) {
        QVData_IPCChangeAssembler assembler;
        QV_IPCSetDataModule module{};
        OMLParam out;
        QV_IPCChangeFeed last = QV_IPCChangeFeed_Complete;
        for (const auto& piece : c.feed) last = assembler.Feed(piece.data(), piece.size(), &module, &out);
        EXPECT_EQ(last, QV_IPCChangeFeed_Refused) << c.what;
        // The assembler starts over cleanly after a refusal.
        EXPECT_EQ(assembler.Feed(other[0].data(), other[0].size(), &module, &out), QV_IPCChangeFeed_Incomplete);
        EXPECT_EQ(assembler.Feed(other[1].data(), other[1].size(), &module, &out), QV_IPCChangeFeed_Complete);
    }
}

namespace {

// A first piece that declares a huge total makes the assembler hold what
// arrived, not the declared size: memory follows the pieces.
TEST(IPCChange, ReassemblyMemoryFollowsThePiecesNotTheDeclaredTotal) {
    if (!vltest::heap::Available()) GTEST_SKIP() << "needs the address checker's allocation hooks";
    OMLParam param(1, 2, 3, 4, 5);
    const std::string data(3 * kIPCChangeMaxPiece, 'q');
    param.SetExData(data.data(), static_cast<int>(data.size()));
    const auto pieces = QVData_EncodeIPCChange(7, QV_IPCSetDataModule_TrdDeal, param);
    ASSERT_EQ(pieces.size(), 3u);

    QVData_IPCChangeAssembler assembler;
    QV_IPCSetDataModule module{};
    OMLParam out;
    const std::size_t afterFirst = vltest::heap::LargestAllocationOf(
        [&] { EXPECT_EQ(assembler.Feed(pieces[0].data(), pieces[0].size(), &module, &out), QV_IPCChangeFeed_Incomplete); });
    EXPECT_LE(afterFirst, 2 * kIPCChangeMaxPiece);
    const std::size_t overall = vltest::heap::LargestAllocationOf([&] {
        EXPECT_EQ(assembler.Feed(pieces[1].data(), pieces[1].size(), &module, &out), QV_IPCChangeFeed_Incomplete);
        EXPECT_EQ(assembler.Feed(pieces[2].data(), pieces[2].size(), &module, &out), QV_IPCChangeFeed_Complete);
    });
    EXPECT_LE(overall, data.size() + 1) << "room is capped at the declared total";
    int len = 0;
    EXPECT_EQ(std::string(out.GetExData(&len), data.size()), data);
}

// The login token travels in account-list changes: the assembler wipes what
// it held and hands the change on as a secret.
TEST(IPCChange, AccountListChangesLeaveNoUnwipedCopyOfTheirBytes) {
    if (!vltest::heap::Available()) GTEST_SKIP() << "needs the address checker's allocation hooks";
    static constexpr std::string_view kToken = "token-0123456789-abcdefghijklmnopqrstuvwxyz";
    std::string text(kIPCChangeMaxPiece + 100, ' ');
    text.replace(kIPCChangeMaxPiece - 20, kToken.size(), kToken);  // across the two pieces
    text.replace(10, kToken.size(), kToken);
    OMLParam param(1, 0, 0, 0, 0);
    param.SetExData(text.data(), static_cast<int>(text.size()));
    const auto pieces = QVData_EncodeIPCChange(3, QV_IPCSetDataModule_TrdAccList, param);
    ASSERT_EQ(pieces.size(), 2u);

    const int freed = vltest::heap::FreedHoldingSecret(kToken, [&] {
        {
            QVData_IPCChangeAssembler assembler;
            QV_IPCSetDataModule module{};
            OMLParam out;
            assembler.Feed(pieces[0].data(), pieces[0].size(), &module, &out);
            EXPECT_EQ(assembler.Feed(pieces[1].data(), pieces[1].size(), &module, &out), QV_IPCChangeFeed_Complete);
            EXPECT_TRUE(out.IsSecret());
        }
        // A torn change dropped with the assembler.
        QVData_IPCChangeAssembler torn;
        QV_IPCSetDataModule module{};
        OMLParam out;
        EXPECT_EQ(torn.Feed(pieces[0].data(), pieces[0].size(), &module, &out), QV_IPCChangeFeed_Incomplete);
    });
    EXPECT_EQ(freed, 0);
}

}  // namespace
