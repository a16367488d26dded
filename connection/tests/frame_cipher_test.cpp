#include <Linkhouse/PacketFrame.h>
#include <Linkhouse/SessionCipher.h>

#include <vltesting_broker/BrokerCipher.h>

#include <gtest/gtest.h>

#include <numeric>

namespace {

using brokertest::Bytes;
using qv_cs::Packet;
using qv_cs::StreamFramer;

constexpr std::uint16_t kClientVersion = 1203;

Bytes Frame(std::uint32_t session, std::uint16_t command, const Bytes& body, bool push = false) {
    Bytes out = brokertest::ServerHeader(kClientVersion, push, session, command,
                                         std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(PacketHeader, WireBytesMatchTheServersLayout) {
    qv_cs::PROTOCOL_HEADER h;
    h.clientVersion = kClientVersion;
    h.versionType = 2;
    h.userId = 0xA1B2C3D4;
    h.flags = 1;
    h.session = 0x00ABCDEF;
    h.command = 6004;
    h.bodyLength = 0x01020304;
    h.route = {7, 1, 0, 0, 0, 0, 0, 0, 0, 9};
    std::uint8_t wire[32];
    qv_cs::PackHeader(h, wire);
    const std::uint8_t expected[32] = {0x56, 0x4C, 29,   10,   0x04, 0xB3, 2,    0xA1,
                                       0xB2, 0xC3, 0xD4, 1,    0x00, 0xAB, 0xCD, 0xEF,
                                       0x17, 0x74, 0x01, 0x02, 0x03, 0x04, 7,    1,
                                       0,    0,    0,    0,    0,    0,    0,    9};
    EXPECT_EQ(Bytes(wire, wire + 32), Bytes(expected, expected + 32));
    const auto back = qv_cs::UnpackHeader(wire);
    EXPECT_EQ(back.userId, h.userId);
    EXPECT_EQ(back.session, h.session);
    EXPECT_EQ(back.command, h.command);
    EXPECT_EQ(back.bodyLength, h.bodyLength);
    EXPECT_EQ(back.route, h.route);
    EXPECT_TRUE(back.IsPush());
}

TEST(PacketHeader, SessionsAre24BitAndSkipZero) {
    struct Case {
        std::uint32_t before, next;
    } cases[] = {{0, 1}, {1, 2}, {0xFFFFFE, 0xFFFFFF}, {0xFFFFFF, 1}, {0x1FFFFFF, 1}};
    for (auto c : cases) {
        std::uint32_t counter = c.before;
        EXPECT_EQ(qv_cs::NextSession(counter), c.next) << c.before;
    }
}

TEST(StreamFramer, ReassemblesPacketsWhateverTheReadSizes) {
    Bytes stream = Frame(1, 1001, {1, 2, 3});
    const Bytes empty = Frame(2, 1003, {});
    const Bytes push = Frame(0, 1041, Bytes(100, 0x5A), true);
    stream.insert(stream.end(), empty.begin(), empty.end());
    stream.insert(stream.end(), push.begin(), push.end());

    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        StreamFramer framer(kClientVersion);
        std::vector<Packet> got;
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            ASSERT_EQ(framer.Feed(stream.data() + at, std::min(chunk, stream.size() - at), got),
                      StreamFramer::Error::None);
        ASSERT_EQ(got.size(), 3u) << chunk;
        EXPECT_EQ(got[0].body, Bytes({1, 2, 3}));
        EXPECT_EQ(got[0].header.session, 1u);
        EXPECT_TRUE(got[1].body.empty());
        EXPECT_EQ(got[1].header.command, 1003);
        EXPECT_TRUE(got[2].header.IsPush());
        EXPECT_EQ(got[2].body.size(), 100u);
        EXPECT_EQ(framer.Buffered(), 0u);
    }
}

TEST(StreamFramer, BadHeadersStopTheStream) {
    auto with = [](std::size_t offset, std::uint8_t value) {
        Bytes b = Frame(1, 1001, {1});
        b[offset] = value;
        return b;
    };
    Bytes oversize = brokertest::ServerHeader(kClientVersion, false, 1, 1001, 0x100001);
    struct Case {
        const char* name;
        Bytes bytes;
        StreamFramer::Error error;
    } cases[] = {
        {"magic", with(0, 0x57), StreamFramer::Error::BadMagic},
        {"version", with(2, 28), StreamFramer::Error::BadVersion},
        {"client version", with(5, 0xB4), StreamFramer::Error::BadClientVersion},
        {"over the limit", oversize, StreamFramer::Error::BodyTooLong},
    };
    for (auto& c : cases) {
        StreamFramer framer(kClientVersion);
        std::vector<Packet> got;
        const Bytes good = Frame(9, 1003, {4});
        Bytes stream = good;
        stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
        stream.insert(stream.end(), good.begin(), good.end());
        EXPECT_EQ(framer.Feed(stream.data(), stream.size(), got), c.error) << c.name;
        EXPECT_EQ(got.size(), 1u) << c.name;  // the packet before, nothing after
        EXPECT_EQ(framer.Feed(good.data(), good.size(), got), c.error) << c.name;
        EXPECT_EQ(got.size(), 1u) << c.name;
    }

    // Exactly at the limit is a packet.
    StreamFramer framer(kClientVersion);
    std::vector<Packet> got;
    const Bytes atLimit = Frame(3, 2008, Bytes(qv_cs::kMaxBodyLength, 1));
    EXPECT_EQ(framer.Feed(atLimit.data(), atLimit.size(), got), StreamFramer::Error::None);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body.size(), qv_cs::kMaxBodyLength);
}

qv_cs::SessionKey KeyOf(std::uint8_t seed) {
    qv_cs::SessionKey k;
    std::iota(k.begin(), k.end(), seed);
    return k;
}

TEST(SessionCipher, ClientAndServerAgreeOnTheEncipheredCommands) {
    const auto& client = qv_cs::EncryptedCommands();
    EXPECT_EQ(client.size(), 193u);
    EXPECT_TRUE(std::is_sorted(client.begin(), client.end()));
    EXPECT_EQ(client, brokertest::ServerEncipheredCommands());
    for (std::uint32_t login : {1001u, 2001u, 4001u, 6001u, 1103u})
        EXPECT_FALSE(qv_cs::IsEncryptedCommand(login)) << login;
    for (std::uint32_t keepAlive : {1003u, 2003u, 4003u, 6003u, 14027u})
        EXPECT_TRUE(qv_cs::IsEncryptedCommand(keepAlive)) << keepAlive;
}

TEST(SessionCipher, RequestsReadByTheServerWithTheCounterInFront) {
    const auto key = KeyOf(1);
    for (std::size_t n : {0u, 1u, 11u, 12u, 13u, 28u, 1000u}) {
        Bytes body(n);
        std::iota(body.begin(), body.end(), std::uint8_t(7));
        const Bytes wire = qv_cs::EncipherRequest(key, 0x01020304, body.data(), body.size());
        // 4 + n plaintext bytes: 16 per block, one trailer block, one digest.
        const std::size_t plain = 4 + n;
        EXPECT_EQ(wire.size(), (plain + 15) / 16 * 16 + 32) << n;
        brokertest::Key serverKey;
        std::copy(key.begin(), key.end(), serverKey.begin());
        const auto read = brokertest::Decipher(serverKey, wire);
        ASSERT_TRUE(read) << n;
        Bytes expected = {1, 2, 3, 4};
        expected.insert(expected.end(), body.begin(), body.end());
        EXPECT_EQ(*read, expected) << n;
    }
}

TEST(SessionCipher, AnswersReadWithTheCurrentOrPreviousKeyOnly) {
    const auto current = KeyOf(1), previous = KeyOf(50), other = KeyOf(99);
    const qv_cs::SessionKey zero{};
    const Bytes answer = {'o', 'k', 0, 1, 2};
    auto sealed = [&](const qv_cs::SessionKey& k) {
        brokertest::Key sk;
        std::copy(k.begin(), k.end(), sk.begin());
        return brokertest::Encipher(sk, answer);
    };
    std::vector<std::uint8_t> plain;
    const Bytes byCurrent = sealed(current), byPrevious = sealed(previous), byOther = sealed(other);
    EXPECT_TRUE(qv_cs::DecipherAnswer(current, previous, byCurrent.data(), byCurrent.size(), plain));
    EXPECT_EQ(plain, answer);
    EXPECT_TRUE(qv_cs::DecipherAnswer(current, previous, byPrevious.data(), byPrevious.size(), plain));
    EXPECT_EQ(plain, answer);
    EXPECT_FALSE(qv_cs::DecipherAnswer(current, previous, byOther.data(), byOther.size(), plain));
    EXPECT_TRUE(plain.empty());
    // A flipped byte fails the digest.
    Bytes tampered = byCurrent;
    tampered[3] ^= 1;
    EXPECT_FALSE(qv_cs::DecipherAnswer(current, zero, tampered.data(), tampered.size(), plain));
    // Wrong lengths never decipher.
    EXPECT_FALSE(qv_cs::DecipherAnswer(current, zero, byCurrent.data(), 32, plain));
    EXPECT_FALSE(qv_cs::DecipherAnswer(current, zero, byCurrent.data(), byCurrent.size() - 1, plain));
}

TEST(SessionCipher, NothingIsSentWithoutASessionKeyOrOverTheSizeLimit) {
    const Bytes body(10, 1);
    EXPECT_TRUE(qv_cs::EncipherRequest(qv_cs::SessionKey{}, 1, body.data(), body.size()).empty());
    const Bytes limit(qv_cs::kMaxEncipheredBody, 2);
    const Bytes wire = qv_cs::EncipherRequest(KeyOf(3), 1, limit.data(), limit.size());
    EXPECT_EQ(wire.size(), 102144u);
    const Bytes over(qv_cs::kMaxEncipheredBody + 1, 2);
    EXPECT_TRUE(qv_cs::EncipherRequest(KeyOf(3), 1, over.data(), over.size()).empty());
}

}  // namespace
