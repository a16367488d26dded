// Throughput of the binary writer and reader, and of saving and reading a
// data tree of settings-like shape (100 nodes of 10 values each). The
// hand-written byte copy is the baseline the writer is measured against.
#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMDataTree.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 1000;
const char kName[] = "HK.00700";

void BM_BaselineCopy(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<char> out;
        out.reserve(64);
        for (int i = 0; i < kRecords; ++i) {
            const std::int64_t v = i * 7;
            const char len = sizeof kName - 1;
            const std::size_t at = out.size();
            out.resize(at + 4 + 8 + 1 + len);
            std::memcpy(&out[at], &i, 4);
            std::memcpy(&out[at + 4], &v, 8);
            out[at + 12] = len;
            std::memcpy(&out[at + 13], kName, len);
        }
        benchmark::DoNotOptimize(out.data());
        state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(out.size()));
    }
}

void BM_Write(benchmark::State& state) {
    const bool swap = state.range(0) != 0;
    for (auto _ : state) {
        OMBinSrz w(swap, 64);
        for (int i = 0; i < kRecords; ++i) w << i << std::int64_t(i * 7) << OMSrzStr_A(kName, 1);
        benchmark::DoNotOptimize(w.GetSrzData());
        state.SetBytesProcessed(state.bytes_processed() + w.GetSrzDataLen());
    }
}

void BM_Read(benchmark::State& state) {
    const bool swap = state.range(0) != 0;
    OMBinSrz w(swap, 64);
    for (int i = 0; i < kRecords; ++i) w << i << std::int64_t(i * 7) << OMSrzStr_A(kName, 1);
    for (auto _ : state) {
        OMBinDeSrz r(w.GetSrzData(), w.GetSrzDataLen(), swap);
        int i = 0;
        std::int64_t v = 0;
        char name[16];
        for (int k = 0; k < kRecords; ++k) r >> i >> v >> OMDeSrzStr_A(name, sizeof name, 1);
        benchmark::DoNotOptimize(r.IsDeSrzFinished());
        state.SetBytesProcessed(state.bytes_processed() + w.GetSrzDataLen());
    }
}

void FillTree(OMDataTree& t) {
    for (int n = 0; n < 100; ++n) {
        t.EnterNode(n);
        for (int k = 0; k < 5; ++k) t.Set_Int32(k, n * k);
        t.Set_StrA(5, kName);
        t.Set_StrW(6, u"\u817e\u8baf\u63a7\u80a1");
        t.Set_Int64(7, n * 1000003LL);
        t.Set_Bool(8, n % 2 == 0);
        t.Set_Buf(9, kName, sizeof kName);
        t.ExitCurtNode();
    }
}

void BM_TreeSave(benchmark::State& state) {
    OMDataTree t;
    FillTree(t);
    for (auto _ : state) {
        OMBinSrz w(false, t.GetDataLen());
        benchmark::DoNotOptimize(t.SaveData(w));
        state.SetBytesProcessed(state.bytes_processed() + w.GetSrzDataLen());
    }
}

void BM_TreeRead(benchmark::State& state) {
    OMDataTree t;
    FillTree(t);
    OMBinSrz w(false, t.GetDataLen());
    t.SaveData(w);
    for (auto _ : state) {
        OMDataTree back;
        OMBinDeSrz r(w.GetSrzData(), w.GetSrzDataLen(), false);
        benchmark::DoNotOptimize(back.ReadData(r));
        state.SetBytesProcessed(state.bytes_processed() + w.GetSrzDataLen());
    }
}

}  // namespace

BENCHMARK(BM_BaselineCopy);
BENCHMARK(BM_Write)->Arg(0)->Arg(1);
BENCHMARK(BM_Read)->Arg(0)->Arg(1);
BENCHMARK(BM_TreeSave);
BENCHMARK(BM_TreeRead);
BENCHMARK_MAIN();
