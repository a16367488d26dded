#include <Bedrock/OMBinSrz.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <testing/WarnProbe.h>

using vltest::WarnProbe;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Written(const OMBinSrz& w) {
    const auto* p = reinterpret_cast<const unsigned char*>(w.GetSrzData());
    return Bytes(p, p + w.GetSrzDataLen());
}

struct WriteCase {
    const char* name;
    std::function<void(OMBinSrz&)> write;
    Bytes native;
    Bytes swapped;
    int reports = 0;  // failed checks the case reports
};

TEST(BinSrzWrite, BytesInBothOrders) {
    const std::string s300(300, 'x');
    const WriteCase cases[] = {
        {"uint32", [](OMBinSrz& w) { w << 0x01020304u; }, {4, 3, 2, 1}, {1, 2, 3, 4}},
        {"int16", [](OMBinSrz& w) { w << short(0x0102); }, {2, 1}, {1, 2}},
        {"int64",
         [](OMBinSrz& w) { w << std::int64_t(0x0102030405060708); },
         {8, 7, 6, 5, 4, 3, 2, 1},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"negative int",
         [](OMBinSrz& w) { w << -2; },
         {0xFE, 0xFF, 0xFF, 0xFF},
         {0xFF, 0xFF, 0xFF, 0xFE}},
        {"bool and chars",
         [](OMBinSrz& w) { w << true << false << 'A' << static_cast<unsigned char>(0xE4); },
         {1, 0, 0x41, 0xE4},
         {1, 0, 0x41, 0xE4}},
        // Floating point ignores the swap flag.
        {"double",
         [](OMBinSrz& w) { w << 1.0; },
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"float", [](OMBinSrz& w) { w << 1.0f; }, {0, 0, 0x80, 0x3F}, {0, 0, 0x80, 0x3F}},
        {"int then narrow string",
         [](OMBinSrz& w) { w << 1 << OMSrzStr_A("ab", 1); },
         {1, 0, 0, 0, 2, 0x61, 0x62},
         {0, 0, 0, 1, 2, 0x61, 0x62}},
        // Code units stay little-endian; only the prefix follows the order.
        {"wide string width 2",
         [](OMBinSrz& w) { w << OMSrzStr_W(u"ab", 2); },
         {4, 0, 0x61, 0, 0x62, 0},
         {0, 4, 0x61, 0, 0x62, 0}},
        {"wide string width 4",
         [](OMBinSrz& w) { w << OMSrzStr_W(u"\u4e2d", 4); },
         {2, 0, 0, 0, 0x2D, 0x4E},
         {0, 0, 0, 2, 0x2D, 0x4E}},
        {"utf-8 string",
         [](OMBinSrz& w) { w << OMSrzStr_T(u"a\u00e9", 1); },
         {3, 0x61, 0xC3, 0xA9},
         {3, 0x61, 0xC3, 0xA9}},
        {"block width 0", [](OMBinSrz& w) { w << OMSrzBuf("\x01\x02", 2, 0); }, {1, 2}, {1, 2}},
        {"block width 4",
         [](OMBinSrz& w) { w << OMSrzBuf("\x09", 1, 4); },
         {1, 0, 0, 0, 9},
         {0, 0, 0, 1, 9}},
        // A null text is a failed check and is written as an empty one.
        {"empty and null texts",
         [](OMBinSrz& w) {
             w << OMSrzStr_A("", 2) << OMSrzStr_T(nullptr, 1) << static_cast<const char*>(nullptr)
               << static_cast<const WCHAR*>(nullptr);
         },
         {0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0},
         3},
        {"plain texts use a 1-byte prefix",
         [](OMBinSrz& w) { w << std::string("ab") << std::u16string(u"c"); },
         {2, 0x61, 0x62, 2, 0x63, 0},
         {2, 0x61, 0x62, 2, 0x63, 0}},
        {"300 bytes need a 2-byte prefix",
         [&](OMBinSrz& w) { w << OMSrzStr_A(s300.c_str(), 2) << 'z'; },
         [&] {
             Bytes b{0x2C, 0x01};
             b.insert(b.end(), 300, 'x');
             b.push_back('z');
             return b;
         }(),
         [&] {
             Bytes b{0x01, 0x2C};
             b.insert(b.end(), 300, 'x');
             b.push_back('z');
             return b;
         }()},
    };
    for (const auto& c : cases) {
        for (bool swap : {false, true}) {
            OMBinSrz w(swap, 1);  // starts tiny so every case also grows the buffer
            WarnProbe probe;
            c.write(w);
            EXPECT_TRUE(w.IsOK()) << c.name << " swap=" << swap;
            EXPECT_EQ(probe.Count(), c.reports) << c.name << " swap=" << swap;
            EXPECT_EQ(Written(w), swap ? c.swapped : c.native) << c.name << " swap=" << swap;
        }
    }
}

