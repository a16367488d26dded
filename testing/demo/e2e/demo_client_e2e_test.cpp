// The demo broker against the client's real protocol stack: the connection
// layer logs in over loopback, the protocol center subscribes and parses the
// pushes into the data center, and the HK order path places and cancels
// orders that end in the client's order store.
#include <Bedrock/OMHash.h>
#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Common/IMessageDispatch.h>
#include <Eventide/IEventide.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Linkhouse/ILinkhouse.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Protoforge/IQVProto_Trd_HKCC_Order.h>
#include <Protoforge/IQVProto_Trd_UnlockTrade.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_Deal.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>
#include <vltesting_demo/DemoServer.h>
#include <vltesting_switchboard/FakeStockHooks.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <string>

namespace {

using demoworld::DemoServer;
using demoworld::World;

constexpr std::int64_t kStart = 1'750'000'000'000;  // the demo day starts here (fake clock)
constexpr std::uint64_t kHK = 1001, kUS = 2001, kSH = 3001;
constexpr std::uint64_t kAccHK = World::kAccountId;

void RunQueued() {
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) continue;
        DispatchMessageW(&msg);
    }
}

std::vector<Qdt_Trd_Order> StoredOrders(std::uint64_t nAccID) {
    Qdt_Trd_Order* p = nullptr;
    const int n = IQVData_Trd_Order::GetOrderList(nAccID, &p);
    std::vector<Qdt_Trd_Order> out(p, p + (n > 0 ? n : 0));
    if (p) ITallyhouse::DeleteArr(p);
    return out;
}

class DemoClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        OM::OMRandomInit();
        IEventide::Init();
        ILedgerbank::Init(true);
    }
    static void TearDownTestSuite() {
        ILedgerbank::UnInit();
        IEventide::UnInit();
    }

    void SetUp() override {
        char tmpl[] = "/tmp/demo_e2eXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_folder = tmpl;
        CommSettings::UseFolder(m_folder);
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        DemoServer::Options options;
        options.dayStartMs = kStart;
        m_demo = std::make_unique<DemoServer>(options);
        CommSettings::SaveCommInt("Linkhouse", "ConnectPort", m_demo->Port());

        const auto& o = m_demo->Broker().Settings();
        IData_User::Login_SetUserID(o.userId);
        IData_User::Login_SetLoginClientKeyBase64("AAECAwQFBgcICQoLDA0ODw==");
        IData_User::Login_SetLoginClientSigBase64("U0lHMQ==");
        ICommConfig::SetCommBlob("App", "Version", "12 3 4567 1203 1203");

        ITallyhouse::InitAll();
        IProtoforge::SetMain(true);
        IProtoforge::InitAll();
        for (const demoworld::Security& s : m_demo->WithWorld([](World& w) { return w.Securities(); })) {
            const QV_QuoteMktType market = s.market == demoworld::Market::HK   ? QV_QuoteMktType_HK
                                           : s.market == demoworld::Market::US ? QV_QuoteMktType_US
                                           : s.market == demoworld::Market::SH ? QV_QuoteMktType_SH
                                                                               : QV_QuoteMktType_SZ;
            m_stocks.Add(s.id, std::u16string(s.code.begin(), s.code.end()), market);
        }

        ILinkhouse::Init();
        // The facades make their connection on first use.
        ASSERT_NE(ICS_QuoteProtocolInterface::GetInstance(), nullptr);
        ASSERT_NE(ICS_TradeProtocolInterface::GetInstance(), nullptr);
        ICS_QuoteProtocolInterface::LoadConfig();
        ICS_TradeProtocolInterface::LoadConfig();
        ILinkhouse::SetFixedServerAddr("127.0.0.1", nullptr);
        ASSERT_TRUE(ICS_QuoteProtocolInterface::Connect());
        ASSERT_TRUE(ICS_TradeProtocolInterface::Connect());
        ASSERT_TRUE(vltest::PumpUntil([] {
            return ICS_QuoteProtocolInterface::IsLogin() && ICS_TradeProtocolInterface::IsLogin();
        }));
    }

    void TearDown() override {
        ILinkhouse::ResetForTesting();
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        IProtoforge::SetMain(false);
        m_demo.reset();
        RunQueued();
        ICommConfig::ResetForTesting();
        qv_common::IMessageDispatch::UnInit();
        CommSettings::UseFolder("");
        std::filesystem::remove_all(m_folder);
    }

    // One second of demo time: the walk steps, the server pushes, the client
    // reads what arrives.
    void Second() {
        m_clock.Advance(1000);
        RunQueued();
        m_demo->Pump();
    }

    vltest::FakeClock m_clock{kStart};
    std::unique_ptr<DemoServer> m_demo;
    vltest::TableStockInfo m_stocks;
    std::string m_folder;
};

