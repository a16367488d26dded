#include "ConsoleView.h"

#include <Bedrock/OMHash.h>
#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Conductor/ICC_HttpConfig.h>
#include <Crossway/QVInter_StockInfo.h>
#include <Ledgerbank/IData_HttpConfig.h>
#include <Ledgerbank/IData_User.h>
#include <Linkhouse/HttpDownloadPool.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Linkhouse/ILinkhouse.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Protoforge/IQVProto_Trd_HKCC_Acc.h>
#include <Protoforge/IQVProto_Trd_HKCC_Order.h>
#include <Protoforge/IQVProto_Trd_UnlockTrade.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/IQVData_Trd_Acc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/ITallyhouse.h>
#include <platform/windows.h>

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <set>
#include <thread>
#include <vector>

namespace vlqv {
namespace {

volatile sig_atomic_t g_stop = 0;

// The terminal's settings while keys are read one at a time; a signal
// handler puts them back, so no way out leaves the user's terminal raw.
struct termios g_savedTerminal;
volatile sig_atomic_t g_terminalRaw = 0;

void RestoreTerminal() {
    if (g_terminalRaw) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);  // async-signal-safe
        g_terminalRaw = 0;
    }
}

void OnStopSignal(int) {
    RestoreTerminal();
    g_stop = 1;
}

// A crash still gives the terminal back, then ends as it would have.
void OnFatalSignal(int sig) {
    RestoreTerminal();
    ::raise(sig);  // the handler was reset on entry (SA_RESETHAND)
}

// Reads single key presses when standard input is a terminal; anything
// else (a pipe, /dev/null) is never read.
class TerminalKeys {
public:
    TerminalKeys() {
        if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) return;
        struct sigaction sa {};
        sa.sa_handler = OnFatalSignal;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, &m_fatal[Index(sig)]);
        struct termios raw = g_savedTerminal;
        // No line editing and no echo; Ctrl-C still raises SIGINT.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        g_terminalRaw = 1;
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
            g_terminalRaw = 0;
            RestoreFatalHandlers();
            return;
        }
        m_on = true;
    }
    ~TerminalKeys() {
        if (!m_on) return;
        RestoreTerminal();
        RestoreFatalHandlers();
    }
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    bool On() const { return m_on; }

    // The next key pressed, or 0 when none waits.
    char Read() const {
        if (!m_on || !g_terminalRaw) return 0;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, 0) != 1 || ::read(STDIN_FILENO, &c, 1) != 1) return 0;
        return c;
    }

private:
    static int Index(int sig) { return sig % 32; }
    void RestoreFatalHandlers() {
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &m_fatal[Index(sig)], nullptr);
    }
    bool m_on = false;
    struct sigaction m_fatal[32] {};
};

// The demo watch list: what the demo market lists, as a user would have
// added it (security id, code, market, name, lot).
struct WatchItem {
    std::uint64_t id;
    const char16_t* code;
    QV_QuoteMktType market;
    const char* name;
    std::int64_t lot;
};
constexpr WatchItem kWatchList[] = {
    {1001, u"08801", QV_QuoteMktType_HK, "Harbourview Holdings", 100},
    {1002, u"08802", QV_QuoteMktType_HK, "Jade Lantern Telecom", 500},
    {1003, u"08803", QV_QuoteMktType_HK, "Kowloon Tramworks", 1000},
    {2001, u"DMOA", QV_QuoteMktType_US, "Demo Alpha Systems", 1},
    {2002, u"DMOB", QV_QuoteMktType_US, "Bluefield Robotics", 1},
    {3001, u"688991", QV_QuoteMktType_SH, "Riverbend Semiconductor", 100},
    {4001, u"300991", QV_QuoteMktType_SZ, "Lakeside Pharma", 100},
};
constexpr std::uint64_t kBookSecurity = 1001;

std::string Narrow(const char16_t* s) {
    std::string out;
    for (; *s; ++s) out += static_cast<char>(*s < 0x80 ? *s : '?');
    return out;
}

// The basic facts of the watch list's securities, for the push parsers.
class WatchListStockInfo : public QVInter_StockInfo {
public:
    WatchListStockInfo() { IQVInter_StockInfo::SetImpl(this); }
    ~WatchListStockInfo() override { IQVInter_StockInfo::SetImpl(nullptr); }
    WatchListStockInfo(const WatchListStockInfo&) = delete;
    WatchListStockInfo& operator=(const WatchListStockInfo&) = delete;

