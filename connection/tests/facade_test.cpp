// The connection facades: singleton life, plain-function adapters, quote
// route bytes from the stock list and the keep-alive round trip.
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Ledgerbank/IData_NewStockList.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Logbook/Logbook.h>
#include <testing/WarnProbe.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "StockListTestSupport.h"

#include "LinkTestSupport.h"

namespace {

using brokertest::Bytes;
using brokertest::Request;
using linktest::BusRecorder;
using linktest::LinkTest;

struct BinCall {
    std::uint32_t session;
    int result;
    std::uint64_t id;
    Bytes body;
    bool nullBody;
};
std::vector<BinCall> g_bin;
std::vector<BinCall> g_binPush;
std::vector<int> g_answerErrors;

void BinAnswer(std::uint32_t s, int r, std::uint64_t id, const char* b, std::uint32_t n) {
    g_bin.push_back({s, r, id, b ? Bytes(b, b + n) : Bytes(), b == nullptr});
}
void BinPush(std::uint64_t id, const char* b, std::uint32_t n) {
    g_binPush.push_back({0, 0, id, b ? Bytes(b, b + n) : Bytes(), b == nullptr});
}
void Answer(std::uint32_t, int error, const char*, std::uint32_t) { g_answerErrors.push_back(error); }

// Binary bindings are offered by the Login, Trade and Data facades only.
template <class F>
constexpr bool kHasBinaryBindings = requires {
    F::AddCallBack_Bin_Push(std::uint16_t{0}, CSBinPushFunc{});
    F::AddCallBack_Bin_Answer(std::uint16_t{0}, CSBinAnswerFunc{});
};
static_assert(kHasBinaryBindings<ICS_LoginProtocolInterface>);
static_assert(kHasBinaryBindings<ICS_TradeProtocolInterface>);
static_assert(kHasBinaryBindings<ICS_DataProtocolInterface>);
static_assert(!kHasBinaryBindings<ICS_QuoteProtocolInterface>);

TEST(Facades, DestroyedFacadeStaysGoneAndAnswersNeutrally) {
    ASSERT_NE(ICS_DataProtocolInterface::GetInstance(), nullptr);
    ICS_DataProtocolInterface::DestroyInstance();
    vltest::WarnProbe probe;
    EXPECT_EQ(ICS_DataProtocolInterface::GetInstance(), nullptr);
    EXPECT_GE(probe.Count(), 1u) << "a failed check, never a throw";
    EXPECT_FALSE(ICS_DataProtocolInterface::IsLogin());
    EXPECT_FALSE(ICS_DataProtocolInterface::Connect());
    ICS_DataProtocolInterface::ResetForTesting();
    EXPECT_NE(ICS_DataProtocolInterface::GetInstance(), nullptr);
    ICS_DataProtocolInterface::ResetForTesting();
}

TEST(Facades, BinaryAdaptersSplitResultIdAndBody) {
    ASSERT_TRUE(qv_common::IMessageDispatch::Init());
    ICS_TradeProtocolInterface::GetInstance();
    ASSERT_TRUE(ICS_TradeProtocolInterface::AddCallBack_Bin_Answer(5001, &BinAnswer));
    ASSERT_TRUE(ICS_TradeProtocolInterface::AddCallBack_Bin_Push(5002, &BinPush));
    ASSERT_TRUE(ICS_TradeProtocolInterface::AddCallBack_Answer(5003, &Answer));
    const Bytes nine{0xFE, 0, 0, 0, 0, 0, 0, 1, 2};
    const Bytes ten{0x01, 0, 0, 0, 0, 0, 0, 0, 9, 'x'};
    const Bytes eight(8, 1);
    auto reply = [](std::uint16_t cmd, const Bytes& b, int error = 0) {
        ICS_TradeProtocolInterface::OnCmdCallback(0, cmd, 1, error,
                                                  b.empty() ? nullptr : reinterpret_cast<const char*>(b.data()),
                                                  std::uint32_t(b.size()));
    };
    reply(5001, nine);
    reply(5001, ten);
    reply(5001, eight);
    reply(5001, {}, -4);
    ASSERT_EQ(g_bin.size(), 4u);
    EXPECT_EQ(g_bin[0].result, -2);
    EXPECT_EQ(g_bin[0].id, 0x0102u);
    EXPECT_TRUE(g_bin[0].body.empty());
    EXPECT_EQ(g_bin[1].result, 1);
    EXPECT_EQ(g_bin[1].id, 9u);
    EXPECT_EQ(g_bin[1].body, Bytes{'x'});
    EXPECT_EQ(g_bin[2].result, 0);
    EXPECT_TRUE(g_bin[2].nullBody);
    EXPECT_EQ(g_bin[3].result, -4);

    auto push = [](const Bytes& b) {
        ICS_TradeProtocolInterface::OnCmdCallback(0, 5002, 2, 0, reinterpret_cast<const char*>(b.data()),
                                                  std::uint32_t(b.size()));
    };
    push(Bytes(7, 1));
    push(ten);
    ASSERT_EQ(g_binPush.size(), 1u) << "seven bytes call nothing";
    EXPECT_EQ(g_binPush[0].id, 0x0100000000000000ull);
    EXPECT_EQ(g_binPush[0].body, Bytes({9, 'x'}));

    reply(5003, {}, -5);
    reply(5003, {}, -4);
    EXPECT_EQ(g_answerErrors, (std::vector<int>{-5, -4}));
    EXPECT_TRUE(ICS_TradeProtocolInterface::Unbind(reinterpret_cast<const void*>(&BinAnswer)));
    reply(5001, ten);
    EXPECT_EQ(g_bin.size(), 4u);
    ICS_TradeProtocolInterface::ResetForTesting();
    qv_common::IMessageDispatch::UnInit();
}

// The quote connection logged in to the loopback broker, over a real stock
// list on private files (made before any fake clock: its workers time in
// real time).
class QuoteFacadeTest : public LinkTest {
protected:
    static void SetUpTestSuite() {
        s_folders = new StockFolders;
        setenv("VL_RUNTIME_DIR", s_folders->runtime.Path().c_str(), 1);
        IData_NewStockList::UnInit();
        IData_NewStockList::SetFoldersForTesting(s_folders->common.Wide(), s_folders->seed.Wide());
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        ILedgerbank::Init(true);
        ASSERT_TRUE(vltest::PumpUntil(
            [] { return IData_NewStockList::GetArrayMaxSequence() != ~std::uint64_t{0}; }));
        // HK, US and Shanghai stocks, a Shenzhen plate, a Shanghai index.
        auto plate = lbtest::Item(900, "BK0900", 22);
        plate.set_instrument_type(9);
        const std::vector<VLCMD6515::CSStockItem> items = {
            lbtest::Item(700, "00700", 1), lbtest::Item(800, "AAPL", 10),
            lbtest::Item(600, "600000", 21), plate, lbtest::Item(10010002, "000300", 21)};
        const std::string page = lbtest::Page(items);
        std::uint64_t ids = 0, seqs = 0;
        for (const auto& i : items) {
            ids += std::uint64_t(i.stock_id());
            seqs += std::uint64_t(i.sequence());
        }
        IData_NewStockList::UpdateStocks(page.data(), int(page.size()), 1);
        int outcome = -1;
        ASSERT_TRUE(vltest::PumpUntil([&] {
            return IData_NewStockList::Commit(ids, seqs, 9, 1, [&](int code, std::int64_t) { outcome = code; });
        }));
        ASSERT_TRUE(vltest::PumpUntil([&] { return outcome != -1; }));
        ASSERT_EQ(outcome, 0);
        ASSERT_NE(IData_NewStockList::GetStock(900), nullptr);
    }
    static void TearDownTestSuite() {
        ILedgerbank::UnInit();
        IData_NewStockList::UnInit();
        IData_NewStockList::SetFoldersForTesting({}, {});
        qv_common::IMessageDispatch::UnInit();
        unsetenv("VL_RUNTIME_DIR");
        delete s_folders;
        s_folders = nullptr;
    }
    void SetUp() override {
        LinkTest::SetUp();
        IData_User::Login_SetUserID(10086);
        IData_User::Login_SetLoginClientKeyBase64("AAECAwQFBgcICQoLDA0ODw==");
        IData_User::Login_SetLoginClientSigBase64("U0lHMQ==");
        ICommConfig::SetCommBlob("App", "Version", "12 3 4567 1203 1203");
        server->On(6501, [](const Request& r) { return std::optional<Bytes>(r.plain); });
        ASSERT_NE(Q::GetInstance(), nullptr);
        Q::LoadConfig();
        Q::SetIPList("127.0.0.1");
        BusRecorder bus;
        ASSERT_TRUE(Q::Connect());
        ASSERT_TRUE(Until([&] { return Q::IsLogin(); }));
    }
    void TearDown() override {
        Q::ResetForTesting();
        ICommConfig::ResetForTesting();
        LinkTest::TearDown();
    }
    using Q = ICS_QuoteProtocolInterface;