TEST_F(DemoClientTest, SubscribedQuotesArriveInTheDataCenterAndMove) {
    const std::uint64_t kBits[] = {0, 3};
    for (const std::uint64_t id : {kHK, kUS, kSH}) ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, id, kBits, 2, 0));
    IQVBiz_Qot_PushQot::SendSubReqForTesting();
    ASSERT_TRUE(vltest::PumpUntil([&] { return m_demo->Subscribed().size() == 3; }));
    EXPECT_EQ(m_demo->Subscribed().at(kHK), (std::set<std::uint32_t>{0, 3}));
    // The first quotes follow the subscription's answer: no pump has run and
    // the clock stands still, yet each security shows where its day starts.
    for (const std::uint64_t id : {kHK, kUS, kSH}) {
        const std::int64_t open = m_demo->WithWorld([id](World& w) { return w.QuoteOf(id).last; });
        Qdt_Qot_SecQot_Price price;
        EXPECT_TRUE(vltest::PumpUntil([&] { return IQVData_Qot_SecQot::GetPrice(id, &price) && price.nPriceNominal == open; }))
            << id << " had no first quote before the pump";
    }

    std::map<std::uint64_t, std::set<std::int64_t>> seen;
    for (int round = 0; round < 10; ++round) {
        Second();
        const auto lasts = m_demo->WithWorld([](World& w) {
            return std::map<std::uint64_t, std::int64_t>{{kHK, w.QuoteOf(kHK).last},
                                                         {kUS, w.QuoteOf(kUS).last},
                                                         {kSH, w.QuoteOf(kSH).last}};
        });
        for (const auto& [id, last] : lasts) {
            Qdt_Qot_SecQot_Price price;
            ASSERT_TRUE(vltest::PumpUntil([&, id = id, last = last] {
                return IQVData_Qot_SecQot::GetPrice(id, &price) && price.nPriceNominal == last;
            })) << id << " never showed " << last;
            seen[id].insert(price.nPriceNominal);
        }
    }
    for (const auto& [id, prices] : seen) EXPECT_GT(prices.size(), 1u) << id << " never moved";

    // The order book came through the client's parser as the server built it.
    const auto bid = m_demo->WithWorld([](World& w) { return w.Bids(kHK, 1).front(); });
    Qdt_Qot_SecQot_OrderBookItem item;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetOrderBookItem(kHK, 0, true, &item));
    EXPECT_EQ(item.nPrice, bid.first);
    EXPECT_EQ(item.nVolume, bid.second);
}

// A long run keeps no request history, and is served the same.
TEST_F(DemoClientTest, WithoutRequestRecordingTheServerStillAnswers) {
    const std::size_t before = m_demo->Broker().Requests().size();
    ASSERT_GT(before, 0u) << "the logins were recorded";
    m_demo->Broker().RecordRequests(false);
    const std::uint64_t kBits[] = {0};
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kHK, kBits, 1, 0));
    IQVBiz_Qot_PushQot::SendSubReqForTesting();
    ASSERT_TRUE(vltest::PumpUntil([&] { return m_demo->Subscribed().size() == 1; }));
    Qdt_Qot_SecQot_Price price;
    EXPECT_TRUE(vltest::PumpUntil([&] { return IQVData_Qot_SecQot::GetPrice(kHK, &price); }));
    EXPECT_EQ(m_demo->Broker().Requests().size(), before);
    EXPECT_EQ(m_demo->Broker().CountOf(6211), 0u);
}

ProtoParam_Trd_HKCC_PlaceOrder Buy(const demoworld::Security& s, std::int64_t price) {
    ProtoParam_Trd_HKCC_PlaceOrder p;
    p.enTradeSide = 1;
    p.enOrderType = 1;
    p.enLotType = 1;
    p.enSecurityType = 1;
    const std::string qty = std::to_string(s.lotSize), text = demoworld::PriceText(price);
    std::copy(s.code.begin(), s.code.end(), p.szCode);
    std::copy(qty.begin(), qty.end(), p.szQty);
    std::copy(text.begin(), text.end(), p.szPrice);
    return p;
}

