// Feeds arbitrary bytes to the protected stored-file reader.
// First byte even: the rest is a stored file as found on disk.
// First byte odd:  the rest is sealed with the key first, so the fuzzer reaches
//                  the length checks and decompression behind the digest.
#include <Bedrock/OMCompress.h>
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMFileHelper.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kKey[] = "fuzzing-key-0123";

const std::u16string& FilePath() {
    static const std::u16string path = [] {
        const std::string p = "/tmp/protfile_fuzz_" + std::to_string(getpid()) + ".dat";
        return std::u16string(p.begin(), p.end());
    }();
    return path;
}

void ReadFile(const std::vector<char>& bytes) {
    const std::string name(FilePath().begin(), FilePath().end());
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    OMFileHelper reader;
    const bool ok = reader.ReadDataFromFile_DecryptUnCompress(FilePath().c_str(), kKey, 16);
    int len = -1;
    const char* data = reader.GetReadData(&len);
    if (!ok && (data || len != 0)) __builtin_trap();  // a failed read must leave nothing
    std::remove(name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const bool seal = data[0] & 1;
    std::vector<char> body(reinterpret_cast<const char*>(data) + 1,
                           reinterpret_cast<const char*>(data) + size);
    if (seal && !body.empty()) {
        std::vector<char> sealed(
            static_cast<size_t>(OMCrypt_AES_CalcEncBufLen(static_cast<int>(body.size()))));
        const int n = OMCrypt_AES_Encrypt(kKey, 16, body.data(), static_cast<int>(body.size()),
                                          sealed.data(), static_cast<int>(sealed.size()));
        if (n <= 0) __builtin_trap();
        sealed.resize(static_cast<size_t>(n));
        body.swap(sealed);
    }
    if (body.size() >= 5) {
        char* out = nullptr;
        const int n = OM::DataRevert_ZLib_AES(kKey, 16, body.data(), static_cast<int>(body.size()),
                                              &out);
        if ((n > 0) != (out != nullptr)) __builtin_trap();
        delete[] out;
    }
    ReadFile(body);
    return 0;
}
