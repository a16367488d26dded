#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMDataTree.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <testing/WarnProbe.h>

using vltest::WarnProbe;

namespace {

using Bytes = std::vector<char>;

// Builds expected streams byte by byte, independently of the writer.
struct Stream {
    bool swap = false;
    Bytes b;
    Stream& Int(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (swap ? size - 1 - i : i);
            b.push_back(static_cast<char>((v >> shift) & 0xFF));
        }
        return *this;
    }
    Stream& I32(std::int32_t v) { return Int(static_cast<std::uint32_t>(v), 4); }
    Stream& Raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Stream& EmptySections(int n) {
        for (int i = 0; i < n; ++i) I32(0);
        return *this;
    }
};

Bytes Save(const OMDataTree& tree, bool swap) {
    OMBinSrz w(swap, 16);
    EXPECT_TRUE(tree.SaveData(w));
    EXPECT_EQ(w.GetSrzDataLen(), tree.GetDataLen());
    return Bytes(w.GetSrzData(), w.GetSrzData() + w.GetSrzDataLen());
}

bool Read(OMDataTree& tree, const Bytes& bytes, bool swap = false) {
    OMBinDeSrz r(bytes.data(), static_cast<unsigned>(bytes.size()), swap);
    return tree.ReadData(r);
}

void Fill(OMDataTree& t) {
    t.Set_Bool(1, true);
    t.Set_Int8(2, -1);
    t.Set_Int16(3, 0x0102);
    t.Set_Int32(4, 0x01020304);
    t.Set_Int64(5, 0x0102030405060708);
    t.Set_StrA(6, "ab");
    t.Set_StrW(7, u"c");
    t.Set_Buf(8, "\x09", 1);
    t.EnterNode(9);
    t.Set_Int32(1, 5);
    t.ToRootNode();
}

Bytes Expected(bool swap) {
    Stream s;
    s.swap = swap;
    s.I32(1).I32(1).Int(1, 1);                          // bools
    s.I32(1).I32(2).Int(0xFF, 1);                       // int8s
    s.I32(1).I32(3).Int(0x0102, 2);                     // int16s
    s.I32(1).I32(4).Int(0x01020304, 4);                 // int32s
    s.I32(1).I32(5).Int(0x0102030405060708, 8);         // int64s
    s.I32(1).I32(6).I32(2).Raw("ab");                   // narrow strings
    s.I32(1).I32(7).I32(2).Raw(std::string("c\0", 2));  // wide strings: always LE units
    s.I32(1).I32(8).I32(1).Raw("\x09");                 // buffers
    s.I32(1).I32(9);                                    // one child
    s.EmptySections(3).I32(1).I32(1).I32(5).EmptySections(5);
    return s.b;
}

TEST(DataTreeStream, EmptyTreeIsNineZeroCounts) {
    OMDataTree t;
    EXPECT_EQ(t.GetDataLen(), 36u);
    EXPECT_EQ(Save(t, false), Bytes(36, 0));
}

