// Protected stored files: save and load through OMFileHelper against a plain
// pipeline doing the same work (zlib, AES-128-CBC, MD5, temporary file,
// flush, rename, folder flush so the rename survives a power cut as ours
// does; then read, check, decrypt, inflate), both in every iteration, one
// after the other. The "ratio" counter is the median of our times over the
// median of the baseline's: a flush that stalls on the shared disk lands on
// either side now and then and must not decide the figure.
#include <Bedrock/OMFileHelper.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "TimeCollector.h"

namespace {

const unsigned char kKey[16] = {'b', 'e', 'n', 'c', 'h', '-', 'k', 'e',
                                'y', '-', '0', '1', '2', '3', '4', '5'};

std::string Payload(size_t n) {
    // Half text-like, half noise: roughly what settings and caches hold.
    std::string s(n, '\0');
    std::uint32_t x = 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = (i / 64) % 2 ? static_cast<char>(x >> 24) : "quote,list;"[i % 11];
    }
    return s;
}

std::vector<unsigned char> Cipher(const EVP_CIPHER* c, bool enc, const unsigned char* in,
                                  size_t n) {
    static const unsigned char iv[16] = {};
    std::vector<unsigned char> out(n + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_CipherInit_ex(ctx, c, nullptr, kKey, iv, enc ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &len, in, static_cast<int>(n));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(len));
    return out;
}

void BaselineSave(const std::string& path, const std::string& data) {
    std::vector<unsigned char> plain(4 + compressBound(data.size()));
    uLongf zlen = plain.size() - 4;
    const auto n = static_cast<std::uint32_t>(data.size());
    std::memcpy(plain.data(), &n, 4);
    compress(plain.data() + 4, &zlen, reinterpret_cast<const Bytef*>(data.data()), data.size());
    plain.resize(4 + zlen);
    const size_t r = plain.size() % 16;
    plain.resize(plain.size() + (16 - r) % 16, 0);
    std::vector<unsigned char> file = Cipher(EVP_aes_128_cbc(), true, plain.data(), plain.size());
    unsigned char trailer[16] = {};
    trailer[15] = static_cast<unsigned char>(r);
    const auto t = Cipher(EVP_aes_128_ecb(), true, trailer, 16);
    file.insert(file.end(), t.begin(), t.end());
    unsigned char md[16];
    unsigned mdLen = 0;
    EVP_Digest(plain.data(), plain.size(), md, &mdLen, EVP_md5(), nullptr);
    file.insert(file.end(), md, md + 16);
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::write(fd, file.data(), file.size()) < 0) std::abort();
    ::fsync(fd);
    ::close(fd);
    std::rename(temp.c_str(), path.c_str());
    const int dir = ::open("/tmp", O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
}

size_t BaselineLoad(const std::string& path, std::vector<char>* out) {
    std::vector<unsigned char> file;
    const int fd = ::open(path.c_str(), O_RDONLY);
    file.resize(static_cast<size_t>(::lseek(fd, 0, SEEK_END)));
    ::pread(fd, file.data(), file.size(), 0);
    ::close(fd);
    const size_t dataLen = file.size() - 32;
    const auto trailer = Cipher(EVP_aes_128_ecb(), false, file.data() + dataLen, 16);
    const auto plain = Cipher(EVP_aes_128_cbc(), false, file.data(), dataLen);
    unsigned char md[16];
    unsigned mdLen = 0;
    EVP_Digest(plain.data(), plain.size(), md, &mdLen, EVP_md5(), nullptr);
    if (std::memcmp(md, file.data() + file.size() - 16, 16) != 0) std::abort();
    std::uint32_t n = 0;
    std::memcpy(&n, plain.data(), 4);
    out->resize(n);
    uLongf len = n;
    const size_t used = trailer[15] ? plain.size() - 16 + trailer[15] : plain.size();
    uncompress(reinterpret_cast<Bytef*>(out->data()), &len, plain.data() + 4, used - 4);
    return len;
}

void BM_ProtectedSaveLoad(benchmark::State& state) {
    const std::string data = Payload(static_cast<size_t>(state.range(0)));
    const std::string ours = "/tmp/protfile_bench_ours.dat";
    const std::string base = "/tmp/protfile_bench_base.dat";
    const std::u16string wide(ours.begin(), ours.end());
    vlbench::SideBySide sides;
    double oursS = 0, baseS = 0;
    using Clock = std::chrono::steady_clock;
    bool oursFirst = true;  // the order alternates, so neither side always follows the other's writes
    for (auto _ : state) {
        int len = 0;
        std::vector<char> back;
        const auto runOurs = [&] {
            const auto t0 = Clock::now();
            OMFileHelper::SaveDataToFile_CompressEncrypt(wide.c_str(), reinterpret_cast<const char*>(kKey), 16,
                                                         data.data(), static_cast<int>(data.size()));
            OMFileHelper reader;
            reader.ReadDataFromFile_DecryptUnCompress(wide.c_str(), reinterpret_cast<const char*>(kKey), 16);
            benchmark::DoNotOptimize(reader.GetReadData(&len));
            oursS = std::chrono::duration<double>(Clock::now() - t0).count();
        };
        const auto runBase = [&] {
            const auto t0 = Clock::now();
            BaselineSave(base, data);
            benchmark::DoNotOptimize(BaselineLoad(base, &back));
            baseS = std::chrono::duration<double>(Clock::now() - t0).count();
        };
        if (oursFirst) {
            runOurs();
            runBase();
        } else {
            runBase();
            runOurs();
        }
        oursFirst = !oursFirst;
        sides.Add(oursS, baseS);
        if (static_cast<size_t>(len) != data.size() || back.size() != data.size()) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    // Per save and load, in microseconds.
    sides.Report(state, "ours_us", "base_us", 1e6);
    std::remove(ours.c_str());
    std::remove(base.c_str());
}

}  // namespace

// Fixed counts: a run timed by the clock would stop after one sample when a
// flush stalls for seconds on a busy disk.
BENCHMARK(BM_ProtectedSaveLoad)->Arg(1 << 10)->Iterations(150)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtectedSaveLoad)->Arg(64 << 10)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtectedSaveLoad)->Arg(1 << 20)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtectedSaveLoad)->Arg(8 << 20)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return vlbench::RunWithRatios(argc, argv, [](vlbench::TimeCollector& times) {
        for (const char* size : {"1024", "65536", "1048576", "8388608"})
            times.AddRatio(std::string("protected_save_load_") + size,
                           times.Counter(std::string("BM_ProtectedSaveLoad/") + size, "ratio"),
                           1.25);
    });
}
