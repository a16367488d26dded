// Order store under load: a pushed order updating the last of an account's
// orders (a linear scan by key), and chart markers made from every account's
// orders (a stock-info look-up per order), each beside a plain std::vector
// doing the same work.
#include <Crossway/QVInter_StockInfo.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/ITallyhouse.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {

// Knows one security: 700, code "00700" in the HK market.
class OneStock : public QVInter_StockInfo {
public:
    bool GetBasicInfoByID(std::uint64_t, Qdt_StockBasicInfo*) override { return false; }
    bool GetBasicInfoByCode(const WCHAR* code, QV_QuoteMktType market, Qdt_StockBasicInfo* out) override {
        if (market != QV_QuoteMktType_HK || std::u16string(code) != u"00700") return false;
        out->nStockID = 700;
        return true;
    }
    bool Sub(std::uint64_t, std::uint64_t, const std::uint64_t*, unsigned, unsigned) override { return true; }
    bool UnSub(std::uint64_t, std::uint64_t, const std::uint64_t*, unsigned, unsigned) override { return true; }
};

bool Drop(const QV_IPCSetDataModule&, const OMLParam&, std::uint64_t) { return true; }

Qdt_Trd_Order OrderAt(std::size_t i) {
    Qdt_Trd_Order o{};
    const std::string id = "order-" + std::to_string(i);
    std::memcpy(o.orderIdText, id.c_str(), id.size() + 1);
    o.nOrderIDHash = 1000 + i;
    o.enStatus = (i % 3 == 0) ? 5 : 0;
    o.accMarket = 1;
    const char16_t code[] = u"00700";
    std::memcpy(o.code, code, sizeof code);
    o.createTime = 1'700'000'000.0 + static_cast<double>(i);
    return o;
}

std::list<Qdt_Trd_Order> Orders(std::size_t n) {
    std::list<Qdt_Trd_Order> list;
    for (std::size_t i = 0; i < n; ++i) list.push_back(OrderAt(i));
    return list;
}

struct StoreSession {
    StoreSession() {
        static const bool once = [] {
            ITallyhouse::RegisterCallBack_IPCSetData(&Drop);
            IQVInter_StockInfo::SetImpl(new OneStock);
            return true;
        }();
        (void)once;
        IQVData_Trd_Order::Init();
    }
    ~StoreSession() { IQVData_Trd_Order::UnInit(); }
};

void BM_UpdateLastOrder_Store(benchmark::State& state) {
    StoreSession session;
    const auto n = static_cast<std::size_t>(state.range(0));
    IQVData_Trd_Order::SetOrderList(1, Orders(n));
    Qdt_Trd_Order last = OrderAt(n - 1);
    bool isNew = false;
    for (auto _ : state) {
        ++last.version;
        IQVData_Trd_Order::SetOrder(1, last, &isNew);
    }
}

void BM_UpdateLastOrder_PlainVector(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::list<Qdt_Trd_Order> source = Orders(n);
    std::vector<Qdt_Trd_Order> orders(source.begin(), source.end());
    Qdt_Trd_Order last = OrderAt(n - 1);
    for (auto _ : state) {
        ++last.version;
        for (Qdt_Trd_Order& o : orders) {
            if (o.nOrderIDHash == last.nOrderIDHash) {
                o = last;
                break;
            }
        }
        benchmark::ClobberMemory();
    }
}

void BM_OrderMarkers_Store(benchmark::State& state) {
    StoreSession session;
    const auto n = static_cast<std::size_t>(state.range(0));
    for (std::uint64_t acc = 1; acc <= 4; ++acc) IQVData_Trd_Order::SetOrderList(acc, Orders(n / 4));
    for (auto _ : state) {
        Qdt_DottingOrder* markers = nullptr;
        benchmark::DoNotOptimize(IQVData_Trd_Order::GetOrderListByStockID(700, 0, ~0ull, &markers));
        ITallyhouse::DeleteArr(markers);
    }
}

void BM_OrderMarkers_PlainVector(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::list<Qdt_Trd_Order> source = Orders(n);
    const std::vector<Qdt_Trd_Order> orders(source.begin(), source.end());
    OneStock stocks;
    for (auto _ : state) {
        std::vector<Qdt_DottingOrder> markers;
        for (const Qdt_Trd_Order& o : orders) {
            Qdt_StockBasicInfo info{};
            stocks.GetBasicInfoByCode(o.code, QV_QuoteMktType_HK, &info);
            if (info.nStockID != 700 || o.enStatus != 5) continue;
            Qdt_DottingOrder m;
            m.nOrderIDHash = o.nOrderIDHash;
            m.time = static_cast<std::uint64_t>(o.createTime * 1e6);
            markers.push_back(m);
        }
        benchmark::DoNotOptimize(markers.data());
    }
}

}  // namespace

BENCHMARK(BM_UpdateLastOrder_Store)->Arg(100)->Arg(1000);
BENCHMARK(BM_UpdateLastOrder_PlainVector)->Arg(100)->Arg(1000);
BENCHMARK(BM_OrderMarkers_Store)->Arg(1000);
BENCHMARK(BM_OrderMarkers_PlainVector)->Arg(1000);
BENCHMARK_MAIN();
