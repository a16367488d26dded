// Push intake: a quote push (6212) decoded, stored into the data center, its
// changes queued and announced, against a bare decode of the same pushes.
#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>
#include <Eventide/IEventide.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Tallyhouse/ITallyhouse.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TimeCollector.h"
#include "VLCmdStockQuoteAccumulateData.pb.h"
#include "VLCmdStockQuoteCoverageData.pb.h"
#include "VLCmdStockQuoteSub.pb.h"

namespace cov = VLCmdStockQuoteCoverageData;

namespace {

template <typename Msg>
std::string Bytes(const Msg& m) {
    std::string out;
    m.SerializePartialToString(&out);
    return out;
}

// A trading-hours mix: every push carries 8 securities, each with its price,
// deal statistics and a 10-level order book; every other one 3 tickers too.
std::vector<std::string> MakePushes() {
    std::vector<std::string> pushes;
    for (int n = 0; n < 64; ++n) {
        VLCmdStockQuoteSub::QuotePush push;
        for (int s = 0; s < 8; ++s) {
            auto* sec = push.add_quote_list();
            sec->set_stock_id(100000 + static_cast<std::uint64_t>((n * 8 + s) % 200));
            cov::Price price;
            price.set_price_nominal(100000 + n);
            price.set_price_last_close(99000);
            price.set_server_time(1'700'000'000 + n);
            auto* b = sec->add_bit_quote_list();
            b->set_bit(0);
            b->set_data(Bytes(price));
            cov::DealStatistics deal;
            deal.set_volume(1000 * n);
            deal.set_turnover(100000 * n);
            deal.set_price_highest(101000);
            b = sec->add_bit_quote_list();
            b->set_bit(5);
            b->set_data(Bytes(deal));
            cov::OrderBook book;
            book.set_bid_flag(1);
            book.set_ask_flag(1);
            book.set_server_time_ms(1);
            for (int l = 0; l < 10; ++l) {
                auto* bid = book.add_bid_items();
                bid->set_price(100000 - l);
                bid->set_volume(100 + n + l);
                bid->set_order_count(3);
                auto* ask = book.add_ask_items();
                ask->set_price(100001 + l);
                ask->set_volume(200 + n + l);
                ask->set_order_count(4);
            }
            b = sec->add_bit_quote_list();
            b->set_bit(3);
            b->set_data(Bytes(book));
            if (s % 2 == 0) {
                VLCmdStockQuoteAccumulateData::Tick tick;
                tick.set_int64_1(99000);
                for (int t = 0; t < 3; ++t) {
                    auto* item = tick.add_tick_items();
                    item->set_sequence(static_cast<std::uint64_t>(n * 3 + t));
                    item->set_price(100000);
                    item->set_volume(10);
                    item->set_trade_type("B");
                }
                b = sec->add_bit_quote_list();
                b->set_bit(35);
                b->set_data(Bytes(tick));
            }
        }
        pushes.push_back(Bytes(push));
    }
    return pushes;
}

const std::vector<std::string>& Pushes() {
    static const std::vector<std::string> pushes = MakePushes();
    return pushes;
}

// What a client must do at the least: decode the push and every block.
void BM_BareParse(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& body = Pushes()[i++ % Pushes().size()];
        VLCmdStockQuoteSub::QuotePush push;
        push.ParseFromString(body);
        for (const auto& sec : push.quote_list()) {
            for (const auto& bq : sec.bit_quote_list()) {
                switch (bq.bit()) {
                case 0: { cov::Price m; m.ParseFromString(bq.data()); benchmark::DoNotOptimize(m); break; }
                case 3: { cov::OrderBook m; m.ParseFromString(bq.data()); benchmark::DoNotOptimize(m); break; }
                case 5: { cov::DealStatistics m; m.ParseFromString(bq.data()); benchmark::DoNotOptimize(m); break; }
                default: { VLCmdStockQuoteAccumulateData::Tick m; m.ParseFromString(bq.data()); benchmark::DoNotOptimize(m); break; }
                }
            }
        }
    }
}
BENCHMARK(BM_BareParse);

void BM_PushIntake(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& body = Pushes()[i++ % Pushes().size()];
        IQVBiz_Qot_PushQot::OnPush_PushQot(3, body.data(), static_cast<int>(body.size()));
    }
}
BENCHMARK(BM_PushIntake);

}  // namespace

int main(int argc, char** argv) {
    OM::SetSvrTimeStamp(1'700'000'000);
    IEventide::Init();
    ITallyhouse::InitAll();
    IQVBiz_Qot_PushQot::Init();
    // Coalescing as the quote screens run it: one event per bit and interval.
    IQVBiz_Qot_PushQot::SetPushEventInterval(500);
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Intake decodes like the bare parse, then reads and writes one record per
    // block under the store lock (new shared lists for each order book side)
    // and queues each change: at most twice the bare decode, i.e. at least
    // half its throughput.
    std::printf("RATIO quote_push_intake_vs_parse %.2f %.0f\n",
                reporter.Ratio("BM_PushIntake", "BM_BareParse"), 2.0);
    benchmark::Shutdown();
    IQVBiz_Qot_PushQot::UnInit();
    ITallyhouse::UnInitAll();
    IEventide::UnInit();
    return 0;
}
