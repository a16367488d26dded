#include "engine/InternalParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "engine/ColumnEval.h"
#include "engine/FunctionTable.h"
#include "engine/Vocabulary.h"

namespace fc {
namespace {

constexpr int kOk = 0, kFail = 4, kNotAssign = 5002, kWasDrawing = 5006;
constexpr int kMaxOperands = 100;
// Brackets and calls nest by recursion; deeper formulas are refused, never
// allowed to exhaust the stack.
constexpr int kMaxDepth = 200;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsNameStart(char c) {
    return IsLetter(c) || static_cast<unsigned char>(c) >= 128 || c == '_' || c == '.';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || IsDigit(c);
}
bool IsOpChar(char c) {
    return c && std::strchr("+-*/^><=&|", c) != nullptr;
}

// Operator index (1-13) of an operator text; 0 when none.
int OperatorIndex(const std::string& s) {
    static const char* ops[] = {
        "", "|", "&", ">", "<", "=", ">=", "<=", "<>", "+", "^", "-", "*", "/"};
    for (int i = 1; i <= 13; ++i)
        if (s == ops[i]) return i;
    return 0;
}
// Node operation of each operator index.
const int kNodeOp[14] = {-1,     NodeOr, NodeAnd, NodeGt,    NodeLt,  NodeEq,  NodeGe,
                         NodeLe, NodeNe, NodeAdd, NodeBitOr, NodeSub, NodeMul, NodeDiv};

// 1: reduce the stacked operator (row) before pushing the incoming one (column).
bool ReduceFirst(int stacked, int incoming) {
    int ones;
    if (stacked == 1)
        ones = 1;
    else if (stacked == 2)
        ones = 2;
    else if (stacked <= 8)
        ones = 8;
    else if (stacked <= 11)
        ones = 11;
    else
        ones = 13;
    return incoming <= ones;
}

std::uint32_t FloatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

bool CZNZParser::SkipBlank() {
    while (pos_ < len_ && IsBlank(text_[pos_])) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }
    if (pos_ >= len_) {
        tokStart_ = len_;
        cur_ = 0;
        return false;
    }
    tokStart_ = pos_;
    cur_ = text_[pos_++];
    return true;
}

std::string CZNZParser::ReadName() {
    std::string n(1, cur_);
    while (pos_ < len_ && IsNameChar(text_[pos_])) n.push_back(text_[pos_++]);
    return n;
}

int CZNZParser::ReadOperator() {
    std::string s(1, cur_);
    while (pos_ < len_ && IsOpChar(text_[pos_]) && OperatorIndex(s + text_[pos_]) != 0)
        s.push_back(text_[pos_++]);
    return OperatorIndex(s);
}

bool CZNZParser::ReadNumberText(const std::string& t, float* value) {
    if (t.empty() || t.front() == '.' || t.back() == '.') return false;
    int points = 0, digits = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '.')
            ++points;
        else if (IsDigit(t[i]))
            ++digits;
        else if (!(t[i] == '-' && i == 0))
            return false;
    }
    if (points > 1 || digits == 0) return false;
    if (t.size() > 1 && t[0] == '-' && t[1] == '.') return false;
    *value = ToFloat(std::atof(t.c_str()));
    return true;
}

int CZNZParser::ReadNumber(float* value) {
    std::string t(1, cur_);
    while (pos_ < len_ && (IsDigit(text_[pos_]) || text_[pos_] == '.')) t.push_back(text_[pos_++]);
    if (pos_ >= len_) return kFail;
    if (IsNameStart(text_[pos_])) return kFail;
    return ReadNumberText(t, value) ? kOk : kFail;
}