TEST(BinSrzWrite, RefusalsTurnTheWriterOffForGood) {
    const std::string s300(300, 'x');
    const std::u16string w127(127, u'w'), w128(128, u'w');
    const WCHAR* w200 =
        u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
    struct Case {
        const char* name;
        std::function<void(OMBinSrz&)> write;
        bool ok;
    } cases[] = {
        {"300 bytes with a 1-byte prefix", [&](OMBinSrz& w) { w << OMSrzStr_A(s300.c_str(), 1); },
         false},
        {"127 wide characters", [&](OMBinSrz& w) { w << w127; }, true},
        {"128 wide characters", [&](OMBinSrz& w) { w << w128; }, false},
        {"string with prefix width 0", [](OMBinSrz& w) { w << OMSrzStr_A("ab", 0); }, false},
        {"prefix width 3", [](OMBinSrz& w) { w << OMSrzBuf("ab", 2, 3); }, false},
        // 140 characters of two UTF-8 bytes each overflow a 1-byte prefix.
        {"utf-8 longer than its prefix", [&](OMBinSrz& w) { w << OMSrzStr_T(w200, 1); }, false},
        {"utf-8 with a 2-byte prefix", [&](OMBinSrz& w) { w << OMSrzStr_T(w200, 2); }, true},
    };
    for (const auto& c : cases) {
        OMBinSrz w(false, 16);
        w << 7;
        WarnProbe probe;
        c.write(w);
        EXPECT_EQ(w.IsOK(), c.ok) << c.name;
        if (c.ok) continue;
        w << 'x' << OMSrzBuf("y", 1, 1);
        EXPECT_FALSE(w.IsOK()) << c.name;
        EXPECT_EQ(probe.CountFrom("OMBinSrz.cpp"), 1)
            << c.name << ": the refusal is reported, the writes after it are not";
        EXPECT_EQ(Written(w), (Bytes{7, 0, 0, 0}))
            << c.name << ": a refused write must write nothing";
    }
}

TEST(BinSrzWrite, FixedBufferNeverGrows) {
    WarnProbe probe;
    char buf[8];
    OMBinSrz w(buf, sizeof buf, false);
    w << 1 << 2;
    EXPECT_TRUE(w.IsOK());
    EXPECT_EQ(probe.Count(), 0);
    w << 3;
    EXPECT_FALSE(w.IsOK());
    EXPECT_EQ(w.GetSrzDataLen(), 8u);
    EXPECT_EQ(w.GetSrzData(), buf);
    EXPECT_EQ(probe.CountFrom("OMBinSrz.cpp"), 1) << "the overflow is reported";

    OMBinSrz none(nullptr, 8, false);
    EXPECT_FALSE(none.IsOK());
    char one[1];
    OMBinSrz zero(one, 0, false);
    EXPECT_FALSE(zero.IsOK());
    EXPECT_EQ(probe.CountFrom("OMBinSrz.cpp"), 3);

    // An owned buffer of capacity 0 is reported and starts at 1 byte instead.
    OMBinSrz grown(false, 0);
    EXPECT_EQ(probe.CountFrom("OMBinSrz.cpp"), 4);
    grown << 'a' << 'b';
    EXPECT_TRUE(grown.IsOK());
    EXPECT_EQ(std::string(grown.GetSrzData(), grown.GetSrzDataLen()), "ab");
}

