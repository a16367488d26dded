// A-share bank transfers and securities accounts, and trade statistics.
#include "TradeTestSupport.h"

#include <Tallyhouse/IQVData_Trd_CN_BankTrans.h>
#include <Tallyhouse/IQVData_Trd_CN_SecuAcc.h>
#include <Tallyhouse/IQVData_Trd_Statistics.h>

using namespace trade_test;

namespace {
constexpr std::uint64_t kAcc = 4004;

Qdt_Trd_CN_SecuAcc Secu(QV_MktType_CN market, const std::u16string& number, const std::u16string& name) {
    Qdt_Trd_CN_SecuAcc s{};
    s.market = market;
    SetText(s.secuAcc, number);
    SetText(s.secuAccName, name);
    return s;
}

Qdt_Trd_CN_BankTransAcc Bank(const std::u16string& code) {
    Qdt_Trd_CN_BankTransAcc b{};
    SetText(b.bankCode, code);
    return b;
}
}  // namespace

class TradeCNStores : public TradeStoresTest {};

TEST_F(TradeCNStores, TheFirstSecuritiesAccountOfAMarketSkipsEmptyNumbers) {
    IQVData_Trd_CN_SecuAcc::SetSecuAccList(kAcc, {Secu(1, u"", u"first"), Secu(2, u"B1", u"other"),
                                                  Secu(1, u"A2", u"second"), Secu(1, u"A3", u"third")});
    const struct {
        QV_MktType_CN market;
        int count;
        const char16_t* name;
    } cases[] = {{1, 3, u"second"}, {2, 1, u"other"}, {5, 0, u""}};
    for (const auto& c : cases) {
        Qdt_Trd_CN_SecuAcc out = Secu(9, u"x", u"x");
        EXPECT_EQ(IQVData_Trd_CN_SecuAcc::GetMktSecuAccCountAndFirst(kAcc, c.market, &out), c.count);
        EXPECT_EQ(std::u16string(out.secuAccName), c.name);
        if (c.count == 0) {
            EXPECT_TRUE(SameBytes(out, Qdt_Trd_CN_SecuAcc{}));
        }
    }
    // Only matches with empty numbers: each takes the output in turn.
    IQVData_Trd_CN_SecuAcc::SetSecuAccList(kAcc, {Secu(1, u"", u"a"), Secu(1, u"", u"b")});
    Qdt_Trd_CN_SecuAcc out;
    EXPECT_EQ(IQVData_Trd_CN_SecuAcc::GetMktSecuAccCountAndFirst(kAcc, 1, &out), 2);
    EXPECT_EQ(std::u16string(out.secuAccName), u"b");
}

TEST_F(TradeCNStores, BankAccountsAndTransfersAreSeparateListsClearedTogether) {
    Qdt_Trd_CN_BankTransAcc first = Bank(u"X");
    checks.Take();
    EXPECT_FALSE(IQVData_Trd_CN_BankTrans::GetFirstBankAcc(kAcc, &first));
    EXPECT_TRUE(SameBytes(first, Qdt_Trd_CN_BankTransAcc{}));
    EXPECT_EQ(checks.Count(), 1);

    Qdt_Trd_CN_BankTransAction transfer{};
    transfer.amount = 100000;
    IQVData_Trd_CN_BankTrans::SetTransActionList(kAcc, {transfer});
    IQVData_Trd_CN_BankTrans::SetBankAccList(kAcc, {Bank(u"ICBC"), Bank(u"BOC")});
    ASSERT_TRUE(IQVData_Trd_CN_BankTrans::GetFirstBankAcc(kAcc, &first));
    EXPECT_EQ(std::u16string(first.bankCode), u"ICBC");

    // A received bank-account list replaces the bank accounts only.
    const Qdt_Trd_CN_BankTransAcc received[2] = {Bank(u"CCB"), Bank(u"ABC")};
    OMLParam param(kAcc, 1, 324, 1, 0);
    param.SetExData(reinterpret_cast<const char*>(received), 648);
    EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdCNBankTrans, param));
    ASSERT_TRUE(IQVData_Trd_CN_BankTrans::GetFirstBankAcc(kAcc, &first));
    EXPECT_EQ(std::u16string(first.bankCode), u"CCB");
    Qdt_Trd_CN_BankTransAction* transfers = nullptr;
    EXPECT_EQ(IQVData_Trd_CN_BankTrans::GetTransActionList(kAcc, &transfers), 1);
    ITallyhouse::DeleteArr(transfers);

    IQVData_Trd_CN_BankTrans::ClearAccData(kAcc);
    transfers = nullptr;
    EXPECT_EQ(IQVData_Trd_CN_BankTrans::GetTransActionList(kAcc, &transfers), 0);
    Qdt_Trd_CN_BankTransAcc* banks = nullptr;
    EXPECT_EQ(IQVData_Trd_CN_BankTrans::GetBankAccList(kAcc, &banks), 0);
}

