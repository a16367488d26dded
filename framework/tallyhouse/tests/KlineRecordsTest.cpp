#include "KlineDiagnostics.h"
#include "KlineTestSupport.h"

#include <Bedrock/OMHash.h>
#include <Bedrock/OMTime.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace klinetest;

namespace {

struct HashCase {
    std::uint64_t stock;
    QV_Quote_KlineType type;
    QV_Quote_KlineExRightType exRight;
    bool snapshot;
    const char* key;
};

TEST(KlineIdentifier, HashIsTheStringHashOfItsKeyFields) {
    const HashCase cases[] = {
        {700, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_None, false, "700_2_0_0"},
        {54047868453564ull, QV_Quote_KlineType_5Min, QV_Quote_KlineExRightType_Forward, false,
         "54047868453564_9_1_0"},
        {18446744073709551615ull, QV_Quote_KlineType_Year, QV_Quote_KlineExRightType_Backword, true,
         "18446744073709551615_6_2_1"},
        {1, QV_Quote_KlineType_TimeShare, QV_Quote_KlineExRightType_None, false, "1_1_0_0"},
    };
    for (const HashCase& c : cases) {
        const Qdt_Quote_KlineDataIdentifier id(c.stock, c.type, c.exRight, c.snapshot, QV_QuoteMktID(1), "X",
                                               QV_QuoteSecurityType(3));
        EXPECT_EQ(id.Hash(), OM::HashStrToUInt64(c.key)) << c.key;
        EXPECT_NE(id.Hash(), 0u);
    }
}

TEST(KlineIdentifier, IdentityIgnoresCodeMarketAndSecurityType) {
    const Qdt_Quote_KlineDataIdentifier a(700, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_None, false,
                                          QV_QuoteMktID(1), "00700", QV_QuoteSecurityType(3));
    const Qdt_Quote_KlineDataIdentifier b(700, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_None, false,
                                          QV_QuoteMktID(11), "TCEHY", QV_QuoteSecurityType(1));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    const Qdt_Quote_KlineDataIdentifier forward(700, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_Forward, false,
                                                QV_QuoteMktID(1), "00700", QV_QuoteSecurityType(3));
    const Qdt_Quote_KlineDataIdentifier week(700, QV_Quote_KlineType_Week, QV_Quote_KlineExRightType_None, false,
                                             QV_QuoteMktID(1), "00700", QV_QuoteSecurityType(3));
    EXPECT_NE(a, forward);
    EXPECT_NE(a, week);
    EXPECT_TRUE(MakeId(1, QV_Quote_KlineType_TimeShare).IsTimeShare());
    EXPECT_TRUE(MakeId(1, QV_Quote_KlineType_1Min).IsKline());
}

TEST(KlineIdentifier, DoubtfulIdentifiersAreReportedAndKept) {
    struct Case {
        std::uint64_t stock;
        QV_Quote_KlineType type;
        QV_Quote_KlineExRightType exRight;
        bool snapshot;
        std::size_t reports;
    };
    const Case cases[] = {
        {7, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_Forward, true, 0},
        {7, QV_Quote_KlineType_TimeShare, QV_Quote_KlineExRightType_None, true, 1},
        {7, QV_Quote_KlineType_TimeShare, QV_Quote_KlineExRightType_Forward, false, 1},
        {7, QV_Quote_KlineType_Unknown, QV_Quote_KlineExRightType_None, false, 1},
        {0, QV_Quote_KlineType_TimeShare, QV_Quote_KlineExRightType_Backword, true, 3},
    };
    for (const Case& c : cases) {
        TakeFailedChecks();
        const Qdt_Quote_KlineDataIdentifier id(c.stock, c.type, c.exRight, c.snapshot, QV_QuoteMktID(1), "X",
                                               QV_QuoteSecurityType(3));
        EXPECT_EQ(TakeFailedChecks().size(), c.reports) << c.stock << " " << c.type;
        EXPECT_EQ(id.nStockID, c.stock);
        EXPECT_EQ(id.bIsSnapshot, c.snapshot);
    }
}

TEST(KlineIdentifier, CodeIsCutToThirtyCharacters) {
    const std::string code31(31, 'A');
    TakeFailedChecks();
    const Qdt_Quote_KlineDataIdentifier id(7, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_None, false,
                                           QV_QuoteMktID(1), code31.c_str(), QV_QuoteSecurityType(3));
    EXPECT_EQ(std::string(id.szCode), std::string(30, 'A'));
    EXPECT_EQ(TakeFailedChecks().size(), 1u);  // the cut
    const Qdt_Quote_KlineDataIdentifier none(7, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_None, false,
                                             QV_QuoteMktID(1), nullptr, QV_QuoteSecurityType(3));
    EXPECT_STREQ(none.szCode, "");
}

TEST(KlineIdentifier, MarketTypeFromMarketId) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {1, 1},  {4, 1},  {5, 5},   {6, 6},   {7, 9},   {8, 9},   {9, -1},  {10, 2},   {29, 2},  {30, 3},
        {31, 4}, {32, 10}, {33, -1}, {41, 7}, {59, -1}, {60, 8}, {109, 8}, {110, 6}, {114, 6}, {115, -1}, {0, -1}};
    for (const auto& [market, type] : cases) {
        EXPECT_EQ(MakeId(1, QV_Quote_KlineType_Day, market).nMarketType, type) << market;
    }
}