    bool GetBasicInfoByID(std::uint64_t nStockID, Qdt_StockBasicInfo* pOut) override {
        for (const WatchItem& w : kWatchList)
            if (w.id == nStockID) return Fill(w, pOut);
        return false;
    }
    bool GetBasicInfoByCode(const WCHAR* pszCode, QV_QuoteMktType eMarket, Qdt_StockBasicInfo* pOut) override {
        for (const WatchItem& w : kWatchList)
            if (w.market == eMarket && std::u16string_view(w.code) == std::u16string_view(pszCode))
                return Fill(w, pOut);
        return false;
    }
    bool Sub(std::uint64_t, std::uint64_t, const std::uint64_t*, unsigned, unsigned) override { return true; }
    bool UnSub(std::uint64_t, std::uint64_t, const std::uint64_t*, unsigned, unsigned) override { return true; }

private:
    static bool Fill(const WatchItem& w, Qdt_StockBasicInfo* pOut) {
        if (!pOut) return false;
        std::memset(pOut, 0, sizeof *pOut);
        pOut->nStockID = w.id;
        std::u16string_view code(w.code);
        std::copy(code.begin(), code.end(), pOut->szCode);
        pOut->nSecurityType = 3;
        pOut->nMarketType = static_cast<std::uint32_t>(w.market);
        return true;
    }
};

std::string Field(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 2;
    return line.substr(from, line.find_first_of(" \r\n", from) - from);
}

bool ToU64(const std::string& text, std::uint64_t* out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    *out = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

void RunQueued() {
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) continue;
        DispatchMessageW(&msg);
    }
}

std::vector<Qdt_Trd_Order> StoredOrders(std::uint64_t account) {
    Qdt_Trd_Order* p = nullptr;
    const int n = IQVData_Trd_Order::GetOrderList(account, &p);
    std::vector<Qdt_Trd_Order> out(p, p + (n > 0 ? n : 0));
    if (p) ITallyhouse::DeleteArr(p);
    return out;
}

std::vector<Qdt_Trd_AccPosition> StoredPositions(std::uint64_t account) {
    Qdt_Trd_AccPosition* p = nullptr;
    const int n = IQVData_Trd_Acc::GetPositionList(account, &p);
    std::vector<Qdt_Trd_AccPosition> out(p, p + (n > 0 ? n : 0));
    if (p) ITallyhouse::DeleteArr(p);
    return out;
}

std::string Signed(std::int64_t billionths) {
    return (billionths >= 0 ? "+" : "-") + PriceText(billionths >= 0 ? billionths : -billionths);
}

std::string StatusText(std::int32_t status) {
    switch (status) {
        case 1: return "working";
        case 7: return "cancelled";
        case 8: return "filled";
        default: return "status=" + std::to_string(status);
    }
}

// The trade store keeps prices as value x 100000.
std::string TradePriceText(std::int64_t price) { return PriceText(price * 10000); }

// Everything the view prints, kept so only changes are printed.
class View {
public:
    explicit View(const ConsoleOptions& o) : m_o(o), m_tty(::isatty(1) == 1) {}

    void Refresh() {
        for (const WatchItem& w : kWatchList) QuoteLine(w);
        Book();
        Orders();
        Positions();
        std::fflush(stdout);
    }

    // A line of its own, below the order book when that is drawn in place.
    void Say(const std::string& line) {
        Emit(line);
        std::fflush(stdout);
    }

private:
    void QuoteLine(const WatchItem& w) {
        Qdt_Qot_SecQot_Price price;
        if (!IQVData_Qot_SecQot::GetPrice(w.id, &price) || price.nPriceNominal == kNV64) return;
        Qdt_Qot_SecQot_DealStatistics deal;
        const std::int64_t volume =
            IQVData_Qot_SecQot::GetDealStatistics(w.id, &deal) && deal.nVolume != kNV64 ? deal.nVolume : 0;
        const std::int64_t change =
            price.nPriceLastClose == kNV64 ? 0 : price.nPriceNominal - price.nPriceLastClose;
        char text[256];
        std::snprintf(text, sizeof text, "QUOTE %-6s %-24s last=%s change=%s volume=%" PRId64,
                      Narrow(w.code).c_str(), w.name, PriceText(price.nPriceNominal).c_str(),
                      Signed(change).c_str(), volume);
        std::string& was = m_quotes[w.id];
        if (was == text) return;
        was = text;
        std::printf("%s\n", text);
    }

