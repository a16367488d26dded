// UTF-8 <-> UTF-16 conversion of Bedrock against a plain iconv conversion of
// the same text, measured in the same run. After the usual table it prints
// each pair's ratio (Bedrock time / iconv time; below 1 means faster).
#include <Bedrock/OMEncode.h>

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "TimeCollector.h"

namespace {

std::string MakeUtf8(bool cjk, std::size_t bytes) {
    const std::string piece = cjk ? "\xE8\x85\xBE\xE8\xAE\xAF\xE6\x8E\xA7\xE8\x82\xA1 00700 \xE6\xB6\xA8 "
                                  : "HK.00700 Tencent last=368.20 chg=+1.35% ";
    std::string text;
    while (text.size() + piece.size() < bytes) text += piece;
    return text;
}

std::u16string MakeUtf16(const std::string& utf8) {
    std::u16string out(utf8.size() + 1, u'\0');
    const int n = OM::UTF8ToUnicode(utf8.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    return out;
}

struct Input {
    const char* name;
    bool cjk;
    std::size_t bytes;
};
const Input kInputs[] = {{"ascii_64", false, 64}, {"ascii_4k", false, 4096}, {"cjk_64", true, 64}, {"cjk_4k", true, 4096}};

// The baseline: one converter opened once, reset and run over the text
// with its NUL, as a caller of iconv would do it.
class IconvConverter {
public:
    IconvConverter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvConverter() { iconv_close(m_cd); }
    std::size_t Run(const char* in, std::size_t inBytes, char* out, std::size_t outBytes) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        char* dst = out;
        std::size_t outLeft = outBytes;
        iconv(m_cd, &src, &inBytes, &dst, &outLeft);
        return outBytes - outLeft;
    }

private:
    iconv_t m_cd;
};

void Utf8ToUtf16_Bedrock(benchmark::State& state, Input input) {
    const std::string text = MakeUtf8(input.cjk, input.bytes);
    std::vector<WCHAR> out(text.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(OM::UTF8ToUnicode(text.c_str(), out.data(), static_cast<int>(out.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf8ToUtf16_Iconv(benchmark::State& state, Input input) {
    const std::string text = MakeUtf8(input.cjk, input.bytes);
    std::vector<WCHAR> out(text.size() + 1);
    IconvConverter cd("UTF-16LE", "UTF-8");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            cd.Run(text.c_str(), text.size() + 1, reinterpret_cast<char*>(out.data()), out.size() * sizeof(WCHAR)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf16ToUtf8_Bedrock(benchmark::State& state, Input input) {
    const std::u16string text = MakeUtf16(MakeUtf8(input.cjk, input.bytes));
    std::vector<char> out(text.size() * 3 + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(OM::UnicodeToUTF8(text.c_str(), out.data(), static_cast<int>(out.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * sizeof(WCHAR)));
}

void Utf16ToUtf8_Iconv(benchmark::State& state, Input input) {
    const std::u16string text = MakeUtf16(MakeUtf8(input.cjk, input.bytes));
    std::vector<char> out(text.size() * 3 + 1);
    IconvConverter cd("UTF-8", "UTF-16LE");
    for (auto _ : state) {
        benchmark::DoNotOptimize(cd.Run(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(WCHAR),
                                        out.data(), out.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * sizeof(WCHAR)));
}

}  // namespace

int main(int argc, char** argv) {
    for (const Input& input : kInputs) {
        benchmark::RegisterBenchmark((std::string("Utf8ToUtf16_Bedrock/") + input.name).c_str(), Utf8ToUtf16_Bedrock, input);
        benchmark::RegisterBenchmark((std::string("Utf8ToUtf16_Iconv/") + input.name).c_str(), Utf8ToUtf16_Iconv, input);
        benchmark::RegisterBenchmark((std::string("Utf16ToUtf8_Bedrock/") + input.name).c_str(), Utf16ToUtf8_Bedrock, input);
        benchmark::RegisterBenchmark((std::string("Utf16ToUtf8_Iconv/") + input.name).c_str(), Utf16ToUtf8_Iconv, input);
    }
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio Bedrock / iconv (below 1: Bedrock is faster)\n");
    for (const auto& [name, time] : reporter.times) {
        const auto at = name.find("_Bedrock/");
        if (at == std::string::npos) continue;
        const double ratio =
            reporter.Ratio(name, name.substr(0, at) + "_Iconv/" + name.substr(at + 9));
        if (ratio > 0) std::printf("  %-32s %6.2f\n", name.c_str(), ratio);
    }
    benchmark::Shutdown();
    return 0;
}
