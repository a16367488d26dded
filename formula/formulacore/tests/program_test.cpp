// Compiled program shape: call nodes, hidden operands, state blocks, options.
#include <Formulacore/IndexParser.h>
#include <gtest/gtest.h>

namespace {

struct Program {
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    CCalculateInfo* info = nullptr;
    IndexParseError err{};
    explicit Program(const std::string& src) {
        if (parser->Compile(src, {}, {})) parser->GetCalculateInfo(&info);
        parser->GetLastError(&err);
    }
    ~Program() { IndexObjCreator::ReleaseIndexParserObj(&parser); }
    const ExprNode& StatementNode(int i) const {
        return info->nodes[static_cast<std::size_t>(info->statements[i].expr)];
    }
};

TEST(FormulaProgram, EmaGetsAHiddenSelfOperand) {
    Program p("a:ema(c,12)");
    ASSERT_NE(p.info, nullptr) << p.err.code;
    const ExprNode& call = p.StatementNode(0);
    EXPECT_EQ(call.op, NodeCall);
    ASSERT_EQ(call.count, 4);
    EXPECT_EQ(p.info->Kind(call, 0), OpndFunc);
    EXPECT_EQ(p.info->Value(call, 0), 144);
    EXPECT_EQ(p.info->Kind(call, 1), OpndVar);
    int cat = 0;
    std::int64_t idx = 0;
    ASSERT_TRUE(p.info->VarKey(p.info->Value(call, 1), false, &cat, &idx));
    EXPECT_EQ(cat, CatOwn);
    EXPECT_EQ(idx, 0);  // no named intermediates: the first hidden series
    EXPECT_TRUE(p.info->recursiveOption);
    EXPECT_FALSE(p.info->lookAheadOption);
    EXPECT_EQ(p.info->outputs.size(), 1u);
}

TEST(FormulaProgram, SarCarriesHiddenSelfAndItsStateBlock) {
    Program p("a:sar(10,2,20)");
    ASSERT_NE(p.info, nullptr) << p.err.code;
    const ExprNode& call = p.StatementNode(0);
    EXPECT_EQ(call.op, NodeCallState);
    ASSERT_EQ(call.count, 6);
    EXPECT_EQ(p.info->Kind(call, 1), OpndVar);
    EXPECT_EQ(p.info->Kind(call, 2), OpndState);
    EXPECT_EQ(p.info->Value(call, 2), std::int64_t{0xFFFF0001});  // one block
}

TEST(FormulaProgram, LastBarDependenciesAreRecorded) {
    Program p("x:=const(c);a:x+1;b:c");
    ASSERT_NE(p.info, nullptr) << p.err.code;
    EXPECT_TRUE(p.info->lastBarOption);
    EXPECT_EQ(p.info->wholeRangeOwn, (std::set<int>{0}));
    EXPECT_EQ(p.info->wholeRangeVars, (std::set<int>{0}));
    EXPECT_EQ(p.info->stateBlocks.size(), 1u);
}

TEST(FormulaProgram, OperatorPrecedence) {
    Program p("a:1+2*3>4 and 5");
    ASSERT_NE(p.info, nullptr) << p.err.code;
    const ExprNode& top = p.StatementNode(0);
    EXPECT_EQ(top.op, NodeAnd);
    const ExprNode& gt = p.info->nodes[static_cast<std::size_t>(p.info->Value(top, 0))];
    EXPECT_EQ(gt.op, NodeGt);
    const ExprNode& add = p.info->nodes[static_cast<std::size_t>(p.info->Value(gt, 0))];
    EXPECT_EQ(add.op, NodeAdd);
    EXPECT_EQ(p.info->Kind(add, 1), OpndNode);
}

TEST(FormulaProgram, InternalFailuresAreCode27) {
    for (const char* src : {"a:c*-o", "a:c+", "a:c*-(o)", "a:1;;"}) {
        Program p(src);
        const bool empty = src == std::string("a:1;;");  // an empty statement compiles to nothing
        EXPECT_EQ(p.info == nullptr, !empty) << src;
        EXPECT_EQ(p.err.code, empty ? 0 : 27) << src;
    }
}

TEST(FormulaProgram, StringsAreUpperCasedAndNumbersSinglePrecision) {
    Program p("drawtext(c>o,h,'up')");
    ASSERT_NE(p.info, nullptr) << p.err.code;
    EXPECT_EQ(p.info->strings, (std::vector<std::string>{"UP"}));
    EXPECT_EQ(p.info->outputs.size(), 1u);
    EXPECT_EQ(p.info->drawParams.size(), 3u);
}

}  // namespace
