#include <Bedrock/OMBinSrz.h>
#include <Conductor/CC_RecordHelpers.h>
#include <Conductor/CC_TradeAccList.h>
#include <Ledgerbank/IData_PersonalInfo.h>
#include <testing/WarnProbe.h>

#include "vlqv_msg.pb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using vltest::WarnProbe;

TEST(LengthPrefixed, PackAndUnpack) {
    WarnProbe probe;
    vlqv_msg::msg_body msg;
    msg.set_describe("12345678");  // tag + length + 8 bytes: 10 bytes
    std::string packed;
    ASSERT_TRUE(CC_PackMsgWithLen(&msg, packed));
    ASSERT_EQ(packed.size(), 14u);
    EXPECT_EQ(packed.substr(0, 4), std::string("\0\0\0\x0A", 4));
    vlqv_msg::msg_body back;
    ASSERT_TRUE(CC_UnpackMsgWithLen(packed.data(), 14, &back));
    EXPECT_EQ(back.describe(), "12345678");

    // A length that is not prefix + 4 fails silently and leaves the message.
    std::string longer = packed + '\0';
    back.set_p1(9);
    EXPECT_FALSE(CC_UnpackMsgWithLen(longer.data(), 15, &back));
    EXPECT_EQ(back.p1(), 9u);
    EXPECT_TRUE(probe.Expect(0));

    // An empty message packs to four zero bytes, which unpacking refuses.
    ASSERT_TRUE(CC_PackMsgWithLen(&vlqv_msg::msg_body::default_instance(), packed));
    EXPECT_EQ(packed, std::string(4, '\0'));
    EXPECT_FALSE(CC_UnpackMsgWithLen(packed.data(), 4, &back));
    EXPECT_TRUE(probe.Expect(1));
    EXPECT_FALSE(CC_PackMsgWithLen(nullptr, packed));
    EXPECT_FALSE(CC_UnpackMsgWithLen(nullptr, 10, &back));
    EXPECT_TRUE(probe.Expect(2));

    // Malformed protobuf behind a matching prefix.
    const std::string garbage("\0\0\0\x02\xff\xff", 6);
    EXPECT_FALSE(CC_UnpackMsgWithLen(garbage.data(), 6, &back));
}

TEST(GroupByFour, Cases) {
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"ABCDEFGHIJ", u"ABCD EFGH IJ"},
        {u"ABCD", u"ABCD"},
        {u"ABCDE", u"ABCD E"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        WCHAR dst[kGroupByFourCapacity + 1] = {};
        CC_GroupByFour(c.in.c_str(), dst);
        EXPECT_EQ(std::u16string(dst), c.out);
    }
    WCHAR untouched[kGroupByFourCapacity + 1] = {};
    CC_GroupByFour(nullptr, untouched);
    EXPECT_EQ(untouched[0], 0);
}

TEST(GroupByFour, FullOutputStopsWithOneCheck) {
    std::u16string src52;
    for (int i = 0; i < 52; ++i) src52.push_back(char16_t(u'a' + i % 26));
    WCHAR guard[kGroupByFourCapacity + 8];
    WarnProbe probe;
    for (const std::u16string& src : {src52, src52 + u"X", src52 + u"XYZW12345"}) {
        std::fill(std::begin(guard), std::end(guard), u'#');
        std::fill(guard, guard + kGroupByFourCapacity, 0);
        CC_GroupByFour(src.c_str(), guard);
        const std::u16string written(guard, guard + kGroupByFourCapacity);
        EXPECT_EQ(written.size(), 64u);
        EXPECT_EQ(written.substr(0, 9), u"abcd efgh");
        EXPECT_EQ(written.back(), u'z');  // 52nd source character in the 64th place
        EXPECT_EQ(guard[kGroupByFourCapacity], u'#');
    }
    EXPECT_TRUE(probe.Expect(2));
}

std::string Text1(const std::string& s) { return std::string(1, char(s.size())) + s; }