TEST(KlineIdentifier, UsSessionsAndAveragePriceRule) {
    struct Case {
        std::uint64_t stock;
        std::int32_t market;
        std::int32_t securityType;
        bool usWithBeforeAfter;
    };
    const Case cases[] = {
        {19999999, 10, 3, true},  {20000000, 10, 3, false}, {50000000, 10, 3, false},
        {50000001, 10, 3, true},  {4294967296ull + 30000000, 10, 3, true}, {19999999, 10, 6, false},
        {19999999, 10, 0, false}, {19999999, 10, 9, false}, {19999999, 1, 3, false},
    };
    for (const Case& c : cases) {
        const Qdt_Quote_KlineDataIdentifier id(c.stock, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_None, false,
                                               QV_QuoteMktID(c.market), "X", QV_QuoteSecurityType(c.securityType));
        EXPECT_EQ(id.IsUsStockWithBeforeAfter(), c.usWithBeforeAfter) << c.stock << " " << c.securityType;
    }
    for (std::int32_t type = 0; type <= 10; ++type) {
        const Qdt_Quote_KlineDataIdentifier id(1, QV_Quote_KlineType_TimeShare, QV_Quote_KlineExRightType_None, false,
                                               QV_QuoteMktID(1), "X", QV_QuoteSecurityType(type));
        const bool closePrice = !((type >= 1 && type <= 5) || type == 8);
        EXPECT_EQ(id.UseClosePriceForTimeShareAverageCalculation(), closePrice) << type;
    }
}

TEST(KlineResponseResult, MapsReplyCodes) {
    const std::pair<std::int32_t, QV_Quote_KlineResponseResult> cases[] = {
        {0, QV_Quote_KlineResponseResult(0)},      {-1, QV_Quote_KlineResponseResult(1)},
        {-2000, QV_Quote_KlineResponseResult(2)},  {-2001, QV_Quote_KlineResponseResult(3)},
        {-9999, QV_Quote_KlineResponseResult(4)},  {-10000, QV_Quote_KlineResponseResult(5)},
        {-10001, QV_Quote_KlineResponseResult(6)}, {-33333, QV_Quote_KlineResponseResult(7)},
        {1, QV_Quote_KlineResponseResult(7)}};
    for (const auto& [ret, result] : cases) {
        EXPECT_EQ(Qdt_Quote_KlineRspBasePacket::ConvertProtoRetToResponseResult(ret), result) << ret;
    }
}

TEST(KlineReqRange, Validity) {
    using R = Qdt_Quote_KlineReqRange;
    const std::uint64_t highOnes = 0xFFFFFFFF00000000ull;
    const std::pair<R, bool> cases[] = {
        {R(std::uint64_t{5}, std::uint64_t{5}, 0), true},
        {R(std::uint64_t{6}, std::uint64_t{5}, 0), false},
        {R(QV_Quote_KlineReqRangeType_BeginEnd, 1, 5, 1, 0), false},
        {R(highOnes, 10u), true},
        {R(QV_KLINE_TIME_ALL_ONES, 10u), false},
        {R(std::uint64_t{5}, 0u), false},
        {R(QV_Quote_KlineReqRangeType_BeginCount, 5, 6, 10, 0), false},
        {R(10u, std::uint64_t{5}, 0), true},
        {R(10u, std::uint64_t{0}, 0), false},
        {R(0u, std::uint64_t{5}, 0), false},
        {R(QV_Quote_KlineReqRangeType_EndCount, 1, 5, 10, 0), false},
        {R(QV_Quote_KlineReqRangeType(3), 1, 5, 10, 0), false},
    };
    int i = 0;
    for (const auto& [range, valid] : cases) EXPECT_EQ(range.IsValid(), valid) << "case " << i++;
}

TEST(TimeShareReqRange, ValidityAndReset) {
    using R = Qdt_Quote_TimeShareReqRange;
    EXPECT_TRUE(R(100, -9, 0, 0).IsValid());
    EXPECT_FALSE(R(100, -10, 0, 0).IsValid());
    EXPECT_FALSE(R(100, 1, 0, 0).IsValid());
    EXPECT_FALSE(R(0, 0, 0, 0).IsValid());
    R range(100, -2, 1, 3);
    range.Reset();
    EXPECT_EQ(range, R(QV_KLINE_TIME_ALL_ONES, 0, 0, 3));
    EXPECT_NE(range, R(QV_KLINE_TIME_ALL_ONES, 0, 0, 0));
}