    void Book() {
        std::string text = "BOOK 08801";
        for (unsigned i = 0; i < 5; ++i) {
            Qdt_Qot_SecQot_OrderBookItem bid, ask;
            const bool hasBid = IQVData_Qot_SecQot::GetOrderBookItem(kBookSecurity, i, true, &bid);
            const bool hasAsk = IQVData_Qot_SecQot::GetOrderBookItem(kBookSecurity, i, false, &ask);
            if (!hasBid && !hasAsk) break;
            text += " | " + (hasBid ? PriceText(bid.nPrice) + "x" + std::to_string(bid.nVolume) : "-") + " / " +
                    (hasAsk ? PriceText(ask.nPrice) + "x" + std::to_string(ask.nVolume) : "-");
        }
        if (text == m_book || text == "BOOK 08801") return;
        m_book = text;
        // On a terminal the book is redrawn on its own last line; piped, each
        // change is a line of its own.
        if (m_tty) std::printf("\r\033[K%s", text.c_str());
        else std::printf("%s\n", text.c_str());
        m_bookOnLine = m_tty;
    }

    void Emit(const std::string& line) {
        if (m_bookOnLine) {
            std::printf("\r\033[K");
            m_bookOnLine = false;
            m_book.clear();
        }
        std::printf("%s\n", line.c_str());
    }

    void Orders() {
        for (const Qdt_Trd_Order& o : StoredOrders(m_o.demo.hkAccount)) {
            // A request's local placeholder, retired once the server's order
            // took its place: not an order of its own.
            if (o.enStatus == 12) continue;
            char text[512];
            std::snprintf(text, sizeof text, "ORDER %s %s %s qty=%" PRId64 " price=%s filled=%" PRId64 " %s",
                          o.orderIdText, o.side == 1 ? "buy" : "sell", Narrow(o.code).c_str(), o.quantity,
                          TradePriceText(o.price).c_str(), o.dealtQuantity, StatusText(o.enStatus).c_str());
            std::string& was = m_orders[o.orderIdText];
            if (was != text) Emit(was = text);
        }
    }

    void Positions() {
        for (const Qdt_Trd_AccPosition& p : StoredPositions(m_o.demo.hkAccount)) {
            char text[256];
            std::snprintf(text, sizeof text, "POSITION %s qty=%" PRId64 " sellable=%" PRId64,
                          Narrow(p.code).c_str(), p.quantity, p.sellableQuantity);
            std::string& was = m_positions[Narrow(p.code)];
            if (was != text) Emit(was = text);
        }
    }

    const ConsoleOptions& m_o;
    const bool m_tty;
    bool m_bookOnLine = false;
    std::map<std::uint64_t, std::string> m_quotes;
    std::map<std::string, std::string> m_orders, m_positions;
    std::string m_book;
};

