// Hot getters of the data center (server time, logged-in user id, an error
// text, a language text), from one and from four threads, against the same
// reads of the same data under one plain std::mutex, in the same run. Ratios
// (store time over plain time) are printed at the end.
#include <Ledgerbank/IData_ErrCode.h>
#include <Ledgerbank/IData_QueryLanguage.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "TimeCollector.h"

namespace {

enum Getter { kServerTime, kUserId, kErrDesc, kLanguage, kGetters };
const char* const kNames[kGetters] = {"server_time", "user_id", "err_desc", "language_text"};

// The same data, the plain way.
struct Plain {
    std::mutex lock;
    std::uint64_t serverTime = 1700000000;
    std::uint64_t userId = 123456;
    std::map<int, std::u16string> errors;
    std::map<int, std::u16string> texts;
} g_plain;

std::string g_langRoot;

void SetUp() {
    ILedgerbank::Init(true);
    IData_ServerInfo::SetServerTime(1700000000);
    IData_User::Login_SetUserID(123456);
    // An error table of 200 codes, version 1, "error <n>" in each language.
    std::string table;
    auto put = [&](std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i) table.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(1, 4);
    put(200, 2);
    for (int code = 0; code < 200; ++code) {
        char text[32];
        const int textLen = std::snprintf(text, sizeof text, "error %d", code);
        put(static_cast<std::uint32_t>(code), 2);
        for (int language = 0; language < 3; ++language) {
            table.push_back(static_cast<char>(textLen));
            for (int i = 0; i < textLen; ++i) put(static_cast<unsigned char>(text[i]), 2);
        }
        g_plain.errors[code] = std::u16string(text, text + textLen);
    }
    IData_ErrCode::ReadFromBuf(table.data(), static_cast<int>(table.size()));
    // A language pack of 2000 texts.
    char pattern[] = "/tmp/vl-bench-lang-XXXXXX";
    g_langRoot = mkdtemp(pattern);
    const std::filesystem::path folder = std::filesystem::path(g_langRoot) / "English";
    std::filesystem::create_directories(folder);
    std::ofstream file(folder / "texts.ini", std::ios::binary);
    file.write("\xFF\xFE", 2);
    for (int id = 0; id < 2000; ++id) {
        char line[64];
        const int lineLen = std::snprintf(line, sizeof line, "%d=text number %d\r\n", id, id);
        for (int i = 0; i < lineLen; ++i) {
            const char unit[2] = {line[i], 0};
            file.write(unit, 2);
        }
        char text[32];
        const int textLen = std::snprintf(text, sizeof text, "text number %d", id);
        g_plain.texts[id] = std::u16string(text, text + textLen);
    }
    file.close();
    IData_QueryLanguage::SetLanguagesFolderForTesting(
        std::u16string(g_langRoot.begin(), g_langRoot.end()));
    IData_QueryLanguage::Init();
    IData_QueryLanguage::SetLanguage(3);
}

void TearDown() {
    IData_QueryLanguage::UnInit();
    ILedgerbank::UnInit();
    std::filesystem::remove_all(g_langRoot);
}

void BM_Store(benchmark::State& state) {
    const auto getter = static_cast<Getter>(state.range(0));
    WCHAR text[256];
    int code = static_cast<int>(state.thread_index());
    for (auto _ : state) {
        code = (code + 7) % 200;
        switch (getter) {
            case kServerTime:
                benchmark::DoNotOptimize(IData_ServerInfo::GetServerTime());
                break;
            case kUserId:
                benchmark::DoNotOptimize(IData_User::Login_GetUserID());
                break;
            case kErrDesc:
                benchmark::DoNotOptimize(IData_ErrCode::GetErrDesc(code, text, LanguageID_English));
                break;
            default:
                benchmark::DoNotOptimize(IData_QueryLanguage::GetLanguage(code * 10, text, 256));
                break;
        }
        benchmark::ClobberMemory();
    }
}

void BM_Plain(benchmark::State& state) {
    const auto getter = static_cast<Getter>(state.range(0));
    WCHAR text[256];
    int code = static_cast<int>(state.thread_index());
    for (auto _ : state) {
        code = (code + 7) % 200;
        std::lock_guard<std::mutex> guard(g_plain.lock);
        switch (getter) {
            case kServerTime:
                benchmark::DoNotOptimize(g_plain.serverTime);
                break;
            case kUserId:
                benchmark::DoNotOptimize(g_plain.userId);
                break;
            case kErrDesc: {
                const auto it = g_plain.errors.find(code);
                if (it != g_plain.errors.end())
                    std::memcpy(text, it->second.c_str(), (it->second.size() + 1) * sizeof(WCHAR));
                benchmark::DoNotOptimize(text);
                break;
            }
            default: {
                const auto it = g_plain.texts.find(code * 10);
                if (it != g_plain.texts.end())
                    std::memcpy(text, it->second.c_str(), (it->second.size() + 1) * sizeof(WCHAR));
                benchmark::DoNotOptimize(text);
                break;
            }
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Store)->DenseRange(0, kGetters - 1)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Plain)->DenseRange(0, kGetters - 1)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SetUp();
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    TearDown();
    // A store read adds its facade hold (two atomic steps and a thread-local
    // count in a shared library) and a call across libraries to the lock;
    // a language text takes no lock. Loaded machines spread the figures.
    const double limits[kGetters] = {6.0, 6.0, 6.0, 2.0};
    for (int g = 0; g < kGetters; ++g)
        for (int threads : {1, 4}) {
            char store[64], plain[64];
            std::snprintf(store, sizeof store, "BM_Store/%d/real_time/threads:%d", g, threads);
            std::snprintf(plain, sizeof plain, "BM_Plain/%d/real_time/threads:%d", g, threads);
            std::printf("RATIO %s_%dthreads_over_plain_mutex %.2f %.2f\n", kNames[g], threads,
                        reporter.Ratio(store, plain), limits[g]);
        }
    return 0;
}
