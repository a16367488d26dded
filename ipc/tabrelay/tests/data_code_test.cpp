#include <gtest/gtest.h>

#include <Tabrelay/CDataCode.h>

#include <cstring>

namespace {

std::vector<std::uint8_t> Encoded(CDataCode& record) {
    std::uint32_t length = 0;
    const std::uint8_t* data = record.Encode(&length);
    return data ? std::vector<std::uint8_t>(data, data + length) : std::vector<std::uint8_t>{};
}

TEST(TaggedRecord, EncodesItemsInKeyOrderByteExact) {
    CTabIPCData record;
    EXPECT_EQ(1, record.SetBytes(8, "ab", 2));
    EXPECT_EQ(1, record.SetU32(1, 0x01020304));
    EXPECT_EQ(1, record.SetU64(3, 0x1122334455667788ull));
    const std::vector<std::uint8_t> expected = {
        1, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 4,    3,    2,    1,
        3, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
        8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'a',  'b'};
    EXPECT_EQ(Encoded(record), expected);
    CTabIPCData back;
    back.Decode(expected.data(), expected.size());
    EXPECT_EQ(back.GetU32(1), 0x01020304u);
    EXPECT_EQ(back.GetU64(3), 0x1122334455667788ull);
    EXPECT_EQ(back.GetBytesStr(8), "ab");
    CTabIPCData copy(back);
    EXPECT_EQ(Encoded(copy), expected);
}

TEST(TaggedRecord, SettersNeverOverwriteAndGettersCheckTheType) {
    CTabIPCData record;
    EXPECT_EQ(1, record.SetU64(6, 1));
    EXPECT_EQ(0, record.SetU64(6, 2));
    EXPECT_EQ(0, record.SetU32(6, 3));
    EXPECT_EQ(record.GetU64(6), 1u);
    EXPECT_EQ(record.GetU32(6), 0xFFFFFFFFu);  // a u64 item is no u32
    EXPECT_EQ(0, record.SetBytes(7, "x", 0));
    EXPECT_EQ(0, record.SetBytes(7, nullptr, 1));
    std::uint32_t length = 99;
    EXPECT_EQ(record.GetBytes(7, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(record.GetU64(42), ~0ull);
    CTabIPCData empty;
    EXPECT_TRUE(Encoded(empty).empty());
}

TEST(TaggedRecord, DecodingKeepsWholeItemsOnly) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t expectKey2;  // value of key 2 or all ones
        bool hasKey1;
    };
    const std::vector<std::uint8_t> item1 = {1, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 9, 0, 0, 0};
    auto join = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::uint8_t> item2 = {2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0};
    const std::vector<std::uint8_t> emptyHead = {5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> huge = {2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1};
    const Case cases[] = {
        {"eleven bytes", std::vector<std::uint8_t>(11, 1), 0xFFFFFFFF, false},
        {"one empty head", emptyHead, 0xFFFFFFFF, false},
        {"two items", join(item1, item2), 7, true},
        {"cut last item", join(item1, {2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 7}), 0xFFFFFFFF, true},
        {"length past the end", join(item1, huge), 0xFFFFFFFF, true},
        {"later duplicate wins", join(join(item2, item1), {2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0}), 8, true},
    };
    for (const Case& c : cases) {
        CTabIPCData record;
        record.SetU32(99, 1);  // decoding clears first
        record.Decode(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(record.GetU32(2), c.expectKey2) << c.name;
        EXPECT_EQ(record.GetU32(1) == 9, c.hasKey1) << c.name;
        EXPECT_EQ(record.GetU32(99), 0xFFFFFFFFu) << c.name;
    }
}

}  // namespace
