// Quote pushes of the demo broker through the whole client path: the server
// frames and sends them over loopback, the connection layer reads and
// dispatches them on this thread's loop, the protocol center parses them
// into the data center. Against the same pushes handed to the protocol
// center in-process, without the network. The client side runs on this one
// thread (the UI thread's share of the work); the server has its own.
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
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/ITallyhouse.h>
#include <benchmark/benchmark.h>
#include <platform/windows.h>
#include <vltesting_demo/DemoServer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TimeCollector.h"
#include "VLCmdStockQuoteSub.pb.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kMarker = 1001;  // every push carries it
constexpr int kBatch = 64;

void RunQueued() {
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) continue;
        DispatchMessageW(&msg);
    }
}

// Runs this thread's loop until done() or the limit; false on the limit.
template <typename F>
bool LoopUntil(F done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        RunQueued();
    }
    return true;
}

struct World {
    std::unique_ptr<demoworld::DemoServer> demo;
    std::vector<brokertest::Bytes> pushes;  // the server's own 6212 bodies, one per second of the day
    std::vector<std::int64_t> markerTimes;  // exchange time of the marker in each
    std::string folder;
    bool up = false;
};

World& Env() {
    static World w;
    return w;
}

bool StartUp() {
    World& w = Env();
    char tmpl[] = "/tmp/demopush_benchXXXXXX";
    if (!mkdtemp(tmpl)) return false;
    w.folder = tmpl;
    CommSettings::UseFolder(w.folder);
    if (!qv_common::IMessageDispatch::Init()) return false;
    IEventide::Init();
    ILedgerbank::Init(true);
    w.demo = std::make_unique<demoworld::DemoServer>();
    CommSettings::SaveCommInt("Linkhouse", "ConnectPort", w.demo->Port());
    const auto& o = w.demo->Broker().Settings();
    IData_User::Login_SetUserID(o.userId);
    IData_User::Login_SetLoginClientKeyBase64("AAECAwQFBgcICQoLDA0ODw==");
    IData_User::Login_SetLoginClientSigBase64("U0lHMQ==");
    ICommConfig::SetCommBlob("App", "Version", "12 3 4567 1203 1203");
    ITallyhouse::InitAll();
    IProtoforge::SetMain(true);
    IProtoforge::InitAll();
    IQVBiz_Qot_PushQot::SetPushEventInterval(500);

    // Every security subscribed with price, order book, deal statistics and
    // tickers, as a watch list with one security's book open asks.
    for (const auto& [market, ids] : std::map<std::uint8_t, std::vector<std::uint64_t>>{
             {1, {1001, 1002, 1003}}, {2, {2001, 2002}}, {3, {3001}}, {4, {4001}}}) {
        VLCmdStockQuoteSub::SubscribeSetReq req;
        for (std::uint64_t id : ids) {
            auto* s = req.add_security_list();
            s->set_stock_id(id);
            for (std::uint32_t bit : {0u, 3u, 5u, 35u}) s->add_bit_info_list()->set_bit(bit);
        }
        brokertest::Request r;
        r.command = 6211;
        r.route = {market, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        std::string body;
        req.SerializePartialToString(&body);
        r.plain.assign(body.begin(), body.end());
        w.demo->AnswerForTesting(r);
    }
    w.demo->SetPushSinkForTesting([&w](std::uint16_t command, const brokertest::Bytes& body) {
        if (command == 6212) w.pushes.push_back(body);
    });
    const std::uint64_t start = w.demo->WithWorld([](demoworld::World& x) { return x.NowMs(); });
    for (int i = 1; i <= kBatch; ++i) {
        w.demo->PumpAt(start + std::uint64_t(i) * demoworld::kStepMs, true);
        w.markerTimes.push_back(static_cast<std::int64_t>((start + std::uint64_t(i) * demoworld::kStepMs) / 1000));
    }
    w.demo->SetPushSinkForTesting(nullptr);
    if (w.pushes.size() != kBatch) return false;

    ILinkhouse::Init();
    if (!ICS_QuoteProtocolInterface::GetInstance()) return false;
    ICS_QuoteProtocolInterface::LoadConfig();
    ILinkhouse::SetFixedServerAddr("127.0.0.1", nullptr);
    if (!ICS_QuoteProtocolInterface::Connect()) return false;
    w.up = LoopUntil([] { return ICS_QuoteProtocolInterface::IsLogin(); });
    return w.up;
}

void ShutDown() {
    World& w = Env();
    ILinkhouse::UnInit();
    IProtoforge::UnInitAll();
    ITallyhouse::UnInitAll();
    w.demo.reset();
    RunQueued();
    ILedgerbank::UnInit();
    IEventide::UnInit();
    qv_common::IMessageDispatch::UnInit();
    CommSettings::UseFolder("");
    if (!w.folder.empty()) std::filesystem::remove_all(w.folder);
}

// The marker's stored exchange time; reset before each batch so the last
// push of the batch is what ends the wait.
std::int64_t MarkerTime() {
    Qdt_Qot_SecQot_Price p;
    return IQVData_Qot_SecQot::GetPrice(kMarker, &p) ? p.nExchangeTime : -1;
}
void ResetMarker() {
    Qdt_Qot_SecQot_Price p;
    IQVData_Qot_SecQot::GetPrice(kMarker, &p);
    p.nExchangeTime = 0;
    IQVData_Qot_SecQot::SetPrice(kMarker, &p);
}

void BM_DemoPushOverLoopback(benchmark::State& state) {
    World& w = Env();
    if (!w.up) {
        state.SkipWithError("the client did not log in to the demo server");
        return;
    }
    vlbench::SideBySide sides;
    const std::int64_t last = w.markerTimes.back();
    for (auto _ : state) {
        ResetMarker();
        const auto t0 = Clock::now();
        for (const brokertest::Bytes& body : w.pushes) w.demo->Broker().Push(6212, body);
        if (!LoopUntil([&] { return MarkerTime() == last; })) {
            state.SkipWithError("pushes did not all arrive");
            return;
        }
        const auto t1 = Clock::now();

        ResetMarker();
        const auto t2 = Clock::now();
        for (const brokertest::Bytes& body : w.pushes)
            IQVBiz_Qot_PushQot::OnPush_PushQot(3, reinterpret_cast<const char*>(body.data()),
                                               static_cast<int>(body.size()));
        const auto t3 = Clock::now();
        if (MarkerTime() != last) {
            state.SkipWithError("in-process pushes did not land");
            return;
        }
        sides.Add(std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t3 - t2).count());
    }
    sides.Report(state, "network_us", "inprocess_us", 1e6 / kBatch);
    const double perPushUs = state.counters["network_us"].value;
    state.counters["pushes_per_s"] = perPushUs > 0 ? 1e6 / perPushUs : 0;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBatch * 2);
}
BENCHMARK(BM_DemoPushOverLoopback)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    const bool up = StartUp();
    if (!up) std::fprintf(stderr, "demopush_bench: the demo server or the client did not start\n");
    const int rc = vlbench::RunWithRatios(argc, argv, [](vlbench::TimeCollector& r) {
        const double pps = r.Counter("BM_DemoPushOverLoopback", "pushes_per_s");
        if (pps > 0) std::printf("\nsustained demo pushes per second, client on one thread: %.0f\n", pps);
        // Framing, cipher, loopback and dispatch on top of the parse: at most
        // four times the in-process intake.
        r.AddRatio("demo_push_network_vs_inprocess", r.Counter("BM_DemoPushOverLoopback", "ratio"), 4.0);
    });
    ShutDown();
    return up ? rc : 1;
}