int CZNZParser::ReadString(std::string* out) {
    std::string raw;
    while (true) {
        // cur_ is the opening quote.
        int i = pos_;
        std::string piece;
        bool closed = false;
        while (i < len_) {
            char c = text_[i];
            if (c == '\\' && i + 1 < len_) {
                piece.push_back(c);
                piece.push_back(text_[i + 1]);
                i += 2;
                continue;
            }
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\n') ++line_;
            piece.push_back(c);
            ++i;
        }
        if (!closed) return kFail;
        // An odd run of '%' right before the closing quote is a dangling format sign.
        int run = 0;
        for (int k = static_cast<int>(piece.size()) - 1; k >= 0 && piece[k] == '%'; --k) ++run;
        if (run % 2) return kFail;
        raw += piece;
        pos_ = i + 1;
        if (pos_ >= len_) return kFail;
        // Adjacent literals join.
        int save = pos_, saveLine = line_;
        if (SkipBlank() && cur_ == '"') continue;
        pos_ = save;
        line_ = saveLine;
        break;
    }
    std::string s;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            char n = raw[i + 1];
            if (n == '\\')
                s.push_back('\\');
            else if (n == 'R')
                s.push_back('\r');  // the text was upper-cased
            else if (n == 'N')
                s.push_back('\n');
            else if (n == 'T')
                s.push_back('\t');
            else if (n == '"')
                s.push_back('"');
            else {
                s.push_back('\\');
                s.push_back(n);
            }
            ++i;
        } else {
            s.push_back(raw[i]);
        }
    }
    *out = s;
    return kOk;
}

int CZNZParser::Find(const std::vector<std::string>& list, const std::string& name) const {
    // Every list has its index; the first entry of a name wins, as in a scan.
    const std::unordered_map<std::string, int>* index = nullptr;
    if (&list == &params_)
        index = &paramIndex_;
    else if (&list == &own_)
        index = &ownIndex_;
    else if (&list == &fields_)
        index = &fieldIndex_;
    else if (&list == &outputs_)
        index = &outputIndex_;
    if (!index) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == name) return static_cast<int>(i);
        return -1;
    }
    auto it = index->find(name);
    return it == index->end() ? -1 : it->second;
}

int CZNZParser::Parse(const InternalInput& in, CCalculateInfo* program) {
    if (!program) return kFail;
    p_ = program;
    text_ = ToUpper(in.text);
    std::size_t b = text_.find_first_not_of(' ');
    text_.erase(0, b == std::string::npos ? text_.size() : b);
    for (char tail : {' ', '\n', '\r'})
        while (!text_.empty() && text_.back() == tail) text_.pop_back();
    len_ = static_cast<int>(text_.size());
    pos_ = tokStart_ = line_ = 0;
    hidden_ = 0;
    drawing_ = false;
    auto up = [](const std::vector<std::string>& v) {
        std::vector<std::string> r;
        for (const auto& s : v) r.push_back(ToUpper(s));
        return r;
    };
    params_ = up(in.paramNames);
    own_ = up(in.ownNames);
    fields_ = up(in.fieldWords);
    outputs_ = up(in.outputNames);
    paramValues_ = in.paramValues;
    auto indexOf = [](const std::vector<std::string>& v, std::unordered_map<std::string, int>* m) {
        m->clear();
        for (std::size_t i = 0; i < v.size(); ++i) m->emplace(v[i], static_cast<int>(i));
    };
    indexOf(params_, &paramIndex_);
    indexOf(own_, &ownIndex_);
    indexOf(fields_, &fieldIndex_);
    indexOf(outputs_, &outputIndex_);
    p_->paramValues = paramValues_;
    p_->fieldIds.clear();
    for (const auto& f : fields_) p_->fieldIds.push_back(FieldCode(f));
    p_->slotCounter = static_cast<int>(own_.size());
    int st = ParseStatements();
    return st == kOk ? kOk : kFail;
}

