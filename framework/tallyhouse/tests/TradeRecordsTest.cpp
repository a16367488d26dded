// A record built from nothing is the empty record: every byte zero, padding
// included, so records compare and travel byte for byte.
#include <Tallyhouse/QVData_Trd_Define.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

template <class T>
class TradeRecord : public ::testing::Test {};

using Records = ::testing::Types<Qdt_Trd_AccPosition, Qdt_Trd_AccFund, Qdt_Trd_Deal, Qdt_Trd_Statistics,
                                 Qdt_Trd_AccItem, Qdt_Trd_FundAccItem, Qdt_Trd_CN_SecuAcc, Qdt_Trd_CN_BankTransAcc,
                                 Qdt_Trd_CN_BankTransAction, Qdt_Trd_Order, Qdt_DottingSimpleOrderFill,
                                 Qdt_DottingDataInfo>;
TYPED_TEST_SUITE(TradeRecord, Records);

TYPED_TEST(TradeRecord, ADefaultRecordIsAllZeroBytes) {
    // Construct over a dirty buffer, so a byte the constructor skips shows.
    alignas(TypeParam) unsigned char buffer[sizeof(TypeParam)];
    std::memset(buffer, 0xA5, sizeof buffer);
    new (buffer) TypeParam{};
    const unsigned char zeros[sizeof(TypeParam)] = {};
    EXPECT_EQ(std::memcmp(buffer, zeros, sizeof buffer), 0);
}

}  // namespace

TEST(TradeRecordDefaults, AnOrderMarkerStartsWithTheUnknownState) {
    alignas(Qdt_DottingOrder) unsigned char buffer[sizeof(Qdt_DottingOrder)];
    std::memset(buffer, 0xA5, sizeof buffer);
    const Qdt_DottingOrder* marker = new (buffer) Qdt_DottingOrder;
    EXPECT_EQ(marker->enStatus, -1);
    Qdt_DottingOrder expected;
    std::memset(static_cast<void*>(&expected), 0, sizeof expected);
    expected.enStatus = -1;
    EXPECT_EQ(std::memcmp(buffer, &expected, sizeof buffer), 0);
}
