#include <gtest/gtest.h>

#include <Switchyard/DescriptorStream.h>

#include <cstring>
#include <numeric>

namespace switchyard {
namespace {

std::vector<std::uint8_t> Message(std::uint32_t msgId, std::uint32_t serial,
                                  std::vector<std::uint8_t> payload) {
    Descriptor d;
    d.receiver = {3, 4312, 80};
    d.sender = {7, 99, 80};
    d.kind = kRequest;
    d.msgId = msgId;
    d.serial = serial;
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(BuildMessage(d, payload.data(), static_cast<std::uint32_t>(payload.size()),
                             kDefaultMaxMessage, &out));
    return out;
}

TEST(DescriptorWire, FieldsSitAtTheirOffsetsLittleEndian) {
    Descriptor d;
    d.receiver = {0x01020304, 0x05060708, 0x090A0B0C};
    d.sender = {0x11, 0x22, 0x33};
    d.format = 1;
    d.kind = kResponse;
    d.msgId = 0xA1B2C3D4;
    d.total = 44;
    d.serial = 0x01000002;
    d.status = 0x80040006;
    std::uint8_t wire[44];
    WriteDescriptor(d, wire);
    const std::uint8_t expected[44] = {
        0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B, 0x0A, 0x09,
        0x11, 0,    0,    0,    0x22, 0,    0,    0,    0x33, 0,    0,    0,
        1,    0,    1,    0,    0xD4, 0xC3, 0xB2, 0xA1, 44,   0,    0,    0,
        2,    0,    0,    1,    0x06, 0,    0x04, 0x80};
    EXPECT_EQ(0, std::memcmp(expected, wire, 44));
    const Descriptor back = ReadDescriptor(wire);
    EXPECT_EQ(back.receiver, d.receiver);
    EXPECT_EQ(back.status, d.status);
    EXPECT_EQ(back.kind, kResponse);
}

TEST(DescriptorWire, EmptyPayloadIsExactly44BytesAndLimitIsInclusive) {
    EXPECT_EQ(Message(5, 1, {}).size(), 44u);
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> payload(1024 - 44);
    EXPECT_TRUE(BuildMessage({}, payload.data(), 1024 - 44, 1024, &out));
    EXPECT_EQ(out.size(), 1024u);
    EXPECT_FALSE(BuildMessage({}, payload.data(), 1024 - 43, 1024, &out));
}

// Two messages arrive cut at every possible place, or one byte at a time.
TEST(DescriptorStreamTest, SplitOrJoinedStillGivesBothInOrder) {
    std::vector<std::uint8_t> payload(100);
    std::iota(payload.begin(), payload.end(), 0);
    const auto a = Message(7, 1, payload);
    const auto b = Message(8, 2, {});
    std::vector<std::uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    for (std::size_t cut = 0; cut <= both.size(); ++cut) {
        DescriptorStream stream(kDefaultMaxMessage);
        std::vector<std::vector<std::uint8_t>> out;
        ASSERT_TRUE(stream.Feed(both.data(), cut, &out));
        ASSERT_TRUE(stream.Feed(both.data() + cut, both.size() - cut, &out));
        ASSERT_EQ(out.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(out[0], a);
        EXPECT_EQ(out[1], b);
    }
    DescriptorStream stream(kDefaultMaxMessage);
    std::vector<std::vector<std::uint8_t>> out;
    for (std::uint8_t byte : both) ASSERT_TRUE(stream.Feed(&byte, 1, &out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], b);
}

TEST(DescriptorStreamTest, BadTotalBreaksTheStreamForGood) {
    struct Case {
        std::uint32_t total;
        bool breaks;
    };
    for (const Case c : {Case{43, true}, Case{1025, true}, Case{44, false}, Case{1024, false},
                         Case{0, true}, Case{0xFFFFFFFF, true}}) {
        std::vector<std::uint8_t> bad = Message(1, 1, {});
        std::memcpy(bad.data() + 32, &c.total, 4);
        bad.resize(std::max<std::size_t>(44, std::min<std::uint32_t>(c.total, 1024)));
        const auto good = Message(2, 2, {});
        DescriptorStream stream(1024);
        std::vector<std::vector<std::uint8_t>> out;
        const bool first = stream.Feed(bad.data(), bad.size(), &out);
        const bool second = stream.Feed(good.data(), good.size(), &out);
        EXPECT_EQ(!first, c.breaks) << c.total;
        EXPECT_EQ(stream.Broken(), c.breaks) << c.total;
        EXPECT_EQ(second, !c.breaks);
        EXPECT_EQ(out.size(), c.breaks ? 0u : 2u) << c.total;
    }
}

}  // namespace
}  // namespace switchyard