TEST(DataTreeStream, ExactBytesInBothOrdersAndBack) {
    for (bool swap : {false, true}) {
        OMDataTree t;
        Fill(t);
        const Bytes bytes = Save(t, swap);
        EXPECT_EQ(bytes, Expected(swap)) << "swap=" << swap;
        EXPECT_EQ(t.GetDataLen(), 149u);

        OMDataTree back;
        ASSERT_TRUE(Read(back, bytes, swap));
        bool b = false;
        std::int8_t i8 = 0;
        std::int16_t i16 = 0;
        std::int32_t i32 = 0;
        std::int64_t i64 = 0;
        char a[8];
        WCHAR w[8];
        char buf[4];
        int bufLen = 4;
        EXPECT_TRUE(back.Get_Bool(1, &b) && b);
        EXPECT_TRUE(back.Get_Int8(2, &i8));
        EXPECT_EQ(i8, -1);
        EXPECT_TRUE(back.Get_Int16(3, &i16));
        EXPECT_EQ(i16, 0x0102);
        EXPECT_TRUE(back.Get_Int32(4, &i32));
        EXPECT_EQ(i32, 0x01020304);
        EXPECT_TRUE(back.Get_Int64(5, &i64));
        EXPECT_EQ(i64, 0x0102030405060708);
        EXPECT_TRUE(back.Get_StrA(6, a, 8));
        EXPECT_STREQ(a, "ab");
        EXPECT_TRUE(back.Get_StrW(7, w, 8));
        EXPECT_EQ(std::u16string(w), u"c");
        EXPECT_TRUE(back.Get_Buf(8, buf, &bufLen));
        EXPECT_EQ(bufLen, 1);
        EXPECT_EQ(buf[0], 9);
        back.EnterNode(9);
        EXPECT_TRUE(back.Get_Int32(1, &i32));
        EXPECT_EQ(i32, 5);
        EXPECT_EQ(Save(back, swap), bytes) << "a read tree saves the same bytes";
    }
}

TEST(DataTreeStream, EntriesAreWrittenInAscendingIdOrder) {
    OMDataTree t;
    t.Set_Int32(7, 70);
    t.Set_Int32(-3, -30);
    t.Set_Int32(2, 20);
    t.Set_StrA(4, "");
    Stream s;
    s.EmptySections(3).I32(3).I32(-3).I32(-30).I32(2).I32(20).I32(7).I32(70);
    s.I32(0).I32(1).I32(4).I32(0).EmptySections(3);
    EXPECT_EQ(Save(t, false), s.b);
}

TEST(DataTreeStream, EveryTruncationIsRejected) {
    OMDataTree t;
    Fill(t);
    const Bytes full = Save(t, false);
    for (std::size_t n = 1; n < full.size(); ++n) {
        OMDataTree back;
        WarnProbe probe;
        EXPECT_FALSE(Read(back, Bytes(full.begin(), full.begin() + static_cast<long>(n)))) << n;
        EXPECT_GE(probe.CountFrom("OMDataTree.cpp"), 1) << n << ": the failed section is reported";
    }
    OMDataTree none;
    EXPECT_FALSE(Read(none, Bytes{}));
}

Bytes Nested(int depth) {
    Stream s;
    for (int i = 1; i < depth; ++i) s.EmptySections(8).I32(1).I32(i);
    s.EmptySections(9);
    return s.b;
}

TEST(DataTreeStream, CorruptInputIsRejected) {
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"negative string length",
         Stream{}.EmptySections(5).I32(1).I32(1).I32(-1).EmptySections(3).b},
        {"string longer than the input",
         Stream{}.EmptySections(5).I32(1).I32(1).I32(1000).Raw("ab").EmptySections(3).b},
        {"odd wide length",
         Stream{}.EmptySections(6).I32(1).I32(1).I32(3).Raw("abc").EmptySections(2).b},
        {"buffer longer than the input",
         Stream{}.EmptySections(7).I32(1).I32(1).I32(0x7FFFFFFF).EmptySections(1).b},
        {"count far beyond the input", Stream{}.I32(0x7FFFFFFF).EmptySections(8).b},
        {"child count far beyond the input",
         Stream{}.EmptySections(8).I32(100000).I32(1).EmptySections(9).b},
        {"nesting deeper than the cap", Nested(OMDataTree::kMaxDepth + 1)},
    };
    for (const auto& c : cases) {
        OMDataTree t;
        WarnProbe probe;
        EXPECT_FALSE(Read(t, c.input)) << c.name;
        EXPECT_GE(probe.CountFrom("OMDataTree.cpp"), 1) << c.name;
    }
    OMDataTree deepest;
    EXPECT_TRUE(Read(deepest, Nested(OMDataTree::kMaxDepth)));
}

