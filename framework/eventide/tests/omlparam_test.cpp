#include <Eventide/OMLParam.h>
#include <gtest/gtest.h>
#include <testing/HeapProbe.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string Block(const char* data, int len) {
    return data ? std::string(data, len) : "<null>";
}

TEST(OMLParam, DefaultAndValueConstruction) {
    OMLParam d;
    EXPECT_TRUE(d.Flag);
    EXPECT_EQ(d.P1 | d.P2 | d.P3 | d.P4 | d.P5, 0);
    EXPECT_EQ(d.Value, 0u);
    int len = -1;
    EXPECT_EQ(d.GetExData(&len), nullptr);
    EXPECT_EQ(len, 0);

    OMLParam v(1, -2, 3, INT64_MIN, INT64_MAX);
    EXPECT_EQ(v.P2, -2);
    EXPECT_EQ(v.P4, INT64_MIN);
    EXPECT_EQ(v.P5, INT64_MAX);
    EXPECT_EQ(v.GetExParamAsStr(), nullptr);
}

TEST(OMLParam, BlocksHoldExactlyTheGivenBytes) {
    struct Case {
        const char* data;
        int len;
        std::string expect;  // "<null>" for an empty block
    };
    const Case cases[] = {
        {"abc", 3, "abc"},  // nothing appended
        {"ab\0c", 4, std::string("ab\0c", 4)},
        {"abc", 0, "<null>"},  // length 0 leaves the block empty
        {"abc", -5, "<null>"},
        {nullptr, 8, "<null>"},
    };
    for (const Case& c : cases) {
        OMLParam p;
        p.SetExData("old", 3);
        p.SetExData(c.data, c.len);
        p.SetExParam(c.data, c.len);
        int dl = -1;
        int pl = -1;
        const char* d = p.GetExData(&dl);
        const char* e = p.GetExParam(&pl);
        EXPECT_EQ(Block(d, dl), c.expect) << c.len;
        EXPECT_EQ(Block(e, pl), c.expect) << c.len;
    }
}

// A block set from (part of) its own bytes, as when a handler trims the block
// it was given, keeps those bytes.
TEST(OMLParam, BlockSetFromItsOwnBytesKeepsThem) {
    OMLParam p;
    p.SetExData("header:body", 11);
    p.SetExParam("key=value", 9);
    int len = 0;
    const char* d = p.GetExData(&len);
    p.SetExData(d + 7, len - 7);
    d = p.GetExParam(&len);
    p.SetExParam(d, len);
    d = p.GetExData(&len);
    EXPECT_EQ(Block(d, len), "body");
    d = p.GetExParam(&len);
    EXPECT_EQ(Block(d, len), "key=value");
}

TEST(OMLParam, TextBlockReadableOnlyWithItsTerminator) {
    OMLParam p;
    p.SetExParam("hello", 6);
    EXPECT_STREQ(p.GetExParamAsStr(), "hello");
}

TEST(OMLParam, NullLengthPointerGivesNull) {
    OMLParam p;
    p.SetExData("x", 1);
    p.SetExParam("y", 1);
    EXPECT_EQ(p.GetExData(nullptr), nullptr);
    EXPECT_EQ(p.GetExParam(nullptr), nullptr);
}

TEST(OMLParam, CopiesAreDeepAndIndependent) {
    OMLParam a(1, 2, 3, 4, 5);
    a.Flag = false;
    a.Value = 77;
    a.SetExData("data", 4);
    a.SetExParam("param", 5);

    OMLParam b(a);
    OMLParam c;
    c.SetExData("to be freed", 11);
    c = a;
    a.SetExData("changed", 7);
    a.P1 = 100;

    for (const OMLParam* p : {&b, &c}) {
        EXPECT_FALSE(p->Flag);
        EXPECT_EQ(p->P1, 1);
        EXPECT_EQ(p->P5, 5);
        EXPECT_EQ(p->Value, 77u);
        int len = 0;
        const char* d = p->GetExData(&len);
        EXPECT_EQ(Block(d, len), "data");
        d = p->GetExParam(&len);
        EXPECT_EQ(Block(d, len), "param");
        EXPECT_NE(p->GetExDataAsStr(), a.GetExDataAsStr());
    }

    OMLParam& self = c;
    c = self;
    int len = 0;
    const char* d = c.GetExData(&len);
    EXPECT_EQ(Block(d, len), "data");
}

}  // namespace

// A parameter that carries a secret leaves no copy of it in freed memory:
// its blocks, and those of every copy, are wiped before they go.
TEST(OMLParam, SecretBlocksAreWipedWhereverTheyAreFreed) {
    if (!vltest::heap::Available()) GTEST_SKIP() << "needs the address checker's allocation hooks";
    static constexpr std::string_view kToken = "login-token-0123456789abcdefghijklmnop";
    auto churn = [](bool secret) {
        OMLParam a(1, 0, 0, 0, 0);
        if (secret) a.MarkSecret();
        a.SetExData(kToken.data(), static_cast<int>(kToken.size()));
        a.SetExParam(kToken.data(), static_cast<int>(kToken.size()));
        OMLParam b(a);
        EXPECT_EQ(b.IsSecret(), secret);
        OMLParam c;
        c = b;
        c.SetExData("replaced", 8);
        b = OMLParam();
        a.SetExParam(nullptr, 0);
    };
    // Without the mark the freed blocks hold the token: the probe sees them.
    EXPECT_GT(vltest::heap::FreedHoldingSecret(kToken, [&] { churn(false); }), 0);
    EXPECT_EQ(vltest::heap::FreedHoldingSecret(kToken, [&] { churn(true); }), 0);
}
