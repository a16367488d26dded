// Byte layouts of the login replies, renewal and keep-alive replies.
#include <Linkhouse/LoginWire.h>
#include <vltesting_broker/BrokerCipher.h>

#include <gtest/gtest.h>

#include "QtaAuthComm.pb.h"

namespace {

using linkhouse::BeWriter;
using linkhouse::Bytes;

const Bytes kClientKey{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

const char* C(const Bytes& b) { return reinterpret_cast<const char*>(b.data()); }

Bytes Success(const Bytes& plain) {
    brokertest::Key k;
    std::copy(kClientKey.begin(), kClientKey.end(), k.begin());
    Bytes out{0};
    const Bytes c = brokertest::Encipher(k, plain);
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes ShortSuccessPlain(std::size_t extra) {
    BeWriter w;
    w.U64(10086);
    const Bytes key(16, 0xAB);
    w.Raw(key.data(), 16);
    w.U16(300);
    w.U16(30);
    w.U32(77);
    Bytes out = w.Out();
    out.resize(out.size() + extra, 0);
    return out;
}

TEST(LoginWire, TradeAndDataSuccessMustBeConsumedExactly) {
    const Bytes exact = Success(ShortSuccessPlain(0));
    auto rec = linkhouse::UnPackCMD4001(C(exact), std::uint32_t(exact.size()), kClientKey);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->result_code(), 0);
    EXPECT_EQ(rec->user_id(), 10086u);
    EXPECT_EQ(rec->session_key(), std::string(16, '\xAB'));
    EXPECT_EQ(rec->session_key_updatatime(), 300u);
    EXPECT_EQ(rec->keep_alive_time(), 30u);
    EXPECT_EQ(rec->sec_data(), 77u);

    const Bytes longer = Success(ShortSuccessPlain(1));
    auto bad = linkhouse::UnPackCMD2001(C(longer), std::uint32_t(longer.size()), kClientKey);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->result_code(), -3);
    EXPECT_FALSE(bad->has_session_key());

    const Bytes wrongKey{0, 9, 9, 9};
    EXPECT_FALSE(linkhouse::UnPackCMD2001(C(wrongKey), 4, kClientKey));
    EXPECT_FALSE(linkhouse::UnPackCMD2001(nullptr, 0, kClientKey));
}

TEST(LoginWire, MainLoginSuccessAcceptsTrailingBytesAndTakesTheErrorTable) {
    BeWriter w;
    w.U64(10086);
    w.U32(7);
    w.U32(9);
    w.U64(55);
    const Bytes key(16, 1), web(16, 2);
    w.Raw(key.data(), 16);
    w.Raw(web.data(), 16);
    w.Buf8("https://h/", 10);
    w.U16(300);
    w.U16(30);
    w.U32(1);
    w.U64(1700000000);
    w.U8(2);
    w.U8(0);
    w.U32(3);   // zipped length
    w.U32(10);  // plain length
    w.Raw("zip", 3);
    w.U8(0xEE);  // trailing
    const Bytes reply = Success(w.Out());
    linkhouse::ErrCodeTable table;
    auto rec = linkhouse::UnPackCMD1001(C(reply), std::uint32_t(reply.size()), kClientKey, &table);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->auth_flag(), 7u);
    EXPECT_EQ(rec->session_id(), 55u);
    EXPECT_EQ(rec->session_key_web(), std::string(16, '\x02'));
    EXPECT_EQ(rec->web_url_head(), "https://h/");
    EXPECT_EQ(rec->svr_time(), 1700000000u);
    EXPECT_EQ(rec->updata_flag(), 2u);
    EXPECT_EQ(table.zipped, Bytes({'z', 'i', 'p'}));
    EXPECT_EQ(table.plainLength, 10u);

    // Cut inside the fixed fields: unreadable.
    Bytes cut = w.Out();
    cut.resize(40);
    const Bytes shortReply = Success(cut);
    EXPECT_FALSE(linkhouse::UnPackCMD1001(C(shortReply), std::uint32_t(shortReply.size()), kClientKey));
}

