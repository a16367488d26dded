#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_LinkURL.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_TradeAccList.h>
#include <Ledgerbank/IData_User.h>
#include <Tallyhouse/ITallyhouse.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "LedgerbankTestSupport.h"

namespace {

constexpr char kHead[] = "https://acc.example.test/user/extlogin?";

class LinkUrlTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        ITallyhouse::InitAll();
        ICommConfig::SetCommBlob("App", "Version", "10 4 7 0 0");
        IData_LinkURL::SetUrlHead(kHead);
    }
    void TearDown() override {
        ITallyhouse::UnInitAll();
        ICommConfig::ResetForTesting();
        StoresTest::TearDown();
    }
    static void LogIn() {
        IData_User::Login_SetUserID(123456);
        IData_LinkURL::SetSessionID(0x0102030405060708ULL);
        IData_LinkURL::SetExSessionKey("0123456789abcdef");
        IData_ServerInfo::SetServerTime(1700000000);
    }
    static std::string Link(int id, std::uint64_t account = 0, int position = 2) {
        char out[512];
        IData_LinkURL::GetLinkUrl(id, out, account, position);
        return out;
    }
    static std::string Page(const char* base) {
        char out[512];
        IData_LinkURL::GetLinkUrl(base, out, 0, 1);
        return out;
    }
    // The value of "&key=" in an address, percent-decoded; empty when absent.
    static std::string KeyOf(const std::string& url) {
        const auto at = url.find("&key=");
        if (at == std::string::npos) return {};
        const auto end = url.find('&', at + 1);
        const std::string raw = url.substr(at + 5, end - at - 5);
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '%') {
                out.push_back(static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(raw[i]);
            }
        }
        return out;
    }
};

TEST_F(LinkUrlTest, WithoutALoginOnlyTheLinkAndClientFieldsAreAdded) {
    EXPECT_EQ(Link(5), std::string(kHead) + "url=5&clienttype=10&clientver=10.4&clientpos=2");
    IData_LinkURL::SetSessionID(9);  // a session without a user adds nothing either
    EXPECT_EQ(Link(5), std::string(kHead) + "url=5&clienttype=10&clientver=10.4&clientpos=2");
}

TEST_F(LinkUrlTest, PagesGetOneQuestionMark) {
    EXPECT_EQ(Page("https://acc.example.test/p?"),
              "https://acc.example.test/p?&clienttype=10&clientver=10.4&clientpos=1");
    EXPECT_EQ(Page("https://acc.example.test/p"),
              "https://acc.example.test/p?&clienttype=10&clientver=10.4&clientpos=1");
    EXPECT_EQ(Page(""), "&clienttype=10&clientver=10.4&clientpos=1");
}

TEST_F(LinkUrlTest, LoggedInLinksCarryUserAccountAndKey) {
    LogIn();
    Dts_TradeAccItem acc;
    acc.accountId = 77;
    acc.brokerId = 1007;
    acc.market = TradeMarket_US;
    acc.intraAccountId = 0x1'0000'0042ULL;  // only the low 32 bits travel
    IData_TradeAccList::SetAllAccList(123456, {acc});

    const std::string url = Link(5, 77);
    EXPECT_EQ(url.rfind(std::string(kHead) + "url=5&uid=123456&acckey=1007@2@66&key=", 0), 0u)
        << url;
    EXPECT_NE(url.find("&clienttype=10&clientver=10.4&clientpos=2"), std::string::npos);
    EXPECT_FALSE(KeyOf(url).empty());
    // Percent-encoded: the value holds no raw Base64 punctuation.
    const auto keyStart = url.find("&key=") + 5;
    const std::string raw = url.substr(keyStart, url.find('&', keyStart) - keyStart);
    EXPECT_EQ(raw.find_first_of("+/="), std::string::npos) << raw;

    const std::string missing = Link(5, 78);  // account not in the list
    EXPECT_NE(missing.find("&uid=123456"), std::string::npos);
    EXPECT_NE(missing.find("&key="), std::string::npos);
    EXPECT_EQ(missing.find("&acckey="), std::string::npos);
}