// Runs the queue until `done` or a stop signal; false when stopped first.
template <class Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!g_stop && std::chrono::steady_clock::now() < until) {
        RunQueued();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::int32_t OrderStatus(std::uint64_t account, const std::string& id) {
    for (const Qdt_Trd_Order& o : StoredOrders(account))
        if (id == o.orderIdText) return o.enStatus;
    return -1;
}

using Clock = std::chrono::steady_clock;

// The remote configuration, fetched over HTTPS once logged in (the request
// names the user); reported once when it lands or when it is given up.
class ConfigFetch {
public:
    explicit ConfigFetch(const DemoLine& demo) : m_port(demo.configPort) {}

    void Start(View& view) {
        if (m_port == 0) return;
        m_url = "https://127.0.0.1:" + std::to_string(m_port) + "/conf/conf_update";
        if (!ICC_HttpConfig::GetConfig()) {
            view.Say("CONFIG not requested from " + m_url);
            return;
        }
        m_until = Clock::now() + std::chrono::seconds(15);
        m_waiting = true;
    }

    void Tick(View& view) {
        if (!m_waiting) return;
        WCHAR tip[260] = {};
        IData_HttpConfig::GetHKAuctionTip(tip);
        if (tip[0] != 0) {
            Dts_USPrePostTradeTime t;
            IData_HttpConfig::GetUSPrePostTradeTime(&t);
            view.Say("CONFIG fetched over " + m_url + ": US pre-market " + Narrow(t.preStartText) + "-" +
                     Narrow(t.preEndText) + ", after-hours " + Narrow(t.postStartText) + "-" +
                     Narrow(t.postEndText) + "; HK auction tip \"" + Narrow(tip) + "\"");
            m_waiting = false;
        } else if (Clock::now() > m_until) {
            view.Say("CONFIG not fetched from " + m_url + " (the built-in values stay)");
            m_waiting = false;
        }
    }

private:
    const unsigned m_port;
    std::string m_url;
    bool m_waiting = false;
    Clock::time_point m_until;
};

// The demo orders, through the client's own order path: a buy at the far
// side of the book, which the next price step fills, and a buy well below
// the market, which never fills and is cancelled after a few seconds. Runs
// a step per pass of the loop, so quotes keep flowing and keys keep working.
class DemoOrders {
public:
    DemoOrders(const DemoLine& demo, View& view) : m_demo(demo), m_view(view) {}

    // False while a round is under way.
    bool Start() {
        if (m_step != Step::Idle) return false;
        if (!m_unlocked) {
            std::u16string password(m_demo.tradePassword.begin(), m_demo.tradePassword.end());
            IQVProto_Trd_UnlockTrade::UnlockOrLockTrade(m_demo.hkAccount, true, password.c_str());
        }
        To(Step::Ready, std::chrono::seconds(10));
        return true;
    }

    void Tick() {
        switch (m_step) {
            case Step::Idle: return;
            case Step::Ready: return Ready();
            case Step::FillAccepted: return Accepted(&m_fillId, [this] { PlaceFar(); });
            case Step::FarAccepted:
                return Accepted(&m_farId, [this] { To(Step::Hold, std::chrono::seconds(3)); });
            case Step::Hold: return Hold();
        }
    }

private:
    enum class Step { Idle, Ready, FillAccepted, FarAccepted, Hold };

    void To(Step step, std::chrono::seconds limit) {
        m_step = step;
        m_until = Clock::now() + limit;
    }
    bool Late() const { return Clock::now() > m_until; }

    // Unlocked, with a price and both sides of the book to price from.
    void Ready() {
        char cipher[IQVData_Trd_AccList::kCipherBufLen] = {};
        Qdt_Qot_SecQot_Price price;
        Qdt_Qot_SecQot_OrderBookItem bid0, bid1, ask;
        const bool ready = IQVData_Trd_AccList::GetAccCipher(m_demo.hkAccount, cipher) > 0 &&
                           IQVData_Qot_SecQot::GetPrice(kBookSecurity, &price) && price.nPriceNominal != kNV64 &&
                           IQVData_Qot_SecQot::GetOrderBookItem(kBookSecurity, 0, true, &bid0) &&
                           IQVData_Qot_SecQot::GetOrderBookItem(kBookSecurity, 1, true, &bid1) &&
                           IQVData_Qot_SecQot::GetOrderBookItem(kBookSecurity, 0, false, &ask);
        if (!ready) {
            if (Late()) Give("skipped: account not unlocked or no book for 08801");
            return;
        }
        m_unlocked = true;
        // The deepest ask shown: several price steps above the last, so the
        // next step crosses it whichever way the price moves.
        for (unsigned i = 1; i < 5; ++i) {
            Qdt_Qot_SecQot_OrderBookItem deeper;
            if (IQVData_Qot_SecQot::GetOrderBookItem(kBookSecurity, i, false, &deeper)) ask = deeper;
        }
        // Far below: about 8% under the last, on the price step the book shows.
        const std::int64_t step = bid0.nPrice - bid1.nPrice;
        if (step <= 0) return Give("skipped: no price step in the book of 08801");
        const std::int64_t steps = (price.nPriceNominal / 100 * 8 + step - 1) / step;
        m_farPrice = bid0.nPrice - steps * step;
        if (m_farPrice <= 0) return Give("skipped: no price far enough below the market");
        m_fillId.clear();
        m_farId.clear();
        Place(ask.nPrice, "at the ask side, to fill", Step::FillAccepted);
    }

    void PlaceFar() { Place(m_farPrice, "far below the market, to be cancelled", Step::FarAccepted); }

    void Place(std::int64_t price, const char* why, Step next) {
        ProtoParam_Trd_HKCC_PlaceOrder p;
        p.enTradeSide = 1;
        p.enOrderType = 1;
        p.enLotType = 1;
        p.enSecurityType = 1;
        const std::string qty = std::to_string(kWatchList[0].lot), text = PriceText(price);
        std::copy_n(kWatchList[0].code, 5, p.szCode);
        std::copy(qty.begin(), qty.end(), p.szQty);
        std::copy(text.begin(), text.end(), p.szPrice);
        m_before.clear();
        for (const Qdt_Trd_Order& o : StoredOrders(m_demo.hkAccount)) m_before.insert(o.orderIdText);
        m_view.Say("DEMO-ORDER buy 08801 qty=" + qty + " price=" + text + " (" + why + ")");
        if (IQVProto_Trd_HKCC_Order::PlaceOrder(m_demo.hkAccount, p) == 0) return Give("not sent");
        To(next, std::chrono::seconds(10));
    }

    // The store first holds a request under a local id in its sending
    // states; the order proper arrives under the server's id in a server
    // state (1..9).
    template <class Then>
    void Accepted(std::string* id, Then then) {
        for (const Qdt_Trd_Order& o : StoredOrders(m_demo.hkAccount))
            if (!m_before.count(o.orderIdText) && o.enStatus > 0 && o.enStatus < 10) *id = o.orderIdText;
        if (!id->empty()) then();
        else if (Late()) Give("not accepted by the server");
    }

    void Hold() {
        const std::int32_t status = OrderStatus(m_demo.hkAccount, m_farId);
        if (status == 7 || status == 8) return Done();
        if (!Late()) return;
        m_view.Say("DEMO-ORDER cancel " + m_farId + " (unfilled)");
        IQVProto_Trd_HKCC_Order::CancelOrder(m_demo.hkAccount, OM::HashStrToUInt64(m_farId.c_str()), 1, false);
        Done();
    }

    void Give(const std::string& why) {
        m_view.Say("DEMO-ORDER " + why);
        Done();
    }
    void Done() { m_step = Step::Idle; }

    const DemoLine& m_demo;
    View& m_view;
    Step m_step = Step::Idle;
    Clock::time_point m_until;
    bool m_unlocked = false;
    std::int64_t m_farPrice = 0;
    std::set<std::string> m_before;
    std::string m_fillId, m_farId;
};

}  // namespace