int CZNZParser::ParseStatements() {
    while (pos_ < len_) {
        const int savePos = pos_, saveTok = tokStart_, saveLine = line_;
        const char saveCur = cur_;
        if (!SkipBlank()) return kFail;
        if (cur_ == '!') continue;
        if (IsNameStart(cur_)) {
            std::string name = ReadName();
            p_->statements.push_back(Statement{});
            Statement st{};
            int r = ParseTarget(&st);
            bool assign = r == kOk;
            if (r == kNotAssign) {
                pos_ = savePos;
                tokStart_ = saveTok;
                line_ = saveLine;
                cur_ = saveCur;
            } else if (r != kOk) {
                return r;
            }
            if (assign && cur_ != '=') return kFail;
            depMark_ = false;
            Operand v;
            r = ParseExpression(&v, false);
            if (r == kWasDrawing) {
                p_->statements.pop_back();
            } else {
                if (r != kOk) return r;
                if (v.kind == OpndEmpty) return kFail;
                st.expr = v.value;
                st.exprKind = v.kind;
                p_->statements.back() = st;
                if (assign && depMark_) {
                    int cat = 0;
                    std::int64_t idx = 0;
                    if (p_->VarKey(st.target, false, &cat, &idx)) {
                        if (cat == CatOutput)
                            p_->wholeRangeVars.insert(static_cast<int>(idx));
                        else
                            p_->wholeRangeOwn.insert(static_cast<int>(idx));
                    }
                }
            }
        } else if (cur_ == '(' || cur_ == '-' || IsDigit(cur_)) {
            pos_ = tokStart_;
            Operand v;
            int r = ParseExpression(&v, false);
            if (r != kOk) return r == kWasDrawing ? kFail : r;
            if (v.kind == OpndEmpty) return kFail;
            Statement st{};
            st.expr = v.value;
            st.exprKind = v.kind;
            p_->statements.push_back(st);
        } else {
            return kFail;
        }
        if (cur_ != ';') return kFail;
    }
    return kOk;
}

int CZNZParser::ParseTarget(Statement* st) {
    if (drawing_) return kFail;
    const std::string name = text_.substr(tokStart_, pos_ - tokStart_);
    if (Find(params_, name) >= 0 || Find(fields_, name) >= 0) return kFail;
    if (Find(outputs_, name) < 0 && Find(own_, name) < 0) return kNotAssign;
    const std::size_t nodesBefore = p_->nodes.size(), poolBefore = p_->opKinds.size();
    const std::size_t varsBefore = p_->variables.size(), stringsBefore = p_->strings.size();
    int node = -1;
    int r = ParseVariable(name, &node);
    if (r != kOk) return r;
    if (cur_ != '=') {
        // Not an assignment: drop what was built; the name is read again.
        p_->nodes.resize(nodesBefore);
        p_->opKinds.resize(poolBefore);
        p_->opValues.resize(poolBefore);
        p_->variables.resize(varsBefore);
        p_->strings.resize(stringsBefore);
        return kNotAssign;
    }
    const ExprNode& n = p_->nodes[node];
    if (p_->Kind(n, 1) != OpndConst || static_cast<std::uint32_t>(p_->Value(n, 1)) != 0)
        return kFail;
    p_->variables.push_back(node);
    st->target = static_cast<std::int64_t>(p_->variables.size()) - 1;
    st->targetKind = OpndVar;
    return kOk;
}

int CZNZParser::ParseArgs(std::vector<int>* kinds, std::vector<std::int64_t>* values,
                          bool dropEmpty) {
    // cur_ is '('.
    bool firstArg = true;
    while (true) {
        Operand a;
        int r = ParseExpression(&a, !firstArg);
        if (r != kOk) return r == kWasDrawing ? kFail : r;
        if (a.kind != OpndEmpty || !dropEmpty) {
            if (a.kind == OpndEmpty && !firstArg) return kFail;
            if (a.kind != OpndEmpty) {
                kinds->push_back(a.kind);
                values->push_back(a.value);
            }
        }
        if (static_cast<int>(kinds->size()) > kMaxOperands) return kFail;
        firstArg = false;
        if (cur_ == ',') continue;
        if (cur_ == ')') return kOk;
        return kFail;
    }
}