TEST(KlineRspPacket, OwnsPointsAndCopiesDeeply) {
    const auto id = MakeId(700);
    auto points = Points::Series(100, 10, 3);
    Qdt_Quote_KlineReqPacket request(id, Qdt_Quote_KlineReqRange(100, 3u));
    request.SetReqKey(42);
    Qdt_Quote_KlineRspPacket packet(id, true, QV_Quote_KlineResponseResult_Success, "err", request, true,
                                    points->Release());
    EXPECT_EQ(packet.GetReqKey(), 42u);
    Qdt_Quote_KlineRspPacket copy(packet);
    ASSERT_NE(copy.pVectPoints, nullptr);
    ASSERT_EQ(copy.pVectPoints->size(), 3u);
    EXPECT_NE((*copy.pVectPoints)[0], (*packet.pVectPoints)[0]);
    EXPECT_EQ(*(*copy.pVectPoints)[0], *(*packet.pVectPoints)[0]);
    EXPECT_STREQ(copy.szError, "err");
    EXPECT_EQ(copy.GetReqKey(), 42u);
    packet.SetVectorPoints(nullptr);
    EXPECT_EQ(packet.pVectPoints, nullptr);
    EXPECT_EQ(copy.pVectPoints->size(), 3u);

    Qdt_Quote_KlineRspPacket fromRequest(Qdt_Quote_KlineReqPacket(id, Qdt_Quote_KlineReqRange(100, 3u)));
    EXPECT_FALSE(fromRequest.bIsSuccess);
    ASSERT_NE(fromRequest.pVectPoints, nullptr);
    EXPECT_TRUE(fromRequest.pVectPoints->empty());
    Qdt_Quote_KlineRspPacket noVector(packet);
    EXPECT_EQ(noVector.pVectPoints, nullptr);

    // Deleting through the base frees the points too (checked by the sanitizer).
    Qdt_Quote_KlineRspBasePacket* base = new Qdt_Quote_KlineRspPacket(copy);
    delete base;
}

TEST(KlineDescriptions, TextsAsLogged) {
    const Qdt_Quote_KlineDataIdentifier id(700, QV_Quote_KlineType_5Min, QV_Quote_KlineExRightType_Forward, false,
                                           QV_QuoteMktID(1), "00700", QV_QuoteSecurityType(3));
    EXPECT_EQ(id.Description(), "<KlineDataIdentifier ID:700 Code:00700 Kline:5Min ExRight:Forward IsSnapshot:0 "
                                "MarketID:1 MarketType:1 SecurityType:3 Hash:" +
                                    std::to_string(id.Hash()) + ">");
    EXPECT_EQ(Qdt_Quote_KlineTimeRange(0, 86400).Description(),
              "<Qdt_Quote_KlineTimeRange:[0 ~ 86400] 1970-01-01 08:00:00 1970-01-02 08:00:00>");
    EXPECT_EQ(Qdt_Quote_TimeShareReqRange(0, -2, 0, 0).Description(),
              "<TimeShareReqRange 0 1970-01-01 08:00:00 [-2 ~ 0]>");
    EXPECT_STREQ(QV_Quote_KlineTypeText(QV_Quote_KlineType(15)), "Unknown");
    EXPECT_STREQ(QV_Quote_KlineTypeText(QV_Quote_KlineType_240Min), "240Min");
    EXPECT_STREQ(QV_Quote_TimeShareReqTradeSectionText(QV_Quote_TimeShareReqTradeSection(9)), "TS_Invalid");
    EXPECT_EQ(QV_Quote_TimeShareSectionTypeText(0x31), "PreMarketAction   AfterHours");
    EXPECT_EQ(QV_Quote_TimeShareSectionTypeText(0), "Invalid");
    EXPECT_EQ(Qdt_Quote_KlineBaseItem(0, 8).GetDebugTimeString(), "0");
    EXPECT_EQ(Qdt_Quote_KlineBaseItem(QV_KLINE_TIME_ALL_ONES, 8).GetDebugTimeString(), "-1");
    EXPECT_EQ(Qdt_Quote_KlineBaseItem(3600, 9).GetDebugTimeString(), "1970-01-01 10:00:00 UTC:9");

    // Points text: missing, empty, and a text too long for its buffer comes out empty.
    Qdt_Quote_KlineRspPacket packet(id, false, QV_Quote_KlineResponseResult_Other, "",
                                    Qdt_Quote_KlineReqPacket(id, Qdt_Quote_KlineReqRange(100, 3u)), false, nullptr);
    EXPECT_NE(packet.Description().find("KlinePointVector(nullptr)"), std::string::npos);
    packet.SetVectorPoints(new Qdt_Quote_KlinePointVector());
    EXPECT_NE(packet.Description().find("KlinePointVector(0)"), std::string::npos);
    const std::string longError(1000, 'e');
    Qdt_Quote_KlineRspPacket tooLong(id, false, QV_Quote_KlineResponseResult_Other, longError.c_str(),
                                     Qdt_Quote_KlineReqPacket(id, Qdt_Quote_KlineReqRange(100, 3u)), false, nullptr);
    EXPECT_EQ(tooLong.Description(), "");
}