std::string PriceText(std::int64_t billionths) {
    const bool negative = billionths < 0;
    const std::uint64_t v = negative ? 0 - static_cast<std::uint64_t>(billionths) : static_cast<std::uint64_t>(billionths);
    std::string text = std::to_string(v / 1'000'000'000);
    std::string frac = std::to_string(v % 1'000'000'000);
    frac.insert(0, 9 - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) text += "." + frac;
    return (negative ? "-" : "") + text;
}

std::optional<DemoLine> ParseDemoLine(const std::string& line) {
    const std::size_t start = line.find("VL_DEMO_SERVER ");
    if (start == std::string::npos) return std::nullopt;
    const std::string l = line.substr(start);
    DemoLine d;
    std::uint64_t port = 0;
    if (!ToU64(Field(l, "port"), &port) || port == 0 || port > 65535) return std::nullopt;
    d.port = static_cast<unsigned>(port);
    if (!ToU64(Field(l, "user"), &d.userId) || !ToU64(Field(l, "hk_account"), &d.hkAccount)) return std::nullopt;
    ToU64(Field(l, "us_account"), &d.usAccount);
    d.clientKey = Field(l, "client_key");
    d.clientSig = Field(l, "client_sig");
    d.tradePassword = Field(l, "trade_password");
    if (const std::string text = Field(l, "config_port"); !text.empty()) {
        std::uint64_t config = 0;
        if (!ToU64(text, &config) || config == 0 || config > 65535) return std::nullopt;
        d.configPort = static_cast<unsigned>(config);
    }
    d.caBundle = Field(l, "ca_bundle");
    if (d.clientKey.empty() || d.clientSig.empty()) return std::nullopt;
    return d;
}

int RunConsole(const ConsoleOptions& options) {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);

    const DemoLine& demo = options.demo;
    // The demo's settings go to a folder of this run, so the user's own
    // server settings are never overwritten by a demo.
    char tmpl[] = "/tmp/vlqv_demoXXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::fprintf(stderr, "vlqv: cannot make a settings folder for the demo\n");
        return 1;
    }
    const std::string folder = tmpl;
    CommSettings::UseFolder(folder);
    CommSettings::SaveCommInt("Linkhouse", "ConnectPort", demo.port);
    if (demo.configPort != 0)
        CommSettings::SaveCommBlob("Conductor", "ConfigHost", "127.0.0.1:" + std::to_string(demo.configPort));
    // Trusted in addition to the system's roots; verification stays on.
    if (!demo.caBundle.empty()) CommSettings::SaveCommBlob("Linkhouse", "CaBundle", demo.caBundle);
    IData_User::Login_SetUserID(demo.userId);
    IData_User::Login_SetLoginClientKeyBase64(demo.clientKey.c_str());
    IData_User::Login_SetLoginClientSigBase64(demo.clientSig.c_str());
    // The login reports the client's version (major minor build product
    // product); nothing else sets it yet.
    ICommConfig::SetCommBlob("App", "Version", "12 3 4567 1203 1203");
    WatchListStockInfo stocks;

    int code = 0;
    ILinkhouse::Init();
    IHttpDownloadPool::Init();
    ICS_QuoteProtocolInterface::GetInstance();
    ICS_TradeProtocolInterface::GetInstance();
    ICS_QuoteProtocolInterface::LoadConfig();
    ICS_TradeProtocolInterface::LoadConfig();
    ILinkhouse::SetFixedServerAddr("127.0.0.1", nullptr);
    std::printf("vlqv: connecting to 127.0.0.1:%u as user %" PRIu64 "\n", demo.port, demo.userId);
    std::fflush(stdout);
    const bool connecting = ICS_QuoteProtocolInterface::Connect() && ICS_TradeProtocolInterface::Connect();
    if (!connecting || !PumpUntil([] { return ICS_QuoteProtocolInterface::IsLogin() &&
                                              ICS_TradeProtocolInterface::IsLogin(); },
                                  std::chrono::seconds(20))) {
        if (!g_stop) {
            std::fprintf(stderr, "vlqv: login to 127.0.0.1:%u failed\n", demo.port);
            code = 1;
        }
    } else {
        std::printf("LOGIN ok user=%" PRIu64 "\n", demo.userId);
        const std::uint64_t kBits[] = {0, 3, 5};
        for (const WatchItem& w : kWatchList) IQVBiz_Qot_PushQot::Sub(1, w.id, kBits, 3, 0);

        IQVData_LoginUser::SetUserID(demo.userId);
        Qdt_Trd_AccItem item;
        item.accountId = demo.hkAccount;
        item.tradeMarket = QV_AccMarket_HK;
        item.ownerUserId = demo.userId;
        IQVData_Trd_AccList::SetAccList(demo.userId, std::list<Qdt_Trd_AccItem>{item});
        IQVProto_Trd_HKCC_Acc::QueryPosition(demo.hkAccount, false);
        IQVProto_Trd_HKCC_Order::QueryOrderList(demo.hkAccount);

        View view(options);
        ConfigFetch config(demo);
        config.Start(view);
        DemoOrders orders(demo, view);
        TerminalKeys keys;
        if (keys.On()) view.Say("keys: b = demo orders (a buy that fills, a buy that is cancelled), q = quit");
        if (options.placeDemoOrder) orders.Start();
        while (!g_stop) {
            RunQueued();
            view.Refresh();
            config.Tick(view);
            orders.Tick();
            for (char key; (key = keys.Read()) != 0;) {
                if (key == 'q' || key == 'Q') g_stop = 1;
                else if ((key == 'b' || key == 'B') && !orders.Start()) view.Say("DEMO-ORDER busy: the last round is still running");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::printf("\nvlqv: stopping\n");
    }
    std::fflush(stdout);

    ICC_HttpConfig::UnInit();
    IHttpDownloadPool::Uninit();
    ILinkhouse::UnInit();
    CommSettings::UseFolder("");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return code;
}

}  // namespace vlqv