bool CZNZParser::ConstArgOk(int kind, std::int64_t value, int depth) const {
    if (kind == OpndConst || kind == OpndParam) return true;
    if (kind != OpndNode || depth > kMaxDepth) return false;
    const ExprNode& n = p_->nodes[static_cast<std::size_t>(value)];
    if (n.op == NodeVar || n.op == NodeCall || n.op == NodeCallState || n.count != 2) return false;
    return ConstArgOk(p_->Kind(n, 0), p_->Value(n, 0), depth + 1) &&
           ConstArgOk(p_->Kind(n, 1), p_->Value(n, 1), depth + 1);
}

int CZNZParser::ParseVariable(const std::string& name, int* node) {
    int cat, idx;
    if ((idx = Find(fields_, name)) >= 0)
        cat = CatField;
    else if ((idx = Find(outputs_, name)) >= 0)
        cat = CatOutput;
    else if ((idx = Find(own_, name)) >= 0)
        cat = CatOwn;
    else
        return kFail;
    if (!SkipBlank()) return kFail;
    std::vector<int> kinds{cat, OpndConst};
    std::vector<std::int64_t> values{idx, 0};
    if (cur_ == '[') {
        Operand off;
        int r = ParseExpression(&off, false);
        if (r != kOk) return r == kWasDrawing ? kFail : r;
        if (cur_ != ']' || off.kind == OpndEmpty) return kFail;
        if (drawing_ && off.kind != OpndConst && off.kind != OpndParam) return kFail;
        kinds[1] = off.kind;
        values[1] = off.value;
        if (!SkipBlank()) return kFail;
    }
    if (cur_ == '(') {
        int r = ParseArgs(&kinds, &values, false);
        if (r != kOk) return r;
        if (!SkipBlank()) return kFail;
    }
    const int count = static_cast<int>(kinds.size());
    if (cat == CatOwn && count != 2) return kFail;
    if (cat == CatOutput) {
        if (!drawing_ && count != 2) return kFail;
        if (drawing_ && count != static_cast<int>(params_.size()) + 2) return kFail;
    }
    for (int i = 2; i < count; ++i)
        if (!ConstArgOk(kinds[i], values[i], 0)) return kFail;
    *node = p_->AddNode(NodeVar, kinds.data(), values.data(), count);
    return kOk;
}

int CZNZParser::ParseCall(const std::string& name, int* node) {
    int code = -1;
    const int row = FindFunctionRow(name, &code);
    if (row < 0) return kFail;
    const FunctionRow& fr = RowAt(row);
    if (fr.flags & FlagRecursive) p_->recursiveOption = true;
    if (fr.flags & FlagLookAhead) p_->lookAheadOption = true;
    if (fr.flags & FlagLastBar) p_->lastBarOption = true;
    std::vector<int> kinds{OpndFunc};
    std::vector<std::int64_t> values{code};
    const bool state = (fr.flags & FlagStateMask) != 0;
    if (state) {
        std::int64_t sv = 0;
        AllocateState(row, &sv, &p_->slotCounter);
        kinds.push_back(OpndState);
        values.push_back(sv);
        if (fr.flags & FlagLastBar)
            p_->stateBlocks.insert(
                {static_cast<int>(sv & 0xFFFF), static_cast<int>((sv >> 16) & 0xFFFF)});
    }
    if (!SkipBlank()) return kFail;
    if (cur_ == '(') {
        int r = ParseArgs(&kinds, &values, true);
        if (r != kOk) return r;
        if (!SkipBlank()) return kFail;
    }
    const int op = state ? NodeCallState : NodeCall;
    int count = static_cast<int>(kinds.size());
    int n = p_->AddNode(op, kinds.data(), values.data(), count);
    if (CheckCall(*p_, p_->nodes[n], drawing_) == kOk) {
        *node = n;
        return kOk;
    }
    const int argc = fr.argc & 0x07FFFFFF;
    if (!(fr.flags & FlagOwnResult)) return kFail;
    if (!((op == NodeCall && count == argc) || (op == NodeCallState && count == argc + 1)))
        return kFail;
    // The function reads its own earlier result: give it a hidden series.
    const std::int64_t hiddenIndex = hidden_ + static_cast<std::int64_t>(own_.size());
    const int hk[2] = {CatOwn, OpndConst};
    const std::int64_t hv[2] = {hiddenIndex, 0};
    const int entry = p_->AddNode(NodeVar, hk, hv, 2);
    auto& table = drawing_ ? p_->drawParams : p_->variables;
    table.push_back(entry);
    ++hidden_;
    ++p_->slotCounter;
    kinds.insert(kinds.begin() + 1, OpndVar);
    values.insert(values.begin() + 1, static_cast<std::int64_t>(table.size()) - 1);
    n = p_->AddNode(op, kinds.data(), values.data(), count + 1);
    if (PlainCheck(*p_, p_->nodes[n]) != kOk) return kFail;
    *node = n;
    return kOk;
}