// P4 of a received list names the list: zero the transfers (584-byte
// records), any other value the bank accounts (324-byte records).
TEST_F(TradeCNStores, AReceivedListReplacesTheListItsFlagNames) {
    struct Case {
        std::int64_t p4;
        int transfers, banks;
    };
    const Case cases[] = {{0, 2, 1}, {1, 1, 2}, {2, 1, 2}, {-1, 1, 2}};
    const Qdt_Trd_CN_BankTransAction transfers[2] = {};
    const Qdt_Trd_CN_BankTransAcc banks[2] = {Bank(u"CCB"), Bank(u"ABC")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p4);
        IQVData_Trd_CN_BankTrans::SetTransActionList(kAcc, {Qdt_Trd_CN_BankTransAction{}});
        IQVData_Trd_CN_BankTrans::SetBankAccList(kAcc, {Bank(u"ICBC")});
        OMLParam param(kAcc, 1, 0, c.p4, 0);
        if (c.p4 == 0)
            param.SetExData(reinterpret_cast<const char*>(transfers), sizeof transfers);
        else
            param.SetExData(reinterpret_cast<const char*>(banks), sizeof banks);
        EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdCNBankTrans, param));
        Qdt_Trd_CN_BankTransAction* gotTransfers = nullptr;
        EXPECT_EQ(IQVData_Trd_CN_BankTrans::GetTransActionList(kAcc, &gotTransfers), c.transfers);
        ITallyhouse::DeleteArr(gotTransfers);
        Qdt_Trd_CN_BankTransAcc* gotBanks = nullptr;
        EXPECT_EQ(IQVData_Trd_CN_BankTrans::GetBankAccList(kAcc, &gotBanks), c.banks);
        ITallyhouse::DeleteArr(gotBanks);
    }
}

TEST_F(TradeCNStores, StatisticsAreOneRecordPerAccount) {
    Qdt_Trd_Statistics out{};
    out.count = 5;
    EXPECT_FALSE(IQVData_Trd_Statistics::GetStatistics(kAcc, &out));
    EXPECT_TRUE(SameBytes(out, Qdt_Trd_Statistics{}));

    // A received payload of two records leaves the second.
    Qdt_Trd_Statistics two[2] = {};
    two[0].count = 1;
    two[1].count = 2;
    OMLParam param(kAcc, 3, 56, 0, 0);
    param.SetExData(reinterpret_cast<const char*>(two), sizeof two);
    EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdStatistics, param));
    ASSERT_TRUE(IQVData_Trd_Statistics::GetStatistics(kAcc, &out));
    EXPECT_EQ(out.count, 2);

    // Clearing an account without statistics is reported and still forwarded.
    checks.Take();
    IQVData_Trd_Statistics::ClearAccData(kAcc + 1);
    EXPECT_EQ(checks.Count(), 1);
    EXPECT_EQ(recorder.Changes().size(), 1u);
}