    struct StockFolders {
        lbtest::TempFolder runtime, common, seed, logs;
        lbtest::MarketTableScope markets;
    };
    static StockFolders* s_folders;
};

QuoteFacadeTest::StockFolders* QuoteFacadeTest::s_folders = nullptr;

TEST_F(QuoteFacadeTest, StockRoutesComeFromTheStockList) {
    // The server market of the stock, then its kind: 0 stock, 1 plate,
    // 2 one of the three index ids; an unknown id goes out unrouted.
    struct Case {
        std::uint64_t id;
        Bytes route;
    };
    const Case cases[] = {{700, {1, 0}}, {800, {2, 0}},      {600, {3, 0}},
                          {900, {4, 1}}, {10010002, {3, 2}}, {999, {0, 0}}};
    const char body[] = "q";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::size_t before = server->CountOf(6501);
        std::uint32_t session = 0;
        ASSERT_TRUE(Q::SendCmd_Stk(6501, &session, body, 1, c.id));
        EXPECT_NE(session, 0u);
        ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(6501) == before + 1; }));
        Bytes expect = c.route;
        expect.resize(10, 0);
        EXPECT_EQ(server->Requests().back().route, expect);
    }
    std::uint32_t session = 0;
    EXPECT_FALSE(Q::SendCmd_Stk(6501, nullptr, body, 1, 700));
    EXPECT_FALSE(Q::SendCmd_Mkt_Plate(6501, &session, body, 1, 0));
    ASSERT_TRUE(Q::SendCmd_Mkt_Plate(6501, &session, body, 1, 9));
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(6501) == std::size(cases) + 1; }));
    EXPECT_EQ(server->Requests().back().route, (Bytes{9, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(QuoteFacadeTest, AnUnknownStockIsLoggedAsANetworkError) {
    CVLLogManager::SetLogFolder(std::u16string(s_folders->logs.Wide()).c_str());
    ASSERT_TRUE(CVLLogManager::Create());
    CVLLogManager::GetInstance(false)->SetLogLevel(4);
    std::uint32_t session = 0;
    ASSERT_TRUE(Q::SendCmd_Stk(6501, &session, "q", 1, 4242));
    ASSERT_TRUE(Q::SendCmd_Stk(6501, &session, "q", 1, 700));
    CVLLogManager::SyncFlushLog();
    const std::u16string path16 = CVLLogManager::GetLogFilePath();
    CVLLogManager::Release();
    CVLLogManager::SetLogFolder(nullptr);
    std::ifstream in(std::string(path16.begin(), path16.end()));
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("GetCSHead Error Find uStockId = 4242"), std::string::npos) << log;
    EXPECT_EQ(log.find("uStockId = 700"), std::string::npos) << "a known stock is not an error";
}

TEST_F(QuoteFacadeTest, ActiveTimeDeltaIsHalfTheKeepAliveRoundTrip) {
    server->Park(6003, true);
    Advance(27000, 1000);  // 9/10 of the 30-s keep-alive
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(6003) == 1; }));
    clock.Advance(51);
    server->ReleaseParked();
    ASSERT_TRUE(Until([&] { return Q::GetActiveTimeDelta() != 0; }));
    EXPECT_EQ(Q::GetActiveTimeDelta(), 25);
}

}  // namespace
