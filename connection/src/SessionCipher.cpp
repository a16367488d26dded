#include <Linkhouse/SessionCipher.h>

#include <Bedrock/OMCrypt.h>

#include <algorithm>
#include <cstdint>

namespace qv_cs {

const std::vector<std::uint32_t>& EncryptedCommands() {
    static const std::vector<std::uint32_t> table = {
        1003,  1004,  1005,  1010,  1023,  1031,  1032,  1041,  1042,  1101,  1102,  2003,  2004,
        2005,  2008,  2023,  2024,  2025,  2051,  2052,  2101,  2102,  2201,  2202,  2211,  2212,
        2213,  2221,  2231,  2232,  2241,  2242,  2243,  2251,  2512,  2513,  2521,  2522,  2523,
        2524,  2525,  2526,  2531,  2532,  2533,  2534,  2535,  2536,  2537,  2541,  2542,  2551,
        2552,  2553,  2554,  2555,  2571,  2572,  2573,  2611,  2612,  2613,  2614,  2615,  2621,
        2622,  2623,  2624,  2631,  2632,  2633,  2634,  2641,  2642,  2643,  2644,  2645,  2646,
        2900,  2901,  2902,  2903,  3101,  3102,  3104,  3107,  4002,  4003,  4004,  4005,  4023,
        4024,  4025,  4028,  4521,  4522,  4523,  4524,  4700,  4701,  4702,  4703,  4704,  4705,
        4706,  4707,  4708,  4709,  4710,  4711,  4712,  4713,  4714,  4715,  4716,  4717,  4718,
        4719,  4720,  4725,  4728,  4729,  4730,  5220,  5221,  5222,  5250,  5251,  5252,  5253,
        5254,  5255,  6003,  6004,  6006,  6664,  7003,  7034,  7204,  7301,  7305,  7306,  7307,
        7308,  7309,  7310,  7311,  7349,  7401,  7402,  7403,  7404,  7405,  7901,  7902,  7903,
        7912,  9010,  9011,  9012,  9013,  9014,  9031,  9033,  9040,  9041,  9042,  9044,  9045,
        9060,  9061,  9070,  12021, 12022, 12101, 12102, 12201, 12202, 12211, 12212, 12213, 12221,
        12231, 12232, 12241, 12242, 12243, 12251, 14023, 14024, 14025, 14026, 14027,
    };
    return table;
}

bool IsEncryptedCommand(std::uint32_t command) {
    const auto& t = EncryptedCommands();
    return std::binary_search(t.begin(), t.end(), command);
}

std::vector<std::uint8_t> EncipherRequest(const SessionKey& key, std::uint32_t counter,
                                          const std::uint8_t* body, std::size_t length) {
    if (IsZeroKey(key) || length > kMaxEncipheredBody || (length && !body)) return {};
    std::vector<std::uint8_t> plain(4 + length);
    plain[0] = std::uint8_t(counter >> 24);
    plain[1] = std::uint8_t(counter >> 16);
    plain[2] = std::uint8_t(counter >> 8);
    plain[3] = std::uint8_t(counter);
    std::copy(body, body + length, plain.begin() + 4);
    std::vector<std::uint8_t> out(std::size_t(OMCrypt_AES_CalcEncBufLen(int(plain.size()))));
    const int n = OMCrypt_AES_Encrypt(reinterpret_cast<const char*>(key.data()), 16,
                                      reinterpret_cast<const char*>(plain.data()), int(plain.size()),
                                      reinterpret_cast<char*>(out.data()), int(out.size()));
    if (n <= 0) return {};
    out.resize(std::size_t(n));
    return out;
}

bool DecipherAnswer(const SessionKey& key, const SessionKey& lastKey, const std::uint8_t* body,
                    std::size_t length, std::vector<std::uint8_t>& plain) {
    plain.clear();
    if (!body || length == 0 || length > std::size_t(INT32_MAX) - 1024) return false;
    for (const SessionKey* k : {&key, &lastKey}) {
        if (IsZeroKey(*k)) continue;
        plain.assign(length + 1024, 0);
        const int n = OMCrypt_AES_Decrypt(reinterpret_cast<const char*>(k->data()), 16,
                                          reinterpret_cast<const char*>(body), int(length),
                                          reinterpret_cast<char*>(plain.data()), int(plain.size()));
        if (n > 0) {
            plain.resize(std::size_t(n));
            return true;
        }
    }
    plain.clear();
    return false;
}

}  // namespace qv_cs