TEST(BinSrzRead, ScalarsRoundTripInBothOrders) {
    for (bool swap : {false, true}) {
        OMBinSrz w(swap, 4);
        w << true << 'c' << static_cast<signed char>(-5) << static_cast<unsigned char>(250)
          << short(-3) << static_cast<unsigned short>(65000) << -123456 << 4000000000u
          << std::int64_t(-9007199254740993) << std::uint64_t(18446744073709551000ull) << 1.5f
          << -2.25;
        ASSERT_TRUE(w.IsOK());
        OMBinDeSrz r(w.GetSrzData(), w.GetSrzDataLen(), swap);
        bool b = false;
        char c = 0;
        signed char sc = 0;
        unsigned char uc = 0;
        short s = 0;
        unsigned short us = 0;
        int i = 0;
        unsigned u = 0;
        std::int64_t i64 = 0;
        std::uint64_t u64 = 0;
        float f = 0;
        double d = 0;
        r >> b >> c >> sc >> uc >> s >> us >> i >> u >> i64 >> u64 >> f >> d;
        EXPECT_TRUE(r.IsDeSrzFinished()) << swap;
        EXPECT_TRUE(b);
        EXPECT_EQ(c, 'c');
        EXPECT_EQ(sc, -5);
        EXPECT_EQ(uc, 250);
        EXPECT_EQ(s, -3);
        EXPECT_EQ(us, 65000);
        EXPECT_EQ(i, -123456);
        EXPECT_EQ(u, 4000000000u);
        EXPECT_EQ(i64, -9007199254740993);
        EXPECT_EQ(u64, 18446744073709551000ull);
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(d, -2.25);
    }
}

TEST(BinSrzRead, OverReadLeavesTargetAndStopsForGood) {
    WarnProbe probe;
    const char data[] = {1, 2, 3};
    OMBinDeSrz r(data, 3, false);
    int i = 77;
    r >> i;
    EXPECT_FALSE(r.IsOK());
    EXPECT_EQ(i, 77);
    char c = 'q';
    r >> c;  // a byte remains, but the reader stays off
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(r.GetDeSrzPos(), 0u);
    r.MoveDeSrzPos(3);
    EXPECT_FALSE(r.IsDeSrzFinished());
    EXPECT_EQ(probe.CountFrom("OMBinDeSrz.cpp"), 1) << "only the over-read is reported";

    const char two = 2;
    OMBinDeSrz rb(&two, 1, false);
    bool b = true;
    rb >> b;
    EXPECT_FALSE(b) << "only the byte 1 reads as true";
    EXPECT_TRUE(rb.IsDeSrzFinished());

    OMBinDeSrz none(nullptr, 4, false), empty(data, 0, false);
    EXPECT_FALSE(none.IsOK());
    EXPECT_FALSE(empty.IsOK());
    EXPECT_EQ(probe.CountFrom("OMBinDeSrz.cpp"), 3);
}

TEST(BinSrzRead, MovePositionBeyondEndStopsTheReader) {
    const char data[] = {5, 0, 0, 0, 6};
    OMBinDeSrz r(data, 5, false);
    r.MoveDeSrzPos(4);
    char c = 0;
    r >> c;
    EXPECT_EQ(c, 6);
    r.MoveDeSrzPos(0);
    EXPECT_TRUE(r.IsOK());
    WarnProbe probe;
    r.MoveDeSrzPos(9);
    EXPECT_FALSE(r.IsOK());
    EXPECT_EQ(probe.CountFrom("OMBinDeSrz.cpp"), 1);
    EXPECT_EQ(r.GetDeSrzPos(), 5u);
    r.MoveDeSrzPos(0);
    int i = 0;
    r >> i;
    EXPECT_FALSE(r.IsOK()) << "moving back does not restore OK";
    EXPECT_EQ(i, 0);
}