bool CZNZParser::DrawArgOk(int kind, std::int64_t value, int depth) const {
    switch (kind) {
        case OpndConst:
        case OpndParam:
        case OpndFunc:
        case OpndState:
        case OpndString:
        case OpndVar:
            return true;
        case OpndNode: {
            if (depth > kMaxDepth) return false;
            const ExprNode& n = p_->nodes[static_cast<std::size_t>(value)];
            bool opNode = (n.op >= 0 && n.op <= 12) || n.op == NodeBitOr;
            bool call = false;
            if (n.op == NodeCall || n.op == NodeCallState) {
                int code = n.count > 0 ? static_cast<int>(p_->Value(n, 0)) : -1;
                call = !ReadsOwnResult(code);
            }
            if (!opNode && !call) return false;
            for (int i = 0; i < n.count; ++i)
                if (!DrawArgOk(p_->Kind(n, i), p_->Value(n, i), depth + 1)) return false;
            return true;
        }
        default:
            return false;
    }
}

int CZNZParser::ParseDrawing(const std::string& name) {
    const bool saved = drawing_;
    drawing_ = true;
    const int savedCounter = p_->slotCounter;
    p_->slotCounter = 0;
    int node = -1;
    int r = ParseCall(name, &node);
    const int reached = p_->slotCounter;
    p_->slotCounter = savedCounter;
    drawing_ = saved;
    if (r != kOk) return r;
    const ExprNode& n = p_->nodes[node];
    if (n.op != NodeCall || p_->Kind(n, 0) != OpndFunc) return kFail;
    const int argc = ArgCountByCode(static_cast<int>(p_->Value(n, 0)));
    if (n.count - 1 < argc) return kFail;
    for (int i = 1; i < n.count; ++i)
        if (!DrawArgOk(p_->Kind(n, i), p_->Value(n, i), 0)) return kFail;
    Statement st{};
    st.stmtKind = 3;
    st.exprKind = OpndNode;
    st.targetKind = 1;
    st.expr = node;
    st.target = reached;
    p_->outputs.push_back(st);
    return kOk;
}