TEST_F(DemoClientTest, AnOrderFillsAndAnotherIsCancelledInTheOrderStore) {
    IQVData_LoginUser::SetUserID(m_demo->Broker().Settings().userId);
    Qdt_Trd_AccItem item;
    item.accountId = kAccHK;
    item.tradeMarket = QV_AccMarket_HK;
    item.ownerUserId = m_demo->Broker().Settings().userId;
    IQVData_Trd_AccList::SetAccList(item.ownerUserId, std::list<Qdt_Trd_AccItem>{item});
    // The trade password unlocks the account: the server's cipher lands in the store.
    ASSERT_NE(IQVProto_Trd_UnlockTrade::UnlockOrLockTrade(kAccHK, true, u"123456"), 0u);
    char cipher[256] = {};  // the store writes its whole cipher field
    ASSERT_TRUE(vltest::PumpUntil([&] { return IQVData_Trd_AccList::GetAccCipher(kAccHK, cipher) == 16; }));

    const demoworld::Security hk = *m_demo->WithWorld([](World& w) { return w.Find(kHK); });
    ASSERT_NE(IQVProto_Trd_HKCC_Order::PlaceOrder(kAccHK, Buy(hk, hk.limitUp)), 0u);
    ASSERT_NE(IQVProto_Trd_HKCC_Order::PlaceOrder(kAccHK, Buy(hk, hk.limitDown)), 0u);
    // Both accepted: the store holds the server's ids.
    const auto byId = [](const std::string& id) {
        for (const Qdt_Trd_Order& o : StoredOrders(kAccHK))
            if (id == o.orderIdText) return o.enStatus;
        return -100;
    };
    ASSERT_TRUE(vltest::PumpUntil([&] { return byId("D1") == 1 && byId("D2") == 1; }));

    ASSERT_NE(IQVProto_Trd_HKCC_Order::CancelOrder(kAccHK, OM::HashStrToUInt64("D2"), 1, false), 0u);
    ASSERT_TRUE(m_demo->Broker().WaitFor([&] { return m_demo->Broker().CountOf(4703) == 1; }));
    Second();  // the walk crosses D1's limit; the notice names both changes
    ASSERT_TRUE(vltest::PumpUntil([&] { return byId("D1") == 8 && byId("D2") == 7; }))
        << "D1 " << byId("D1") << ", D2 " << byId("D2");
    std::int64_t dealt = -1;
    for (const Qdt_Trd_Order& o : StoredOrders(kAccHK)) dealt = std::string(o.orderIdText) == "D1" ? o.dealtQuantity : dealt;
    EXPECT_EQ(dealt, hk.lotSize);
    // The fill notice brings the fill itself into the deal store.
    const auto fillOf = [](const char* orderId) {
        Qdt_Trd_Deal* p = nullptr;
        const int n = IQVData_Trd_Deal::GetDealList(kAccHK, &p);
        std::int64_t qty = -1;
        for (int i = 0; i < n; ++i)
            if (std::string(p[i].orderIdText) == orderId) qty = p[i].quantity;
        if (p) ITallyhouse::DeleteArr(p);
        return qty;
    };
    EXPECT_TRUE(vltest::PumpUntil([&] { return fillOf("D1") == hk.lotSize; })) << fillOf("D1");
    const auto world = m_demo->WithWorld([](World& w) { return w.Orders(); });
    EXPECT_EQ(world.at("D1").state, demoworld::OrderState::Filled);
    EXPECT_EQ(world.at("D2").state, demoworld::OrderState::Cancelled);
}

// True when something accepts connections on 127.0.0.1:port.
bool Listening(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The value after "name=" in the program's line, or "".
std::string Field(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 2;
    return line.substr(from, line.find_first_of(" \n", from) - from);
}

TEST(DemoServerProgram, PrintsItsPortAndLoginThenStopsCleanlyOnEitherSignal) {
    for (const int sig : {SIGINT, SIGTERM}) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char arg0[] = "vl_demo_server";
        char* argv[] = {arg0, nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, VL_DEMO_SERVER_PATH, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);

        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) == 1) {
            char buf[256];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        ASSERT_EQ(line.rfind("VL_DEMO_SERVER ", 0), 0u) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one line";
        const unsigned port = static_cast<unsigned>(std::strtoul(Field(line, "port").c_str(), nullptr, 10));
        ASSERT_GT(port, 0u) << line;
        EXPECT_EQ(Field(line, "user"), "10086");
        EXPECT_EQ(Field(line, "client_key"), "AAECAwQFBgcICQoLDA0ODw==");
        EXPECT_EQ(Field(line, "client_sig"), "U0lHMQ==");
        EXPECT_EQ(Field(line, "hk_account"), std::to_string(World::kAccountId));
        EXPECT_EQ(Field(line, "trade_password"), "123456");
        EXPECT_TRUE(Listening(port));

        ASSERT_EQ(::kill(pid, sig), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig << " ended it uncleanly: " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(Listening(port)) << "nothing listens after the stop";
        EXPECT_EQ(::kill(pid, 0), -1);
    }
}

}  // namespace
