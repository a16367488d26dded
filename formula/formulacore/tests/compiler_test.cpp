// Compiler: vocabulary, error codes with positions, internal text.
#include <Formulacore/IndexParser.h>
#include <gtest/gtest.h>

#include <thread>

#include "engine/IndexParserImpl.h"
#include "engine/Vocabulary.h"

namespace {

struct Compiled {
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    bool ok = false;
    IndexParseError err{};
    explicit Compiled(const std::string& src, std::vector<std::string> names = {},
                      std::vector<float> values = {}) {
        ok = parser->Compile(src, names, values);
        parser->GetLastError(&err);
    }
    ~Compiled() { IndexObjCreator::ReleaseIndexParserObj(&parser); }
    const fc::CompileContext* Ctx() const {
        return static_cast<fc::CIndexParser*>(parser)->Context();
    }
    std::string Text() const { return Ctx() ? Ctx()->internalText : std::string(); }
};

TEST(FormulaCompiler, GoldenInternalText) {
    Compiled c("ma5: ma(close,5), colorred;\nx:=ma5*2;\ndrawtext(cross(c,ma5),l,'up'), colorgreen");
    ASSERT_TRUE(c.ok) << c.err.code << " at " << c.err.position;
    EXPECT_EQ(c.Text(),
              "ma5=ma(close,5);\r\n"
              ".curveline(ma5,RGB(255,61,61),1);\r\n"
              "x=ma5*2;\r\n"
              ".tempdrawparam0=cross(close,ma5);\r\n"
              ".tempdrawparam1=low;\r\n"
              ".tempdrawparam2=\"up\";\r\n"
              "drawtext(.tempdrawparam0,.tempdrawparam1,.tempdrawparam2,RGB(39,185,77),1,ployNomal,"
              "0);\r\n");
    EXPECT_EQ(c.Ctx()->handOutputNames, (std::vector<std::string>{"ma5", "....."}));
    EXPECT_EQ(
        c.Ctx()->handOwnNames,
        (std::vector<std::string>{"x", ".tempdrawparam0", ".tempdrawparam1", ".tempdrawparam2"}));
    EXPECT_EQ(c.Ctx()->handFieldWords, (std::vector<std::string>{"close", "low"}));
    int lines = 0;
    EXPECT_TRUE(c.parser->GetOutputLineCount(&lines));
    EXPECT_EQ(lines, 2);
    bool draw = false;
    EXPECT_TRUE(c.parser->IsDrawFunctionOutput(1, &draw));
    EXPECT_TRUE(draw);
    int type = 0;
    EXPECT_TRUE(c.parser->GetOutputDrawType(1, &type));
    EXPECT_EQ(type, 17);
}

struct TextCase {
    const char* src;
    const char* expected;
};

TEST(FormulaCompiler, DrawLinesAndTranslation) {
    const TextCase cases[] = {
        {"ma5:ma(c,5)", "ma5=ma(close,5);\r\n.curveline(ma5,RGB(254,254,254),1);\r\n"},
        {"ma5:ma(c,5),colorwhite", "ma5=ma(close,5);\r\n.curveline(ma5,RGB(254,254,254),1);\r\n"},
        {"ma5:ma(c,5),stick", "ma5=ma(close,5);\r\n.column(cltStick,0,ma5,RGB(254,254,254));\r\n"},
        {"ma5:ma(c,5),circledot",
         "ma5=ma(close,5);\r\n.circular(citCircle,ma5,RGB(254,254,254),1);\r\n"},
        {"a:c colorred linethick2", "a=close;\r\n.curveline(a,RGB(255,61,61),2);\r\n"},
        {"a:c,color1a2b3c", "a=close;\r\n.curveline(a,RGB(26,43,60),1);\r\n"},
        {"a:c*2 3", "a=close*23;\r\n.curveline(a,RGB(254,254,254),1);\r\n"},
        {"-c", ".tempresindex0=0-close;\r\n.curveline(.tempresindex0,RGB(254,254,254),1);\r\n"},
        {"x:=ref(c,1)*-2;a:x",
         "x=ref(close,1)*-2;\r\na=x;\r\n.curveline(a,RGB(254,254,254),1);\r\n"},
        {"a:reverse(c)", "a=0-(close);\r\n.curveline(a,RGB(254,254,254),1);\r\n"},
        {"a:c>o and h<l", "a=close>open&high<low;\r\n.curveline(a,RGB(254,254,254),1);\r\n"},
        {"a:c!=o", "a=close<>open;\r\n.curveline(a,RGB(254,254,254),1);\r\n"},
        {"drawnumber(c>o,h,c)",
         ".tempdrawparam0=close>open;\r\n.tempdrawparam1=high;\r\n.tempdrawparam2=close;\r\n"
         "drawnumber(.tempdrawparam0,.tempdrawparam1,.tempdrawparam2,RGB(254,254,254),1,ployNomal,"
         "1);\r\n"},
        // Signs inside quotes stay as written.
        {"drawtext(1,c,'(-1)')",
         ".tempdrawparam0=1;\r\n.tempdrawparam1=close;\r\n.tempdrawparam2=\"(-1)\";\r\n"
         "drawtext(.tempdrawparam0,.tempdrawparam1,.tempdrawparam2,RGB(254,254,254),1,ployNomal,0);"
         "\r\n"},
        {"a:c,rtvolstick", "a=close;\r\n.column(cltRTVolStick,0,a,RGB(254,254,254));\r\n"},
    };
    for (const auto& tc : cases) {
        Compiled c(tc.src);
        EXPECT_TRUE(c.ok) << tc.src << ": code " << c.err.code;
        EXPECT_EQ(c.Text(), tc.expected) << tc.src;
    }
}

TEST(FormulaCompiler, ParametersReachTheDrawLineAndRoundToThreeDecimals) {
    Compiled c("ma5:ma(c,days)*rate", {"DAYS", "rate"}, {5.f, 0.12345f});
    ASSERT_TRUE(c.ok) << c.err.code;
    EXPECT_EQ(c.Text(),
              "ma5=ma(close,days)*rate;\r\n.curveline(ma5(days,rate),RGB(254,254,254),1);\r\n");
    CCalculateInfo* info = nullptr;
    ASSERT_TRUE(c.parser->GetCalculateInfo(&info));
    ASSERT_EQ(info->paramValues.size(), 2u);
    EXPECT_FLOAT_EQ(info->paramValues[1], 0.123f);
    EXPECT_EQ(*c.parser->GetOutputParamIndexes(0), (std::vector<int>{0, 1}));
    EXPECT_EQ(*c.parser->GetParamOutputs(1), (std::vector<int>{0}));
    EXPECT_TRUE(c.parser->SetParamValue(1, 0.56789f));
    float v = 0;
    EXPECT_TRUE(c.parser->GetParamValue(1, &v));
    EXPECT_FLOAT_EQ(v, 0.568f);
    EXPECT_FLOAT_EQ(info->paramValues[1], 0.56789f);
}

TEST(FormulaCompiler, KeywordParameterIsNotRegistered) {
    Compiled c("a:ma(c,n)", {"c", "n"}, {1.f, 5.f});
    ASSERT_TRUE(c.ok) << c.err.code;
    int count = 0;
    EXPECT_TRUE(c.parser->GetParamCount(&count));
    EXPECT_EQ(count, 1);
}

struct ErrCase {
    const char* src;
    int code;
    int line;
    int position;
    int column;
};

TEST(FormulaCompiler, ErrorCodesWithUserPositions) {
    const ErrCase cases[] = {
        {"a:c}", 10, 0, 3, 3},
        {"a:foo", 11, 0, 2, 2},
        {"a:c==o", 12, 0, 3, 3},
        {"a:c<<o", 12, 0, 3, 3},
        {"a:c>", 13, 0, 3, 3},
        {"a:c!o", 13, 0, 3, 3},
        {"a:c;:=c", 14, 0, 4, 4},
        {"a:c&(o)", 10, 0, 3, 3},
        {"a:c&&(o)", 15, 0, 3, 3},
        {"a:c&& (o)", 0, 0, 0, 0},
        {"abcdefghijabcdefghijabcdefghijabc:c", 17, 0, 0, 0},
        {"a:ma(c,5", 21, 0, 7, 7},
        {"a:c)", 21, 0, 3, 3},
        {"a:'abc", 21, 0, 2, 2},
        {"a:c;\nb:(c", 21, 1, 8, 3},
        {"a:if(c>o,1)", 22, 0, 2, 2},
        {"a:c*(o h)", 23, 0, 7, 7},
        {"a:ma(c,5);a:c", 24, 0, 10, 10},
        {"c:5", 24, 0, 1, 1},
        {"", 26, 0, 0, 0},
        {"  {only a comment}  ", 26, 0, 0, 0},
        {"a:a+1", 28, 0, 2, 2},
        {"{x}\na:1;\n  b:foo", 11, 2, 13, 4},
        {"a:c and -1", 8, 0, 0, 0},
    };
    for (const auto& ec : cases) {
        Compiled c(ec.src);
        EXPECT_EQ(c.ok, ec.code == 0) << ec.src;
        EXPECT_EQ(c.err.code, ec.code) << ec.src;
        EXPECT_EQ(c.err.line, ec.line) << ec.src;
        EXPECT_EQ(c.err.position, ec.position) << ec.src;
        EXPECT_EQ(c.err.column, ec.column) << ec.src;
    }
}

TEST(FormulaCompiler, MessagesAreGbk) {
    Compiled self("a:a+1");
    EXPECT_STREQ(self.err.text, "\xb7\xc7\xb7\xa8\xb5\xc4\xd6\xb8\xb1\xea\xd7\xd4\xd2\xfd\xd3\xc3");
    Compiled andZero("a:c and -1");
    EXPECT_STREQ(andZero.err.text, "\xd3\xef\xb7\xa8\xb4\xed\xce\xf3");
    Compiled attrFirst("x:=colorred");
    EXPECT_EQ(attrFirst.err.code, 8);
    EXPECT_STREQ(attrFirst.err.text, "colorred\xba\xaf\xca\xfd\xb2\xbb\xd6\xa7\xb3\xd6");
}

TEST(FormulaCompiler, TableLimitsAreErrorsNotOverflows) {
    std::string longLiteral = "a:" + std::string(40, '1');
    EXPECT_EQ(Compiled(longLiteral).err.code, 16);
    std::string colors = "a:c";
    for (int i = 0; i < 101; ++i)
        colors += ";b" + std::to_string(i) + ":c,color0000" + std::to_string(i % 10) + "0";
    EXPECT_EQ(Compiled(colors).err.code, 11);
    std::string outputs;
    for (int i = 0; i <= 1000; ++i) outputs += "o" + std::to_string(i) + ":1;";
    EXPECT_EQ(Compiled(outputs).err.code, 19);
    std::string owns;
    for (int i = 0; i <= 1000; ++i) owns += "x" + std::to_string(i) + ":=1;";
    const Compiled tooManyOwn(owns);
    EXPECT_EQ(tooManyOwn.err.code, 18);
    EXPECT_EQ(tooManyOwn.err.line, 0);
    EXPECT_EQ(static_cast<std::size_t>(tooManyOwn.err.position), owns.rfind("x1000"));
    std::string consts = "a:1";
    for (int i = 0; i < 3000; ++i) consts += "+1";
    EXPECT_EQ(Compiled(consts).err.code, 16);
    std::string deep = "a:";
    for (int i = 0; i < 5000; ++i) deep += "(";
    deep += "1";
    for (int i = 0; i < 5000; ++i) deep += ")";
    EXPECT_EQ(Compiled(deep).err.code, 27);
}

TEST(FormulaCompiler, OutputNamesAndAttributes) {
    Compiled c("a: c;ma(c,5);x:=c;ma(c,10),nodraw stick;d:o,colorred,linethick2,stick,nodraw");
    ASSERT_TRUE(c.ok) << c.err.code << "@" << c.err.position;
    EXPECT_EQ(c.Ctx()->outputNames,
              (std::vector<std::string>{"a", ".tempresindex1", ".tempresindex2", "d"}));
    char name[16] = "x";
    EXPECT_TRUE(c.parser->GetOutputName(1, name, sizeof name));
    EXPECT_STREQ(name, "");
    EXPECT_TRUE(c.parser->GetOutputName(3, name, sizeof name));
    EXPECT_STREQ(name, "d");
    bool hidden = true;
    EXPECT_TRUE(c.parser->IsOutputHidden(2, &hidden));
    EXPECT_FALSE(hidden);
    EXPECT_TRUE(c.parser->IsOutputHidden(3, &hidden));
    EXPECT_TRUE(hidden);
    int color = 0, thick = 0, type = -1;
    EXPECT_FALSE(c.parser->GetOutputColor(0, &color));
    EXPECT_TRUE(c.parser->GetOutputColor(3, &color));
    EXPECT_EQ(static_cast<unsigned>(color), 0xFF3D3DFFu);
    EXPECT_TRUE(c.parser->GetOutputLineThick(3, &thick));
    EXPECT_EQ(thick, 2);
    EXPECT_TRUE(c.parser->GetOutputDrawType(3, &type));
    EXPECT_EQ(type, 3);
    EXPECT_TRUE(c.parser->SetOutputLineThick(0, 0));
    EXPECT_TRUE(c.parser->GetOutputLineThick(0, &thick));
    EXPECT_EQ(thick, 1);
    EXPECT_TRUE(c.parser->SetOutputLineThick(0, 12));
    EXPECT_TRUE(c.parser->GetOutputLineThick(0, &thick));
    EXPECT_EQ(thick, 9);
}

TEST(FormulaCompiler, ParserObjectLifecycle) {
    IIndexParser* p = IndexObjCreator::CreateIndexParserObj();
    EXPECT_FALSE(p->Compile("a:c", {"x", "y", "z"}, {1.f, 2.f}));
    IndexParseError e{};
    EXPECT_TRUE(p->GetLastError(&e));
    EXPECT_EQ(e.code, 0);
    EXPECT_FALSE(p->Compile("a:foo", {}, {}));
    EXPECT_FALSE(p->Compile("a:c", {"x", "y", "z"}, {1.f, 2.f}));
    EXPECT_TRUE(p->GetLastError(&e));
    EXPECT_EQ(e.code, 11);  // the earlier record stays
    EXPECT_TRUE(p->Compile("a:c", {}, {}));
    CCalculateInfo* info = nullptr;
    ASSERT_TRUE(p->GetCalculateInfo(&info));
    EXPECT_FALSE(p->Compile("b:o", {}, {}));
    CCalculateInfo* again = nullptr;
    EXPECT_TRUE(p->GetCalculateInfo(&again));
    EXPECT_EQ(info, again);
    EXPECT_TRUE(p->UsesDataField(4));
    EXPECT_FALSE(p->UsesDataField(2));
    IndexObjCreator::ReleaseIndexParserObj(&p);
    EXPECT_EQ(p, nullptr);
    IndexObjCreator::ReleaseIndexParserObj(nullptr);
}

TEST(FormulaCompiler, CommentsKeepLineNumbers) {
    Compiled c("{a comment\nover two lines} a:c;\nb:zz");
    EXPECT_EQ(c.err.code, 11);
    EXPECT_EQ(c.err.line, 2);
    EXPECT_EQ(c.err.column, 2);
}

TEST(FormulaVocabulary, WordTests) {
    EXPECT_TRUE(CParserHelper::IsFunc("HIGH"));
    EXPECT_TRUE(CParserHelper::IsFunc("Ma"));
    EXPECT_FALSE(CParserHelper::IsFunc("colorred"));
    EXPECT_FALSE(CParserHelper::IsFunc("nosuchword"));
    EXPECT_TRUE(CParserHelper::IsParamIndex("V"));
    EXPECT_FALSE(CParserHelper::IsParamIndex("ma"));
    EXPECT_TRUE(CParserHelper::IsConst("LINETHICK5"));
    EXPECT_TRUE(CParserHelper::IsConst("linethick5"));
    EXPECT_FALSE(CParserHelper::IsConst("LINETHICK0"));
    EXPECT_TRUE(CParserHelper::IsConst("COLORxyz123"));
    EXPECT_FALSE(CParserHelper::IsConst("COLORxyz12"));
    EXPECT_FALSE(CParserHelper::IsConst("colorxyz123"));
    EXPECT_TRUE(CParserHelper::IsConst("colorred"));
    EXPECT_EQ(fc::FindKeywordName(4009), "!=");
    float f = 0;
    EXPECT_TRUE(fc::ParseNumericLiteral("-5", &f));
    EXPECT_EQ(f, -5.f);
    EXPECT_TRUE(fc::ParseNumericLiteral("3.25", &f));
    for (const char* bad : {"-", ".5", "5.", "1.2.3", "5a", ""})
        EXPECT_FALSE(fc::ParseNumericLiteral(bad, &f)) << bad;
}

TEST(FormulaVocabulary, CaseAndAliases) {
    for (const char* src : {"a:IF(c>o,1,0)", "a:If(c>o,1,0)", "a:iff(c>o,1,0)"}) {
        Compiled c(src);
        ASSERT_TRUE(c.ok) << src;
        EXPECT_EQ(c.Text(), "a=if(close>open,1,0);\r\n.curveline(a,RGB(254,254,254),1);\r\n")
            << src;
    }
}

}  // namespace

namespace {

// Compiles and word tests from several threads at once: the shared tables
// are built once and every compile sees them whole.
TEST(FormulaCompiler, ParallelCompilesAgree) {
    const std::string src =
        "ma5: ma(close,5), colorred;\nx:=ma5*2;\ndrawtext(cross(c,ma5),l,'up'), colorgreen";
    std::vector<std::string> texts(8);
    std::vector<int> helperHits(8, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k) helperHits[i] += CParserHelper::IsFunc("ema") ? 1 : 0;
            Compiled c(src);
            texts[i] = c.Text();
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(texts[i], texts[0]);
        EXPECT_EQ(helperHits[i], 20);
    }
    EXPECT_FALSE(texts[0].empty());
}

}  // namespace