TEST(LoginWire, FailureRedirectAndDenialPayloads) {
    struct Case {
        const char* name;
        Bytes payload;
        bool hasDescription;
        bool hasAddress;
        std::uint32_t refuse;  // 0: not set
    };
    auto failure = [](std::size_t descLen) {
        BeWriter w;
        w.U8(0xFF);
        const std::string d(descLen, 'd');
        w.Buf16(d.data(), d.size());
        w.U8(0xFE);
        return w.Out();
    };
    auto redirect = [](std::size_t addrLen) {
        BeWriter w;
        w.U8(1);
        const std::string a(addrLen, 'a');
        w.Buf8(a.data(), a.size());
        w.U16(443);
        return w.Out();
    };
    const Case cases[] = {
        {"failure", failure(5), true, false, 0},
        {"description of 511", failure(511), true, false, 0},
        {"description of 512", failure(512), false, false, 0},
        {"redirect", redirect(127), false, true, 0},
        {"address of 128", redirect(128), false, false, 0},
        {"denial", {2, 0x01, 0x2C}, false, false, 300},
        {"denial empty", {2}, false, false, 1000},
        {"denial too long", {2, 0, 1, 2}, false, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = linkhouse::UnPackCMD2001(C(c.payload), std::uint32_t(c.payload.size()), kClientKey);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->result_code(), std::int8_t(c.payload[0]));
        EXPECT_EQ(rec->has_description(), c.hasDescription);
        if (c.hasDescription) {
            EXPECT_EQ(rec->client_sig_err_code(), std::uint32_t(-2));
        }
        EXPECT_EQ(rec->has_address(), c.hasAddress);
        EXPECT_EQ(rec->has_port(), c.hasAddress);
        EXPECT_EQ(rec->refuse_time(), c.refuse);
    }
}

TEST(LoginWire, RequestLayoutAndRefusedKeys) {
    linkhouse::LoginInputs in;
    in.userId = 0x0102030405060708ull;
    in.firstLogin = true;
    in.clientSig = {'S', 'G'};
    in.clientKey = kClientKey;
    in.mac = "AA-BB";
    in.osVersion = 10;
    in.errCodeVersion = 3;
    in.build = 4567;
    const Bytes body = linkhouse::PackLoginRequest(1001, in);
    ASSERT_GE(body.size(), 8u + 1 + 2 + 2 + 4 + 48);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 8), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(body[8], 1);
    EXPECT_EQ(Bytes(body.begin() + 9, body.begin() + 13), Bytes({0, 2, 'S', 'G'}));
    const std::uint32_t encLen = std::uint32_t(body[13]) << 24 | body[14] << 16 | body[15] << 8 | body[16];
    ASSERT_EQ(body.size(), 17u + encLen);
    brokertest::Key k;
    std::copy(kClientKey.begin(), kClientKey.end(), k.begin());
    const auto inner = brokertest::Decipher(k, Bytes(body.begin() + 17, body.end()));
    ASSERT_TRUE(inner);
    // uid, 1-byte length + MAC, OS version, error-table version, build.
    const Bytes expected{1, 2, 3, 4, 5, 6, 7, 8, 5, 'A', 'A', '-', 'B', 'B', 10,
                         0, 0, 0, 3, 0, 0, 0x11, 0xD7};
    EXPECT_EQ(*inner, expected);

    // Trade has neither the flag nor the table version.
    const Bytes trade = linkhouse::PackLoginRequest(2001, in);
    EXPECT_EQ(trade[8], 0);
    EXPECT_EQ(trade[9], 2);

    in.clientKey.resize(15);
    EXPECT_TRUE(linkhouse::PackLoginRequest(1001, in).empty()) << "a short client key sends nothing";
}

TEST(LoginWire, RenewalAndKeepAliveReplies) {
    std::uint8_t key[16], web[16];
    Bytes renewal(17, 7);
    renewal[0] = 0;
    EXPECT_TRUE(linkhouse::ReadRenewal(2004, C(renewal), 17, key, web));
    EXPECT_EQ(key[15], 7);
    EXPECT_FALSE(linkhouse::ReadRenewal(1004, C(renewal), 17, key, web)) << "1004 needs the web key";
    Bytes login(33, 1);
    login[0] = 0;
    EXPECT_TRUE(linkhouse::ReadRenewal(1004, C(login), 33, key, web));
    login.push_back(0);
    EXPECT_FALSE(linkhouse::ReadRenewal(1004, C(login), 34, key, web)) << "exactly 33 bytes";
    renewal[0] = 1;
    EXPECT_FALSE(linkhouse::ReadRenewal(2004, C(renewal), 17, key, web));

    std::uint64_t t = 0;
    bool exact = false;
    const Bytes nine{0, 0, 0, 0, 0, 0x65, 0x53, 0xF1, 0x00};
    EXPECT_TRUE(linkhouse::ReadKeepAliveTime(C(nine), 9, t, exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(t, 0x6553F100u);
    const Bytes five{0, 1, 2, 3, 4};
    EXPECT_FALSE(linkhouse::ReadKeepAliveTime(C(five), 5, t, exact));
    const Bytes failed{1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_FALSE(linkhouse::ReadKeepAliveTime(C(failed), 9, t, exact));
}

TEST(LoginWire, EntitlementRequestBytes) {
    QtaAuthComm::QtaAuthReqClt req;
    req.set_req_hk_quote_flag(1);
    req.set_req_us_quote_flag(0);
    req.set_req_cn_quote_flag(2);
    const std::string wire = req.SerializeAsString();
    EXPECT_EQ(Bytes(wire.begin(), wire.end()), Bytes({0x08, 0x01, 0x10, 0x00, 0x18, 0x02}));
}

}  // namespace