TEST(PersonalInfoReaders, PersonalInfo) {
    std::string body = Text1("nick") + Text1("name") + Text1("acc") + "\x05\x06" +
                       std::string("\x00\x00\x01\x02", 4) +
                       std::string("\x00\x00\x00\x00\x00\x00\x00\x09", 8) +
                       std::string("\x00\x03", 2) + "\xE4\xB8\xAD";
    Dts_PersonalInfo info;
    OMBinDeSrz reader(body.data(), unsigned(body.size()), true);
    ASSERT_TRUE(CC_DeSrzPersonalInfo(reader, info));
    EXPECT_STREQ(info.nickName, "nick");
    EXPECT_EQ(std::u16string(info.nameW), u"name");
    EXPECT_EQ(std::u16string(info.tradeAccW), u"acc");
    EXPECT_EQ(info.value1, 5);
    EXPECT_EQ(info.value2, 6);
    EXPECT_EQ(info.value3, 0x102u);
    EXPECT_EQ(info.value4, 9u);
    EXPECT_EQ(std::u16string(info.profile), u"\u4E2D");

    // A first text of length 128 fails at once: all zero.
    const std::string bad = std::string(1, char(128)) + std::string(128, 'x') + body;
    OMBinDeSrz badReader(bad.data(), unsigned(bad.size()), true);
    std::memset(&info, 0x7f, sizeof info);
    EXPECT_FALSE(CC_DeSrzPersonalInfo(badReader, info));
    Dts_PersonalInfo zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
}

TEST(PersonalInfoReaders, LastLoginEndsEarly) {
    const std::string value("\x00\x00\x00\x00\x00\x00\x01\x00", 8);
    const std::string full = value + Text1("10.0.0.1") + Text1("city");
    Dts_LastLoginInfo info;
    OMBinDeSrz reader(full.data(), unsigned(full.size()), true);
    ASSERT_TRUE(CC_DeSrzLastLoginInfo(reader, info));
    EXPECT_EQ(std::u16string(info.textW), u"city");

    const std::string shortBody = value + Text1("10.0.0.1");
    OMBinDeSrz shortReader(shortBody.data(), unsigned(shortBody.size()), true);
    EXPECT_FALSE(CC_DeSrzLastLoginInfo(shortReader, info));
    EXPECT_EQ(info.value, 0x100u);
    EXPECT_STREQ(info.address, "10.0.0.1");
    EXPECT_EQ(std::u16string(info.addressW), u"10.0.0.1");
    EXPECT_STREQ(info.text, "");
    EXPECT_EQ(info.textW[0], 0);
}

class RecordingAccList : public CC_TradeAccList {
public:
    bool OnGetAccList_Result(int result, const char* data, int length, int listSeq,
                             int* requestId) override {
        calls.push_back({result, std::string(data, size_t(length)), listSeq, requestId});
        return true;
    }
    struct Call {
        int result;
        std::string page;
        int listSeq;
        int* slot;
    };
    std::vector<Call> calls;
};

std::shared_ptr<vlqv_msg::msg_body> Page(int result, int seq, int first, const std::string& data) {
    auto m = std::make_shared<vlqv_msg::msg_body>();
    m->set_p1(std::uint64_t(std::int64_t(result)));
    m->set_p2(std::uint64_t(seq));
    m->set_p3(std::uint64_t(first));
    if (!data.empty()) m->set_exdata(data);
    return m;
}

TEST(TradeAccListRelay, NewListThenForeignPage) {
    RecordingAccList list;
    EXPECT_TRUE(list.OnTabAccListMsg(Page(-1, 7, 1, "page-one")));
    EXPECT_EQ(list.ListSeqForTesting(), 7);
    EXPECT_EQ(list.CookieInnerForTesting(), 0);
    ASSERT_EQ(list.calls.size(), 1u);
    EXPECT_EQ(list.calls[0].result, -1);
    EXPECT_EQ(list.calls[0].page, "page-one");
    EXPECT_EQ(list.calls[0].listSeq, 7);
    EXPECT_EQ(list.calls[0].slot, nullptr);

    EXPECT_TRUE(list.OnTabAccListMsg(Page(0, 8, 0, "other list")));  // dropped
    EXPECT_TRUE(list.OnTabAccListMsg(Page(0, 7, 0, "page-two")));
    ASSERT_EQ(list.calls.size(), 2u);
    EXPECT_EQ(list.calls[1].page, "page-two");

    EXPECT_FALSE(list.OnTabAccListMsg(Page(0, 9, 1, "")));
    EXPECT_FALSE(list.OnTabAccListMsg(nullptr));
    EXPECT_EQ(list.ListSeqForTesting(), 7);
}

}  // namespace