Bytes Prefixed(std::initializer_list<unsigned char> prefix, const std::string& payload) {
    Bytes b(prefix);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

TEST(BinSrzRead, NarrowStringsAndBlocks) {
    struct Case {
        const char* name;
        Bytes input;
        int kind;  // 0 block, 1 narrow string
        std::uint8_t width;
        std::uint32_t capacity;
        bool ok;
        std::string expect;
    } cases[] = {
        {"10 bytes into capacity 10", Prefixed({10}, "0123456789"), 1, 1, 10, false, ""},
        {"10 bytes into capacity 11", Prefixed({10}, "0123456789"), 1, 1, 11, true, "0123456789"},
        {"2-byte prefix", Prefixed({0, 3}, "abc"), 1, 2, 8, true, "abc"},
        {"prefix beyond the input", Prefixed({9}, "abc"), 1, 1, 16, false, ""},
        {"prefix itself cut", Bytes{1}, 1, 2, 16, false, ""},
        {"empty string", Bytes{0}, 1, 1, 4, true, ""},
        {"string needs a prefix", Prefixed({}, "ab"), 1, 0, 4, false, ""},
        {"block exactly fills its target", Prefixed({3}, "xyz"), 0, 1, 3, true, "xyz"},
        {"block larger than its target", Prefixed({4}, "wxyz"), 0, 1, 3, false, ""},
        {"block width 0 reads its capacity", Prefixed({}, "abcd"), 0, 0, 4, true, "abcd"},
        {"block width 0 beyond the input", Prefixed({}, "abc"), 0, 0, 4, false, ""},
        {"width 3 refused", Prefixed({1, 0, 0}, "a"), 0, 3, 4, false, ""},
    };
    for (const auto& c : cases) {
        char target[32];
        std::memset(target, '#', sizeof target);
        OMBinDeSrz r(reinterpret_cast<const char*>(c.input.data()),
                     static_cast<unsigned>(c.input.size()), true);
        WarnProbe probe;
        std::uint32_t len;
        if (c.kind == 0) {
            OMDeSrzBuf buf(target, c.capacity, c.width);
            r >> buf;
            len = buf.GetDeSrzDataLen();
        } else {
            OMDeSrzStr_A str(target, c.capacity, c.width);
            r >> str;
            len = str.GetDeSrzStrLen();
            if (c.ok) {
                EXPECT_EQ(target[len], '\0') << c.name;
            }
        }
        EXPECT_EQ(r.IsOK(), c.ok) << c.name;
        EXPECT_EQ(probe.CountFrom("OMBinDeSrz.cpp"), c.ok ? 0 : 1) << c.name;
        EXPECT_EQ(std::string(target, len), c.expect) << c.name;
        if (c.ok) {
            EXPECT_TRUE(r.IsDeSrzFinished()) << c.name;
        }
    }
}

TEST(BinSrzRead, WideAndUtf8Strings) {
    struct Case {
        const char* name;
        Bytes input;
        bool utf8;
        std::uint8_t width;
        std::uint32_t capacity;
        bool ok;
        std::u16string expect;
    } cases[] = {
        {"wide, swapped prefix", {0, 4, 0x61, 0, 0x62, 0}, false, 2, 3, true, u"ab"},
        {"wide without room for the terminator", {0, 4, 0x61, 0, 0x62, 0}, false, 2, 2, false, u""},
        {"wide with an odd prefix", {0, 3, 0x61, 0, 0x62, 0}, false, 2, 8, false, u""},
        {"wide cut short", {0, 6, 0x61, 0, 0x62, 0}, false, 2, 8, false, u""},
        {"utf-8", {0, 0, 0, 3, 0x61, 0xC3, 0xA9}, true, 4, 3, true, u"a\u00e9"},
        {"utf-8 too long for the target", {0, 0, 0, 3, 0x61, 0x62, 0x63}, true, 4, 3, false, u""},
        {"utf-8 cut short", {0, 0, 0, 9, 0x61}, true, 4, 8, false, u""},
    };
    for (const auto& c : cases) {
        WCHAR target[16] = {};
        OMBinDeSrz r(reinterpret_cast<const char*>(c.input.data()),
                     static_cast<unsigned>(c.input.size()), true);
        WarnProbe probe;
        std::uint32_t len;
        if (c.utf8) {
            OMDeSrzStr_T str(target, c.capacity, c.width);
            r >> str;
            len = str.GetDeSrzStrLen();
        } else {
            const OMDeSrzStr_W str(target, c.capacity, c.width);
            r >> str;
            len = str.GetDeSrzStrLen();
        }
        EXPECT_EQ(r.IsOK(), c.ok) << c.name;
        EXPECT_EQ(probe.CountFrom("OMBinDeSrz.cpp"), c.ok ? 0 : 1) << c.name;
        EXPECT_EQ(std::u16string(target, len), c.expect) << c.name;
        if (c.ok) {
            EXPECT_EQ(target[len], u'\0') << c.name;
        }
    }
}

TEST(BinSrzRead, StringsRoundTripThroughEveryWidth) {
    for (bool swap : {false, true}) {
        for (std::uint8_t width : {1, 2, 4}) {
            OMBinSrz w(swap, 8);
            w << OMSrzStr_A("narrow", width) << OMSrzStr_W(u"wide\u4e2d", width)
              << OMSrzStr_T(u"t\u00e9xt", width) << OMSrzBuf("\0\1\2", 3, width);
            ASSERT_TRUE(w.IsOK());
            char a[16], blk[3];
            WCHAR wd[16], t[16];
            OMDeSrzStr_A ra(a, 16, width);
            OMDeSrzStr_W rw(wd, 16, width);
            OMDeSrzStr_T rt(t, 16, width);
            OMDeSrzBuf rb(blk, 3, width);
            OMBinDeSrz r(w.GetSrzData(), w.GetSrzDataLen(), swap);
            r >> ra >> rw >> rt >> rb;
            EXPECT_TRUE(r.IsDeSrzFinished()) << int(width) << swap;
            EXPECT_STREQ(a, "narrow");
            EXPECT_EQ(std::u16string(wd), u"wide\u4e2d");
            EXPECT_EQ(rt.GetDeSrzStrLen(), 4u);
            EXPECT_EQ(std::u16string(t), u"t\u00e9xt");
            EXPECT_EQ(std::string(blk, 3), std::string("\0\1\2", 3));
        }
    }
}

TEST(BinSrzWrappers, NullAndEmptyAreStoredAsNothing) {
    WarnProbe probe;
    OMSrzBuf b("abc", 0, 1);
    EXPECT_EQ(b.GetSrzData(), nullptr);
    OMSrzStr_W w(u"", 2);
    EXPECT_EQ(w.GetSrzData(), nullptr);
    OMSrzStr_T t(u"abc", 4);
    EXPECT_EQ(t.GetSrzLen(), 3u);
    EXPECT_EQ(probe.Count(), 0) << "empty data is no misuse";
    OMSrzStr_A a(static_cast<const char*>(nullptr), 1);
    EXPECT_EQ(a.GetSrzLen(), 0u);
    EXPECT_EQ(probe.CountFrom("OMBinSrz.cpp"), 1) << "a null text is";
    char target[4];
    OMDeSrzBuf d(target, 0, 1);
    EXPECT_EQ(d.GetDeSrzData(), nullptr);
    EXPECT_EQ(probe.CountFrom("OMBinDeSrz.cpp"), 1) << "so is a target without room";
    OMBinDeSrz r("\1a", 2, false);
    r >> d;
    EXPECT_FALSE(r.IsOK()) << "reading into a refused target fails";
    EXPECT_EQ(probe.CountFrom("OMBinDeSrz.cpp"), 2);
}

}  // namespace
