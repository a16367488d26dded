#pragma once
// The compiled program of one formula. Nodes live in one arena per program:
// an operand of kind 7 holds the index of a node in `nodes`, and every
// node's operands are a slice of the two parallel operand pools. Nothing is
// shared between nodes, and destroying the program frees everything at once.
#include <Formulacore/FormulacoreExport.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Operand kinds.
enum : int {
    OpndEmpty = 0,
    OpndConst = 1,    // low 32 bits: single-precision float bits or an internal constant
    OpndParam = 2,    // index into paramValues
    OpndNode = 7,     // index into nodes
    OpndFunc = 9,     // function code (operand 0 of a call)
    OpndRow = 10,     // dispatch row (operand 0 of a call)
    OpndState = 11,   // state blocks: low 16 bits first, next 16 bits second (0xFFFF none)
    OpndString = 13,  // index into strings
    OpndVar = 14,     // index into variables (drawParams inside drawing arguments)
};

// Storage categories of variable entries.
enum : int { CatField = 3, CatOutput = 4, CatOwn = 5, CatState = 11 };

// Node operations.
enum : int {
    NodeAdd = 0,
    NodeSub = 1,
    NodeMul = 2,
    NodeDiv = 3,
    NodeAnd = 4,
    NodeOr = 5,
    NodeGt = 6,
    NodeLt = 7,
    NodeEq = 8,
    NodeGe = 9,
    NodeLe = 10,
    NodeNe = 11,
    NodeVar = 13,
    NodeCall = 14,
    NodeCallState = 15,
    NodeBitOr = 16,
};

struct ExprNode {
    int op = 0;
    int count = 0;
    std::uint32_t first = 0;  // index of operand 0 in the operand pools
};

struct Statement {
    std::int64_t target = 0;
    std::int64_t expr = 0;
    int stmtKind = 0;    // 0 ordinary; 3 drawing line
    int targetKind = 0;  // 0 none; 14 a variable; 1 drawing line
    int exprKind = 0;
};

class FORMULACORE_EXPORT CCalculateInfo {
public:
    CCalculateInfo() = default;
    virtual ~CCalculateInfo() = default;
    CCalculateInfo(const CCalculateInfo&) = delete;
    CCalculateInfo& operator=(const CCalculateInfo&) = delete;

    int slotCounter = 0;
    std::vector<float> paramValues;
    std::vector<float> drawParamValues;
    std::vector<std::string> drawParamNames;
    std::vector<Statement> statements;
    std::vector<Statement> outputs;
    std::vector<std::int32_t> variables;  // node indices of variable entries
    std::vector<std::int32_t> drawParams;
    std::vector<std::string> strings;
    std::vector<int> fieldIds;
    bool recursiveOption = false;
    bool lookAheadOption = false;
    bool lastBarOption = false;
    std::set<int> wholeRangeVars;
    std::set<int> wholeRangeOwn;
    std::set<std::pair<int, int>> stateBlocks;

    // The arena.
    std::vector<ExprNode> nodes;
    std::vector<int> opKinds;
    std::vector<std::int64_t> opValues;

    int Kind(const ExprNode& n, int i) const { return opKinds[n.first + i]; }
    std::int64_t Value(const ExprNode& n, int i) const { return opValues[n.first + i]; }

    // Appends a node with the given operands; returns its index.
    int AddNode(int op, const int* kinds, const std::int64_t* values, int count);
    // Index of the drawing parameter `name`, appended with `value` when new.
    int AddDrawParam(const std::string& name, float value);
    // Storage key (category, index) of a variable entry; false when the entry is missing.
    bool VarKey(std::int64_t entry, bool drawTable, int* category, std::int64_t* index) const;
};