TEST(DataTreeStream, ReadRulesForOddButValidInput) {
    // Negative counts read nothing; a repeated value id keeps the first value;
    // a repeated child id takes the later content; bool bytes other than 1
    // read as false; an empty buffer entry is kept.
    Stream s;
    s.I32(2).I32(1).Int(2, 1).I32(2).Int(1, 1);
    s.I32(-4);
    s.EmptySections(1);
    s.I32(2).I32(5).I32(50).I32(5).I32(51);
    s.EmptySections(3);
    s.I32(1).I32(3).I32(0);
    s.I32(2).I32(8).EmptySections(3).I32(1).I32(1).I32(1).EmptySections(5);
    s.I32(8).EmptySections(3).I32(1).I32(2).I32(2).EmptySections(5);
    OMDataTree t;
    WarnProbe probe;
    ASSERT_TRUE(Read(t, s.b));
    EXPECT_EQ(probe.Count(), 0) << "odd but valid input is no failed check";
    bool b = true;
    std::int32_t v = 0;
    EXPECT_TRUE(t.Get_Bool(1, &b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(t.Get_Bool(2, &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(t.Get_Int32(5, &v));
    EXPECT_EQ(v, 50);
    EXPECT_EQ(t.Get_BufLen(3), 0);
    t.EnterNode(8);
    EXPECT_FALSE(t.Get_Int32(1, &v));
    EXPECT_TRUE(t.Get_Int32(2, &v));
    EXPECT_EQ(v, 2);
}

TEST(DataTreeStream, TooDeepTreeIsNotSaved) {
    OMDataTree t;
    for (int i = 0; i < OMDataTree::kMaxDepth; ++i) t.EnterNode(1);
    OMBinSrz w(false, 64);
    EXPECT_FALSE(t.SaveData(w));
    t.ExitCurtNode();
    t.Clear();
    OMBinSrz w2(false, 64);
    EXPECT_TRUE(t.SaveData(w2));
}

TEST(DataTreeStream, WriterOverflowFailsTheSave) {
    OMDataTree t;
    Fill(t);
    std::vector<char> buf(t.GetDataLen() - 1);
    OMBinSrz w(buf.data(), static_cast<unsigned>(buf.size()), false);
    EXPECT_FALSE(t.SaveData(w));
}

TEST(DataTreeCursor, NodesByIdNameAndPath) {
    OMDataTree t;
    t.EnterNode(1);
    t.Set_Int32(7, 42);
    t.ToRootNode();
    t.EnterNode(2);
    t.ToRootNode();
    t.EnterNode(1);
    std::int32_t v = 0;
    EXPECT_TRUE(t.Get_Int32(7, &v));
    EXPECT_EQ(v, 42);

    // Path a\b from anywhere equals root, a, b; narrow and wide names meet.
    t.EnterNode(3);
    EXPECT_TRUE(t.EnterNodeEx("a\\b"));
    t.Set_Int32(1, 11);
    t.ToRootNode();
    EXPECT_TRUE(t.EnterNode(u"a"));
    EXPECT_TRUE(t.EnterNode("b"));
    EXPECT_TRUE(t.Get_Int32(1, &v));
    EXPECT_EQ(v, 11);
    t.ToRootNode();
    t.EnterNode(97);  // the hash of "a"
    t.EnterNode(98);
    EXPECT_TRUE(t.Get_Int32(1, &v));

    // Empty parts are refused, each with a failed check, and skipped.
    WarnProbe probe;
    EXPECT_FALSE(t.EnterNodeEx(u"a\\\\b\\"));
    EXPECT_TRUE(t.Get_Int32(1, &v));
    EXPECT_EQ(probe.CountFrom("OMDataTree.cpp"), 2);

    EXPECT_FALSE(t.EnterNode(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(t.EnterNode(""));
    EXPECT_FALSE(t.EnterNode(u""));
    EXPECT_TRUE(t.Get_Int32(1, &v)) << "a refused name keeps the cursor";
    EXPECT_EQ(probe.CountFrom("OMDataTree.cpp"), 5);

    t.ToRootNode();
    t.ExitCurtNode();
    EXPECT_FALSE(t.Get_Int32(7, &v));
    t.EnterNode(1);
    EXPECT_TRUE(t.Get_Int32(7, &v)) << "exit at the root stays at the root";

    t.Clear();
    EXPECT_EQ(t.GetDataLen(), 36u);
}

TEST(DataTreeValues, GettersAndSettersFollowTheirRules) {
    // Each misuse below is a failed check; an absent value is not.
    WarnProbe probe;
    int misuses = 0;
    OMDataTree t;
    std::int32_t v = 9;
    EXPECT_FALSE(t.Get_Int32(1, &v));
    EXPECT_EQ(v, 9);
    EXPECT_EQ(probe.Count(), 0) << "absent is no misuse";
    EXPECT_FALSE(t.Get_Int32(1, nullptr));
    ++misuses;
    t.Set_Int32(1, 2);
    t.Set_Int32(1, 3);
    EXPECT_TRUE(t.Get_Int32(1, &v));
    EXPECT_EQ(v, 3);
    t.Set_StrA(1, "x");
    EXPECT_TRUE(t.Get_Int32(1, &v)) << "one id in every map at once";

    t.Set_StrA(5, "abc");
    char out[8] = "zzzzzzz";
    EXPECT_FALSE(t.Get_StrA(5, out, 3));
    ++misuses;
    EXPECT_STREQ(out, "zzzzzzz");
    EXPECT_FALSE(t.Get_StrA(5, nullptr, 8));
    EXPECT_FALSE(t.Get_StrA(5, out, 0));
    misuses += 2;
    EXPECT_STREQ(out, "zzzzzzz");
    EXPECT_TRUE(t.Get_StrA(5, out, 4));
    EXPECT_STREQ(out, "abc");
    EXPECT_FALSE(t.Get_StrA(6, out, 8));
    EXPECT_STREQ(out, "") << "absent text gives an empty result";
    EXPECT_EQ(t.Get_StrALen(5), 3);
    EXPECT_EQ(t.Get_StrALen(6), -1);
    EXPECT_FALSE(t.Set_StrA(7, nullptr));
    EXPECT_FALSE(t.Set_StrW(7, nullptr));
    misuses += 2;
    EXPECT_EQ(t.Get_StrALen(7), -1);
    EXPECT_EQ(t.Get_StrWLen(7), -1);

    t.Set_StrW(5, u"\u4e2d\u6587");
    WCHAR wout[3];
    EXPECT_EQ(t.Get_StrWLen(5), 2);
    EXPECT_FALSE(t.Get_StrW(5, wout, 2));
    ++misuses;
    EXPECT_TRUE(t.Get_StrW(5, wout, 3));
    EXPECT_EQ(std::u16string(wout), u"\u4e2d\u6587");

    EXPECT_FALSE(t.Set_Buf(1, "ab", 0));
    EXPECT_FALSE(t.Set_Buf(1, nullptr, 2));
    misuses += 2;
    EXPECT_EQ(t.Get_BufLen(1), -1);
    EXPECT_TRUE(t.Set_Buf(1, "ab\0c", 4));
    char buf[8];
    int len = 3;
    EXPECT_FALSE(t.Get_Buf(1, buf, &len));
    EXPECT_FALSE(t.Get_Buf(1, nullptr, &len));
    EXPECT_FALSE(t.Get_Buf(1, buf, nullptr));
    misuses += 3;
    EXPECT_EQ(len, 3);
    len = 8;
    EXPECT_TRUE(t.Get_Buf(1, buf, &len));
    EXPECT_EQ(len, 4);
    EXPECT_EQ(std::string(buf, 4), std::string("ab\0c", 4));
    len = 8;
    EXPECT_FALSE(t.Get_Buf(2, buf, &len));
    EXPECT_EQ(len, -1);
    EXPECT_EQ(probe.CountFrom("OMDataTree.cpp"), misuses);
    EXPECT_EQ(probe.Count(), misuses);
}

}  // namespace
