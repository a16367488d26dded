#include <gtest/gtest.h>

#include <Tabrelay/CShareAgent.h>
#include <vltesting_ipc/IpcPeer.h>

#include <cstring>

namespace {

const std::u16string kStore = u"VLQVSHARE{49DE155C-6303-47E4-BA8F-8038A736A30C}_4242_Common";

class ShareAgentTest : public ::testing::Test {
protected:
    vltest::RuntimeDirScope runtime;
};

TEST_F(ShareAgentTest, ValuesOfEveryTypeReadBackAndASecondSetReplaces) {
    CShareAgent store;
    ASSERT_EQ(0, store.Open(kStore, u"QVPROCESS_1_Common"));
    ShareValue text;
    text.type = ShareValue::kText;
    text.text = u"h\u00e9llo";
    ShareValue u64;
    u64.type = ShareValue::kU64;
    u64.u64 = 0x0102030405060708ull;
    ShareValue u32;
    u32.type = ShareValue::kU32;
    u32.u32 = 77;
    EXPECT_TRUE(store.SetValue("text", text));
    EXPECT_TRUE(store.SetValue("u64", u64));
    EXPECT_TRUE(store.SetValue("u32", u32));
    EXPECT_TRUE(store.SetValue("empty", ShareValue{}));
    EXPECT_TRUE(store.SetValue("bytes", ShareValue::Bytes(std::string(1000, 'a'))));
    EXPECT_TRUE(store.SetValue("bytes", ShareValue::Bytes("second")));
    const std::uint32_t largest = store.LargestFreeBlock();
    ShareValue got;
    ASSERT_TRUE(store.GetValue("bytes", &got));
    EXPECT_EQ(got.bytes, "second");
    ASSERT_TRUE(store.GetValue("text", &got));
    EXPECT_EQ(got.text, text.text);
    ASSERT_TRUE(store.GetValue("u64", &got));
    EXPECT_EQ(got.u64, u64.u64);
    ASSERT_TRUE(store.GetValue("u32", &got));
    EXPECT_EQ(got.u32, 77u);
    ASSERT_TRUE(store.GetValue("empty", &got));
    EXPECT_EQ(got.type, ShareValue::kEmpty);
    EXPECT_FALSE(store.GetValue("absent", &got));
    // The first value's block went back to the heap: a value of the same
    // size takes that hole, not a piece of the big free block; and the
    // 24-byte block of "second", cut from the front of the big free block,
    // merges back into it.
    EXPECT_TRUE(store.SetValue("bytes", ShareValue::Bytes(std::string(1000, 'b'))));
    EXPECT_EQ(store.LargestFreeBlock(), largest + 24);
    ASSERT_TRUE(store.GetValue("bytes", &got));
    EXPECT_EQ(got.bytes, std::string(1000, 'b'));
}

TEST_F(ShareAgentTest, EncodedValuesAndTheirLengthChecks) {
    struct Case {
        std::string wire;
        std::uint64_t used;
    };
    const Case cases[] = {
        {std::string("\x00", 1), 1},
        {std::string("\x01\x02\x00\x00\x00" "ab\x00", 8), 8},
        {std::string("\x01\x03\x00\x00\x00" "ab\x00", 8), 0},  // claims one byte too many
        {std::string("\x01\xFF\xFF\xFF\xFF", 5), 0},
        {std::string("\x02\x01\x00\x00\x00", 5), 5},
        {std::string("\x02\x01\x00\x00", 4), 0},
        {std::string("\x03\x01\x00\x00\x00\x00\x00\x00\x00", 9), 9},
        {std::string("\x04\x01\x00\x00\x00" "A\x00\x00\x00", 9), 9},
        {std::string("\x04\xFF\xFF\xFF\x7F" "A\x00\x00\x00", 9), 0},
        {std::string("\x05", 1), 0},
    };
    for (const Case& c : cases) {
        ShareValue value;
        EXPECT_EQ(value.Decode(reinterpret_cast<const std::uint8_t*>(c.wire.data()), c.wire.size()),
                  c.used)
            << testing::PrintToString(c.wire);
        if (c.used) {
            EXPECT_EQ(value.Encode(), c.wire);
        }
    }
}

TEST_F(ShareAgentTest, GrowthPastTheFirstMappingIsFollowedByOtherOpeners) {
    CShareAgent first, second;
    ASSERT_EQ(0, first.Open(kStore, u"QVPROCESS_1_Common"));
    ASSERT_EQ(0, second.Open(kStore, u"QVPROCESS_2_Common"));
    const std::string big(CShareAgent::kInitialSize + 100, 'x');
    ASSERT_TRUE(first.SetValue("big", ShareValue::Bytes(big)));
    EXPECT_EQ(first.Generation(), 1u);
    const std::uint32_t block = (static_cast<std::uint32_t>(big.size()) + 6 + 15) & ~7u;
    EXPECT_EQ(first.MappedSize(), 2 * (CShareAgent::kInitialSize + block));
    ShareValue got;
    ASSERT_TRUE(second.GetValue("big", &got));
    EXPECT_EQ(got.bytes.size(), big.size());
    EXPECT_EQ(second.Generation(), 1u);
    // Values written before the growth are still there for both.
    ASSERT_TRUE(second.SetValue("after", ShareValue::Bytes("yes")));
    ASSERT_TRUE(first.GetValue("after", &got));
    EXPECT_EQ(got.bytes, "yes");
}

TEST_F(ShareAgentTest, ProcessNamesAcrossProcessesDuplicatesAndReuseAfterAKill) {
    vltest::IpcPeer writer;
    ASSERT_TRUE(writer.Start({"store", "S1", "QVPROCESS_9_Common", "k", "from-peer", "21"}));
    CShareAgent store;
    ASSERT_EQ(0, store.Open(u"S1", u"QVPROCESS_1_Common"));
    ShareValue got;
    ASSERT_TRUE(store.GetValue("k", &got));
    EXPECT_EQ(got.bytes, "from-peer");
    ASSERT_TRUE(store.GetValue("big", &got));  // written into the grown mapping
    EXPECT_EQ(got.bytes.size(), 21u << 20);
    EXPECT_EQ(store.Generation(), 1u);

    CShareAgent duplicate;
    EXPECT_EQ(1, duplicate.Open(u"S1", u"QVPROCESS_9_Common"));
    writer.Kill();
    // The dead process's name is free again.
    EXPECT_EQ(0, duplicate.Open(u"S1", u"QVPROCESS_9_Common"));
    duplicate.Close();
    store.Close();
    EXPECT_EQ(runtime.Files(), std::vector<std::string>{});
}

TEST_F(ShareAgentTest, StoresOfDifferentNamesNeverMeetAndTheLastCloserCleansUp) {
    CShareAgent a, b;
    ASSERT_EQ(0, a.Open(u"groupA", u"P"));
    ASSERT_EQ(0, b.Open(u"groupB", u"P"));
    a.SetValue("k", ShareValue::Bytes("a"));
    ShareValue got;
    EXPECT_FALSE(b.GetValue("k", &got));
    vltest::IpcPeer reader;
    ASSERT_TRUE(reader.Start({"storeget", "groupA", "Q", "k"}));
    EXPECT_EQ(reader.WaitExit(10000), 0);
    a.Close();
    b.Close();
    EXPECT_EQ(runtime.Files(), std::vector<std::string>{});
}

}  // namespace