int CZNZParser::ParseExpression(Operand* out, bool afterComma) {
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& x) : d(x) { ++d; }
        ~DepthGuard() { --d; }
    } guard(exprDepth_);
    if (exprDepth_ > kMaxDepth) return kFail;
    out->kind = OpndEmpty;
    out->value = 0;
    std::vector<Operand> operands;
    std::vector<int> ops;
    auto reduceTop = [&]() {
        if (operands.size() < 2) return false;
        Operand b = operands.back();
        operands.pop_back();
        Operand a = operands.back();
        operands.pop_back();
        const int k[2] = {a.kind, b.kind};
        const std::int64_t v[2] = {a.value, b.value};
        int n = p_->AddNode(kNodeOp[ops.back()], k, v, 2);
        ops.pop_back();
        operands.push_back({n, OpndNode});
        return true;
    };
    auto finish = [&]() {
        while (!ops.empty())
            if (!reduceTop()) return kFail;
        if (operands.empty()) return kOk;  // empty expression
        if (operands.size() != 1) return kFail;
        *out = operands.back();
        return kOk;
    };
    if (!SkipBlank()) return afterComma ? kFail : finish();
    bool afterOperator = false;
    while (true) {
        Operand o;
        if (IsNameStart(cur_)) {
            const std::string name = ReadName();
            int idx;
            std::uint32_t cv = 0;
            if ((idx = Find(params_, name)) >= 0) {
                o.kind = OpndParam;
                o.value = idx;
                if (drawing_)
                    o.value = p_->AddDrawParam(name, idx < static_cast<int>(paramValues_.size())
                                                         ? paramValues_[idx]
                                                         : 0.f);
                if (!SkipBlank()) return kFail;
            } else if (LookupInternalConstant(name, &cv)) {
                o.kind = OpndConst;
                o.value = cv;
                if (!SkipBlank()) return kFail;
            } else if (Find(fields_, name) >= 0 || Find(outputs_, name) >= 0 ||
                       Find(own_, name) >= 0) {
                int node = -1;
                int r = ParseVariable(name, &node);
                if (r != kOk) return r;
                auto& table = drawing_ ? p_->drawParams : p_->variables;
                table.push_back(node);
                o.kind = OpndVar;
                o.value = static_cast<std::int64_t>(table.size()) - 1;
                int oi = Find(outputs_, name), wi = Find(own_, name);
                if (Find(fields_, name) < 0) {
                    if (oi >= 0 && p_->wholeRangeVars.count(oi))
                        depMark_ = true;
                    else if (oi < 0 && wi >= 0 && p_->wholeRangeOwn.count(wi))
                        depMark_ = true;
                }
            } else {
                int code = -1;
                int row = FindFunctionRow(name, &code);
                if (row < 0) return kFail;
                if (RowAt(row).flags & FlagDrawing) {
                    if (drawing_ || !operands.empty() || !ops.empty()) return kFail;
                    int r = ParseDrawing(name);
                    return r == kOk ? kWasDrawing : r;
                }
                int node = -1;
                int r = ParseCall(name, &node);
                if (r != kOk) return r;
                if (RowAt(row).flags & FlagLastBar) depMark_ = true;
                o.kind = OpndNode;
                o.value = node;
            }
        } else if (cur_ == '-' || IsDigit(cur_)) {
            float f = 0;
            if (ReadNumber(&f) != kOk) return kFail;
            o.kind = OpndConst;
            o.value = FloatBits(f);
            if (!SkipBlank()) return kFail;
        } else if (cur_ == '"') {
            std::string s;
            if (ReadString(&s) != kOk) return kFail;
            p_->strings.push_back(s);
            o.kind = OpndString;
            o.value = static_cast<std::int64_t>(p_->strings.size()) - 1;
            if (!SkipBlank()) return kFail;
        } else if (cur_ == '(') {
            Operand inner;
            int r = ParseExpression(&inner, false);
            if (r != kOk) return r == kWasDrawing ? kFail : r;
            if (cur_ != ')' || inner.kind == OpndEmpty) return kFail;
            o = inner;
            if (!SkipBlank()) return kFail;
        } else {
            if (afterOperator || (afterComma && operands.empty())) return kFail;
            return finish();
        }
        operands.push_back(o);
        afterOperator = false;
        if (!IsOpChar(cur_)) return finish();
        const int opi = ReadOperator();
        if (opi == 0) return kFail;
        while (!ops.empty() && ReduceFirst(ops.back(), opi))
            if (!reduceTop()) return kFail;
        ops.push_back(opi);
        afterOperator = true;
        if (!SkipBlank()) return finish();
    }
}

}  // namespace fc