TEST_F(LinkUrlTest, WebLoginKeyGoesOnlyToAllowedHttpsHosts) {
    LogIn();
    struct Case {
        const char* base;
        bool key;
    } cases[] = {
        {"https://acc.example.test/page", true},
        {"HTTPS://ACC.example.test:443/page?x=1", true},
        {"http://acc.example.test/page", false},
        {"https://evil.example.test/page", false},
        {"https://acc.example.test@evil.example.test/page", false},
        {"https://acc.example.test.evil.test/", false},
        {"acc.example.test/page", false},
    };
    for (const auto& c : cases) EXPECT_EQ(!KeyOf(Page(c.base)).empty(), c.key) << c.base;

    ICommConfig::SetCommBlob("Ledgerbank", "WebLoginKeyHosts",
                             "help.example.test, Other.Example.Test");
    EXPECT_TRUE(
        KeyOf(Page("https://acc.example.test/page")).empty());  // the list replaces the default
    EXPECT_FALSE(KeyOf(Page("https://other.example.test/")).empty());
    // A link-page address goes to the URL head's host.
    EXPECT_TRUE(KeyOf(Link(5)).empty());
    IData_LinkURL::SetUrlHead("http://acc.example.test/user/extlogin?");
    ICommConfig::RemoveCommBlob("Ledgerbank", "WebLoginKeyHosts");
    EXPECT_TRUE(KeyOf(Link(5)).empty());  // never over plain HTTP
}

TEST_F(LinkUrlTest, WebLoginKeyDecryptsToTheSessionUnderTheUsersDigest) {
    char key[256] = "x";
    EXPECT_FALSE(IData_LinkURL::GetBase64Key(key));
    EXPECT_STREQ(key, "");
    LogIn();
    ASSERT_TRUE(IData_LinkURL::GetBase64Key(key));
    char cipher[256];
    const int cipherLen =
        OM::Base64_Decode(key, static_cast<int>(std::strlen(key)), cipher, sizeof cipher);
    ASSERT_GT(cipherLen, 0);
    char digest[16];
    ASSERT_TRUE(OMCrypt_MD5Hash("123456", 6, digest));
    char plain[256];
    const int plainLen = OMCrypt_AES_Decrypt(digest, 16, cipher, cipherLen, plain, sizeof plain);
    ASSERT_GE(plainLen, 8 + 16 + 4 + 1 + 8 + 4);
    const unsigned char session[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // big-endian
    EXPECT_EQ(std::memcmp(plain, session, 8), 0);
    EXPECT_EQ(std::memcmp(plain + 8, "0123456789abcdef", 16), 0);
    const unsigned char type[4] = {0, 0, 0, 10};
    EXPECT_EQ(std::memcmp(plain + 24, type, 4), 0);
    const int macLen = static_cast<unsigned char>(plain[28]);
    const unsigned char time[8] = {0, 0, 0, 0, 0x65, 0x53, 0xF1, 0x00};  // 1700000000
    EXPECT_EQ(std::memcmp(plain + 29 + macLen, time, 8), 0);
    EXPECT_EQ(plainLen, 29 + macLen + 8 + 4);
}

TEST_F(LinkUrlTest, TimeKeyIsRefusedUntilItsKeyIsSetThenOneAesBlock) {
    char text[64] = "x";
    EXPECT_FALSE(IData_LinkURL::GetTimeEncryptKey(text));
    EXPECT_STREQ(text, "");
    ICommConfig::SetCommBlob("Ledgerbank", "TimeKeyAESKey", "short");
    EXPECT_FALSE(IData_LinkURL::GetTimeEncryptKey(text));

    ICommConfig::SetCommBlob("Ledgerbank", "TimeKeyAESKey", "0123456789ABCDEF");
    IData_ServerInfo::SetServerTime(1700000000);
    ASSERT_TRUE(IData_LinkURL::GetTimeEncryptKey(text));
    EXPECT_EQ(std::strlen(text), 32u);
    // The same block through an independent AES.
    unsigned char block[16] = {'1', '7', '0', '0', '0', '0', '0', '0', '0', '0'};
    unsigned char expected[32];
    int outLen = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>("0123456789ABCDEF"), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, expected, &outLen, block, 16);
    EVP_CIPHER_CTX_free(ctx);
    ASSERT_EQ(outLen, 16);
    EXPECT_EQ(text, Util::BytesToHex(expected, 16));
}

TEST_F(LinkUrlTest, LongAddressesAreCutAt511Bytes) {
    const std::string base = "https://acc.example.test/" + std::string(600, 'p');
    char out[512];
    out[511] = 'x';
    IData_LinkURL::GetLinkUrl(base.c_str(), out, 0, 1);
    EXPECT_EQ(std::strlen(out), 511u);
}

}  // namespace
