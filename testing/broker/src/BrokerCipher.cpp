#include <vltesting_broker/BrokerCipher.h>

#include <openssl/evp.h>

#include <memory>

namespace brokertest {

namespace {

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Bytes Run(const EVP_CIPHER* cipher, bool encrypt, const Key& key, const Bytes& in) {
    Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const std::uint8_t iv[16] = {};
    EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes out(in.size() + 16);
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), int(in.size()));
    EVP_CipherFinal_ex(ctx.get(), out.data() + n, &m);
    out.resize(std::size_t(n + m));
    return out;
}

Bytes Md5(const Bytes& in) {
    Bytes out(16);
    unsigned len = 0;
    EVP_Digest(in.data(), in.size(), out.data(), &len, EVP_md5(), nullptr);
    return out;
}

}  // namespace

Bytes Encipher(const Key& key, const Bytes& plain) {
    if (plain.empty()) return {};
    const std::size_t r = plain.size() % 16;
    Bytes padded = plain;
    padded.resize((plain.size() + 15) / 16 * 16, 0);
    Bytes out = Run(EVP_aes_128_cbc(), true, key, padded);
    Bytes trailer(16, 0);
    trailer[15] = std::uint8_t(r);
    const Bytes t = Run(EVP_aes_128_ecb(), true, key, trailer);
    out.insert(out.end(), t.begin(), t.end());
    const Bytes d = Md5(padded);
    out.insert(out.end(), d.begin(), d.end());
    return out;
}

std::optional<Bytes> Decipher(const Key& key, const Bytes& cipher) {
    if (cipher.size() < 48 || cipher.size() % 16 != 0) return std::nullopt;
    const std::size_t dataLen = cipher.size() - 32;
    const Bytes data(cipher.begin(), cipher.begin() + std::ptrdiff_t(dataLen));
    const Bytes tBlock(cipher.begin() + std::ptrdiff_t(dataLen),
                       cipher.begin() + std::ptrdiff_t(dataLen + 16));
    const Bytes digest(cipher.end() - 16, cipher.end());
    const Bytes t = Run(EVP_aes_128_ecb(), false, key, tBlock);
    if (t.size() != 16 || t[15] > 15) return std::nullopt;
    Bytes padded = Run(EVP_aes_128_cbc(), false, key, data);
    if (Md5(padded) != digest) return std::nullopt;
    const std::size_t r = t[15];
    if (r) padded.resize(dataLen - 16 + r);
    return padded;
}

const std::vector<std::uint32_t>& ServerEncipheredCommands() {
    // Written out apart from the client's table on purpose.
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t = {1003, 1004, 1005, 1010, 1023, 1031, 1032, 1041, 1042,
                                        1101, 1102, 2003, 2004, 2005, 2008, 2023, 2024, 2025,
                                        2051, 2052, 2101, 2102, 2201, 2202, 2211, 2212, 2213,
                                        2221, 2231, 2232, 2241, 2242, 2243, 2251, 2512, 2513};
        for (std::uint32_t id = 2521; id <= 2526; ++id) t.push_back(id);
        for (std::uint32_t id = 2531; id <= 2537; ++id) t.push_back(id);
        t.insert(t.end(), {2541, 2542});
        for (std::uint32_t id = 2551; id <= 2555; ++id) t.push_back(id);
        t.insert(t.end(), {2571, 2572, 2573});
        for (std::uint32_t id = 2611; id <= 2615; ++id) t.push_back(id);
        for (std::uint32_t id = 2621; id <= 2624; ++id) t.push_back(id);
        for (std::uint32_t id = 2631; id <= 2634; ++id) t.push_back(id);
        for (std::uint32_t id = 2641; id <= 2646; ++id) t.push_back(id);
        for (std::uint32_t id = 2900; id <= 2903; ++id) t.push_back(id);
        t.insert(t.end(), {3101, 3102, 3104, 3107, 4002, 4003, 4004, 4005, 4023, 4024, 4025,
                           4028, 4521, 4522, 4523, 4524});
        for (std::uint32_t id = 4700; id <= 4720; ++id) t.push_back(id);
        t.insert(t.end(), {4725, 4728, 4729, 4730, 5220, 5221, 5222});
        for (std::uint32_t id = 5250; id <= 5255; ++id) t.push_back(id);
        t.insert(t.end(), {6003, 6004, 6006, 6664, 7003, 7034, 7204, 7301});
        for (std::uint32_t id = 7305; id <= 7311; ++id) t.push_back(id);
        t.insert(t.end(), {7349, 7401, 7402, 7403, 7404, 7405, 7901, 7902, 7903, 7912});
        for (std::uint32_t id = 9010; id <= 9014; ++id) t.push_back(id);
        t.insert(t.end(), {9031, 9033, 9040, 9041, 9042, 9044, 9045, 9060, 9061, 9070, 12021,
                           12022, 12101, 12102, 12201, 12202, 12211, 12212, 12213, 12221, 12231,
                           12232, 12241, 12242, 12243, 12251});
        for (std::uint32_t id = 14023; id <= 14027; ++id) t.push_back(id);
        return t;
    }();
    return table;
}

Bytes ServerHeader(std::uint16_t clientVersion, bool push, std::uint32_t session,
                   std::uint16_t command, std::uint32_t bodyLength) {
    Bytes h(32, 0);
    h[0] = 0x56;
    h[1] = 0x4C;
    h[2] = 29;
    h[3] = 10;
    h[4] = std::uint8_t(clientVersion >> 8);
    h[5] = std::uint8_t(clientVersion);
    h[11] = push ? 1 : 0;
    for (int i = 0; i < 4; ++i) h[std::size_t(12 + i)] = std::uint8_t(session >> (24 - 8 * i));
    h[16] = std::uint8_t(command >> 8);
    h[17] = std::uint8_t(command);
    for (int i = 0; i < 4; ++i) h[std::size_t(18 + i)] = std::uint8_t(bodyLength >> (24 - 8 * i));
    return h;
}

}  // namespace brokertest