TEST(KlineDescriptions, RecordTextsInTheirLoggedForm) {
    using R = Qdt_Quote_KlineReqRange;
    R endCount(5u, std::uint64_t{60}, 3);
    endCount.nInvisible = 4;
    Qdt_Quote_TimeShareSection section;
    section.enSectionType = QV_TSSection_Morning;
    section.nPointCount = 5;
    section.fLastClose = 9.5;
    section.nTimeZone = 8;
    section.nEndTime = 60;
    section.nUpdatedTime = 120;
    Qdt_Quote_TimeSharePoint minute(1700000040, 8);
    minute.bBlank = false;
    minute.fPrice = minute.fOpen = minute.fHigh = minute.fLow = 1;
    Qdt_Quote_TimeSharePoint wide = minute;  // one more digit in each of four values
    wide.fPrice = wide.fOpen = wide.fHigh = wide.fLow = 10;
    Qdt_Quote_KlinePoint candle(60, 9);
    candle.fClose = 2.5;
    const auto id = MakeId(700);
    const std::pair<std::string, std::string> cases[] = {
        {R(QV_Quote_KlineReqRangeType_BeginEnd, 0, 60, 0, 2).Description(),
         "<KlineReqRange: [0 ~ 60] begin=1970-01-01 08:00:00 end=1970-01-01 08:01:00 offset=2>"},
        {R(std::uint64_t{60}, 5u).Description(), "<KlineReqRange: [60 -> count(5)] begin=1970-01-01 08:01:00>"},
        {endCount.Description(), "<KlineReqRange: [count(5) <- 60] end=1970-01-01 08:01:00 offset=3 invisible=4>"},
        {R(QV_Quote_KlineReqRangeType(3), 1, 2, 3, 4).Description(), "<KlineReqRange: "},
        {Qdt_Quote_KlineReqPacket(id, R(std::uint64_t{60}, 5u)).Description(),
         "\n<KlineReqPacket: <KlineReqRange: [60 -> count(5)] begin=1970-01-01 08:01:00> \n  " + id.Description() + "\n>"},
        {section.Description(),
         "TimeShareSection: Morning   Count:5 LC:9.500 Begin:1970-01-01 08:00:00 End:1970-01-01 08:01:00 "
         "Updated:1970-01-01 08:02:00"},
        {candle.Description(),
         "<KlinePoint T:60 1970-01-01 09:01:00 UTC:9 B:1 O:0.000 H:0.000 L:0.000 C:2.500 LC:0.000 V:0.000 T:0.000 "
         "TR:0.000 PE:0.000 SV:0.000 STR:0.000 IV:0.000>"},
        {minute.Description(),
         "<TimeSharePoint: T:1700000040 2023-11-15 06:14:00 UTC:8 B:0 C:1.000 A:0.000 V:0.000 T:0.000 O:1.000 "
         "H:1.000 L:1.000 IV:0.000>"},
        // 129 characters do not fit the 128-byte buffer.
        {wide.Description(), ""},
    };
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST(KlineDescriptions, PrintLogWritesOneChannelLineWithTheDataCenterPrefix) {
    OM::SetSvrTimeStamp(0);
    TakeLogLines();
    const auto id = MakeId(700);
    id.PrintLog(QV_LogLevel_Info);
    Qdt_Quote_KlineTimeRange(1, 2).PrintLog(QV_LogLevel_Error);
    const auto lines = TakeLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "01-01 08:00:00 | K7R | Info | Kline | " + id.Description());
    EXPECT_EQ(lines[1], "01-01 08:00:00 | K7R | Error | Kline | " + Qdt_Quote_KlineTimeRange(1, 2).Description());
}

TEST(KlineUpdateResult, TextIsBoundedAndRangeStartsZero) {
    Qdt_Quote_KlineUpdateResult result;
    EXPECT_EQ(result.enResult, QV_Quote_KlineDataUpdate_NoChange);
    EXPECT_FALSE(result.stRange.IsValid());
    const std::string text(300, 't');
    result.Set(QV_Quote_KlineDataUpdate_Failure, text.c_str());
    EXPECT_EQ(std::strlen(result.szText), 255u);
    EXPECT_EQ(Qdt_Quote_KlineUpdateResult::StrLen(), 256);
}

}  // namespace
