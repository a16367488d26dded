#include <Conductor/CC_Digest.h>

#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const std::uint8_t* d, size_t n) {
    static const char* k = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(k[d[i] >> 4]);
        s.push_back(k[d[i] & 15]);
    }
    return s;
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> Filled(size_t n, std::uint8_t v) { return std::vector<std::uint8_t>(n, v); }

std::string Sign(const std::vector<std::uint8_t>& text, const std::vector<std::uint8_t>& key) {
    CC_HmacSha1 signer;
    std::uint8_t out[20] = {};
    EXPECT_TRUE(signer.Sign(text.data(), int(text.size()), key.data(), int(key.size()), out));
    return Hex(out, 20);
}

std::string Reference(const std::vector<std::uint8_t>& text, const std::vector<std::uint8_t>& key) {
    unsigned char out[20];
    unsigned len = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), text.data(), text.size(), out, &len);
    return Hex(out, len);
}

TEST(HmacSha1, Rfc2202Vectors) {
    std::vector<std::uint8_t> key4;
    for (int i = 1; i <= 25; ++i) key4.push_back(std::uint8_t(i));
    const struct {
        std::vector<std::uint8_t> key, text;
        const char* digest;
    } cases[] = {
        {Filled(20, 0x0b), Bytes("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {Bytes("Jefe"), Bytes("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Filled(20, 0xaa), Filled(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, Filled(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {Filled(20, 0x0c), Bytes("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {Filled(80, 0xaa), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {Filled(80, 0xaa),
         Bytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases) EXPECT_EQ(Sign(c.text, c.key), c.digest);
}

TEST(HmacSha1, KeyAndTextBoundsMatchReference) {
    std::vector<std::uint8_t> text4032(4032);
    for (size_t i = 0; i < text4032.size(); ++i) text4032[i] = std::uint8_t(i * 7);
    std::vector<std::uint8_t> text9000(9000, 0x5a);
    const struct {
        std::vector<std::uint8_t> key, text;
    } cases[] = {
        {Filled(64, 0x11), Bytes("block-sized key")},
        {Filled(65, 0x11), Bytes("key one past the block")},
        {Filled(10, 0x22), {}},
        {{}, Bytes("empty key")},
        {Filled(16, 0x33), text4032},
        {Filled(16, 0x33), text9000},  // beyond the fixed buffer: grows, never overruns
    };
    for (const auto& c : cases) EXPECT_EQ(Sign(c.text, c.key), Reference(c.text, c.key));
    // A 64-byte key is used as is, a 65-byte one is hashed first: they differ.
    EXPECT_NE(Sign(Bytes("x"), Filled(64, 0x11)), Sign(Bytes("x"), Filled(65, 0x11)));
}

TEST(HmacSha1, SignerIsReusableAndRefusesBadArguments) {
    CC_HmacSha1 signer;
    std::uint8_t a[20], b[20];
    const auto key = Bytes("Jefe");
    const auto text = Bytes("what do ya want for nothing?");
    ASSERT_TRUE(signer.Sign(text.data(), int(text.size()), key.data(), int(key.size()), a));
    ASSERT_TRUE(signer.Sign(text.data(), int(text.size()), key.data(), int(key.size()), b));
    EXPECT_EQ(Hex(a, 20), Hex(b, 20));
    std::uint8_t untouched[20] = {};
    EXPECT_FALSE(signer.Sign(text.data(), -1, key.data(), 4, untouched));
    EXPECT_FALSE(signer.Sign(nullptr, 3, key.data(), 4, untouched));
    EXPECT_EQ(Hex(untouched, 20), std::string(40, '0'));
}

TEST(Sha1, KnownDigestsAcrossUpdates) {
    CC_Sha1Context ctx;
    std::uint8_t out[20];
    ctx.Finish();
    ctx.CopyDigest(out);
    EXPECT_EQ(Hex(out, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // The message split over updates that straddle block boundaries.
    const std::string msg = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    ctx.Reset();
    for (size_t i = 0; i < msg.size(); i += 5)
        ctx.Update(reinterpret_cast<const std::uint8_t*>(msg.data()) + i,
                   unsigned(std::min<size_t>(5, msg.size() - i)));
    ctx.Finish();
    ctx.CopyDigest(out);
    EXPECT_EQ(Hex(out, 20), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(UrlEncode, Cases) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a b~c/d.e-f_g", "a%20b%7Ec%2Fd.e-f_g"},
        {"", ""},
        {std::string("\0+", 2), "%00%2B"},
        {"\xC3\xA9", "%C3%A9"},
        {"AZaz09", "AZaz09"},
    };
    for (const auto& c : cases) EXPECT_EQ(CC_UrlEncode(c.in), c.out) << c.in;
}

}  // namespace
