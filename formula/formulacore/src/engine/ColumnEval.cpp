#include "engine/ColumnEval.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "engine/Builtins.h"
#include "engine/FunctionTable.h"
#include "engine/FusedRecursions.h"
#include "engine/PerBarEval.h"
#include "engine/RepeatedCalls.h"

namespace fc {

double PackWord(std::uint32_t w) {
    const std::uint64_t sign = static_cast<std::uint64_t>(w >> 31) << 63;
    const std::uint32_t exp = (w >> 23) & 0xFFu;
    std::uint64_t man = w & 0x7FFFFFu;
    std::uint64_t bits;
    if (exp == 0xFF) {
        bits = sign | (0x7FFull << 52) | (man << 29);
    } else if (exp != 0) {
        bits = sign | (static_cast<std::uint64_t>(exp - 127 + 1023) << 52) | (man << 29);
    } else if (man == 0) {
        bits = sign;
    } else {
        // Denormal single: normalise by hand.
        int p = 22;
        while (!(man & (1ull << p))) --p;
        const std::uint64_t e = static_cast<std::uint64_t>(p - 149 + 1023);
        bits = sign | (e << 52) | ((man << (52 - p)) & ((1ull << 52) - 1));
    }
    return std::bit_cast<double>(bits);
}

std::uint32_t UnpackWord(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const std::uint32_t sign = static_cast<std::uint32_t>(bits >> 63) << 31;
    const int e = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t man = bits & ((1ull << 52) - 1);
    if (e == 0x7FF) return sign | (0xFFu << 23) | static_cast<std::uint32_t>(man >> 29);
    if (e == 0) return sign;
    const int fe = e - 1023 + 127;
    if (fe >= 0xFF) return sign | (0xFFu << 23);
    if (fe >= 1)
        return sign | (static_cast<std::uint32_t>(fe) << 23) |
               static_cast<std::uint32_t>(man >> 29);
    // Denormal single.
    const int shift = 29 + (1 - fe);
    if (shift >= 53) return sign;
    return sign | static_cast<std::uint32_t>(((1ull << 52) | man) >> shift);
}

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolColumns = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolColumns = false;
#else
constexpr bool kPoolColumns = true;
#endif
#else
constexpr bool kPoolColumns = true;
#endif

// Set when the thread's cache is gone (thread exit, then static
// destruction): columns freed after that go straight to the allocator.
thread_local bool t_cacheGone = false;
struct BlockCache {
    std::vector<std::pair<std::size_t, void*>> blocks;
    std::size_t bytes = 0;  // held in `blocks`
    ~BlockCache() {
        t_cacheGone = true;
        for (auto& b : blocks) ::operator delete(b.second);
    }
};
thread_local BlockCache t_blocks;
// A pass over a long formula holds a few hundred columns between passes
// (the kept columns among them); the cache holds that many, up to a size.
constexpr std::size_t kCachedBlocks = 512;
constexpr std::size_t kCachedBytes = std::size_t{32} << 20;
constexpr std::size_t kSmallBlock = 4096;  // small blocks are cheap for malloc itself
}  // namespace

void* TakeColumnBlock(std::size_t bytes) {
    if (kPoolColumns && bytes >= kSmallBlock && !t_cacheGone) {
        auto& v = t_blocks.blocks;
        for (std::size_t i = v.size(); i-- > 0;)
            if (v[i].first == bytes) {
                void* p = v[i].second;
                t_blocks.bytes -= bytes;
                v[i] = v.back();
                v.pop_back();
                return p;
            }
    }
    return ::operator new(bytes);
}

void GiveColumnBlock(void* p, std::size_t bytes) {
    if (kPoolColumns && bytes >= kSmallBlock && !t_cacheGone &&
        t_blocks.blocks.size() < kCachedBlocks && t_blocks.bytes + bytes <= kCachedBytes) {
        t_blocks.blocks.push_back({bytes, p});
        t_blocks.bytes += bytes;
        return;
    }
    ::operator delete(p);
}

namespace {

constexpr int kOk = 0, kFail = 4;

double Widen(std::int64_t bits) {
    return PackWord(static_cast<std::uint32_t>(bits));
}

bool Truth(double v) {
    return std::fabs(v) > kEps;
}

double ApplyOp(int op, double a, double b) {
    switch (op) {
        case NodeAdd:
            return a + b;
        case NodeSub:
            return a - b;
        case NodeMul:
            return a * b;
        case NodeDiv:
            return std::fabs(b) <= kEps ? 0.0 : a / b;
        case NodeAnd:
            return (Truth(a) && Truth(b)) ? 1.0 : 0.0;
        case NodeOr:
            return (Truth(a) || Truth(b)) ? 1.0 : 0.0;
        case NodeGt:
            return a - b > kEps ? 1.0 : 0.0;
        case NodeLt:
            return b - a > kEps ? 1.0 : 0.0;
        case NodeEq:
            return std::fabs(a - b) <= kEps ? 1.0 : 0.0;
        case NodeGe:
            return (std::fabs(a - b) <= kEps || a - b > kEps) ? 1.0 : 0.0;
        case NodeLe:
            return (std::fabs(a - b) <= kEps || b - a > kEps) ? 1.0 : 0.0;
        case NodeNe:
            return std::fabs(a - b) > kEps ? 1.0 : 0.0;
        case NodeBitOr:
            return std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) |
                                         std::bit_cast<std::uint64_t>(b));
        default:
            return 0.0;
    }
}

// An invalid (or failed) left operand decides alone: the right one is not
// looked at, so its failure at that bar does not count.
template <typename F>
void Combine(const double* pa, const double* pb, double* po, std::size_t n, F f) {
    if (po != pa && po != pb) {
        // The operands stay intact: compute at once, and learn in the same
        // pass whether both were numbers throughout; if not, compute again.
        std::uint64_t carry = 0;
        for (std::size_t t = 0; t < n; ++t) {
            carry |= NotFiniteCarry(pa[t]) | NotFiniteCarry(pb[t]);
            po[t] = f(pa[t], pb[t]);
        }
        if (IsFiniteCarry(carry)) return;
    } else if (AllFinite(pa, n) && AllFinite(pb, n)) {
        // Two numbers at every bar: one straight loop the compiler can widen.
        for (std::size_t t = 0; t < n; ++t) po[t] = f(pa[t], pb[t]);
        return;
    }
    for (std::size_t t = 0; t < n; ++t) {
        const double x = pa[t], y = pb[t];
        if (x == x && y == y) {
            po[t] = f(x, y);  // two numbers: the common case
        } else if (IsFailed(x) || IsInvalid(x)) {
            po[t] = x;
        } else if (IsFailed(y) || IsInvalid(y)) {
            po[t] = y;
        } else {
            po[t] = f(x, y);
        }
    }
}

// The same for a right operand that is one number at every bar.
template <typename F>
void CombineScalar(const double* pa, double y, double* po, std::size_t n, F f) {
    if (po != pa) {
        std::uint64_t carry = 0;
        for (std::size_t t = 0; t < n; ++t) {
            carry |= NotFiniteCarry(pa[t]);
            po[t] = f(pa[t], y);
        }
        if (IsFiniteCarry(carry)) return;
    } else if (AllFinite(pa, n)) {
        for (std::size_t t = 0; t < n; ++t) po[t] = f(pa[t], y);
        return;
    }
    for (std::size_t t = 0; t < n; ++t) {
        const double x = pa[t];
        po[t] = (IsFailed(x) || IsInvalid(x)) ? x : f(x, y);
    }
}

template <typename F>
void CombineAny(const double* a, const double* b, double y, double* out, std::size_t n, F f) {
    if (b)
        Combine(a, b, out, n, f);
    else
        CombineScalar(a, y, out, n, f);
}

// One loop per operator, so the operation is not chosen again at every bar.
// `out` may be `a` itself. `b` null: the right operand is `y` at every bar.
void ApplyColumns(int op, const double* a, const double* b, double y, double* out, std::size_t n) {
    switch (op) {
        case NodeAdd:
            return CombineAny(a, b, y, out, n, [](double p, double q) { return p + q; });
        case NodeSub:
            return CombineAny(a, b, y, out, n, [](double p, double q) { return p - q; });
        case NodeMul:
            return CombineAny(a, b, y, out, n, [](double p, double q) { return p * q; });
        case NodeDiv:
            // Dividing always (by 1 where the divisor is near zero) and then
            // selecting lets the loop widen; the quotients kept are the same.
            return CombineAny(a, b, y, out, n, [](double p, double q) {
                const bool zero = std::fabs(q) <= kEps;
                const double r = p / (zero ? 1.0 : q);
                return zero ? 0.0 : r;
            });
        case NodeGt:
            return CombineAny(a, b, y, out, n,
                              [](double p, double q) { return static_cast<double>(p - q > kEps); });
        case NodeLt:
            return CombineAny(a, b, y, out, n,
                              [](double p, double q) { return static_cast<double>(q - p > kEps); });
        // A select of 1 or 0 rather than a widened truth value: the loop
        // then stays in packed compares.
        case NodeAnd:
            return CombineAny(a, b, y, out, n, [](double p, double q) {
                return ((std::fabs(p) > kEps) & (std::fabs(q) > kEps)) ? 1.0 : 0.0;
            });
        case NodeOr:
            return CombineAny(a, b, y, out, n, [](double p, double q) {
                return ((std::fabs(p) > kEps) | (std::fabs(q) > kEps)) ? 1.0 : 0.0;
            });
        default:
            return CombineAny(a, b, y, out, n,
                              [op](double p, double q) { return ApplyOp(op, p, q); });
    }
}

}  // namespace

int ColumnContext::EvalVar(std::int64_t entry, bool drawTable, Column* out) {
    int cat = 0;
    std::int64_t idx = 0;
    if (!program->VarKey(entry, drawTable, &cat, &idx)) return kFail;
    if (cat == CatField) {
        if (idx < 0 || idx >= static_cast<std::int64_t>(program->fieldIds.size())) return kFail;
        const int code = program->fieldIds[static_cast<std::size_t>(idx)];
        if (code >= 1 && code <= 500) {
            const Column* f = FieldColumn(code);
            if (!f) return kFail;
            *out = *f;
            return kOk;
        }
        if (code >= 501 && code <= 1000) {
            if (!stockCache) {
                out->assign(static_cast<std::size_t>(bars), NotComputedValue());
                return kFail;
            }
            double v = 0;
            bool ok = false;
            if (auto it = stockCache->find(code); it != stockCache->end()) {
                v = it->second;
                ok = true;
            } else if (source && source->GetStockValue(code, &v)) {
                ok = true;
                if (!IsReserved(v)) (*stockCache)[code] = v;
            }
            out->assign(static_cast<std::size_t>(bars), ok ? v : InvalidValue());
        } else {
            out->assign(static_cast<std::size_t>(bars), 0.0);
        }
        return kOk;
    }
    if (auto it = vars.find({cat, idx}); it != vars.end())
        *out = it->second;
    else
        out->assign(static_cast<std::size_t>(bars), NotComputedValue());
    return kOk;
}

int ColumnContext::Eval(int kind, std::int64_t value, Column* out, bool drawTable) {
    if (stop && stop->load(std::memory_order_relaxed)) return kFail;
    const std::size_t n = static_cast<std::size_t>(bars);
    switch (kind) {
        case OpndEmpty:
            out->assign(n, 0.0);
            return kOk;
        case OpndConst:
            out->assign(n, Widen(value));
            return kOk;
        case OpndString:
            out->assign(n, Widen(value));
            return kOk;
        case OpndParam:
            if (value < 0 || value >= static_cast<std::int64_t>(program->paramValues.size()))
                return kFail;
            out->assign(n,
                        static_cast<double>(program->paramValues[static_cast<std::size_t>(value)]));
            return kOk;
        case OpndVar:
            return EvalVar(value, drawTable, out);
        case OpndNode: {
            if (value < 0 || value >= static_cast<std::int64_t>(program->nodes.size()))
                return kFail;
            const ExprNode& node = program->nodes[static_cast<std::size_t>(value)];
            if (memory && (node.op == NodeCall || node.op == NodeCallState)) {
                Column& kept = memory->nodes[value];
                const int s = EvalCall(node, &kept);
                if (s == kOk) *out = kept;
                return s;
            }
            if (node.op == NodeCall || node.op == NodeCallState) return EvalCall(node, out);
            if (!((node.op >= 0 && node.op <= 11) || node.op == NodeBitOr) || node.count != 2)
                return kFail;
            ArgColumn a, b;
            const int rightKind = program->Kind(node, 1);
            const std::int64_t rightValue = program->Value(node, 1);
            // Two recursions side by side; nothing narrows the right one then.
            const bool paired =
                EvalRecursionPair(*this, program->Kind(node, 0), program->Value(node, 0), rightKind,
                                  rightValue, &a, &b);
            if (!paired) {
                if (int s = EvalRef(program->Kind(node, 0), program->Value(node, 0), &a, drawTable))
                    return s;
            }
            // A literal or parameter on the right is read as one number.
            double scalar = 0;
            bool haveScalar = false;
            if (rightKind == OpndConst) {
                scalar = Widen(rightValue);
                haveScalar = scalar == scalar;
            } else if (rightKind == OpndParam && rightValue >= 0 &&
                       rightValue < static_cast<std::int64_t>(program->paramValues.size())) {
                scalar =
                    static_cast<double>(program->paramValues[static_cast<std::size_t>(rightValue)]);
                haveScalar = scalar == scalar;
            }
            if (paired) {
                // Both operands are computed (a call is never one number).
            } else if (!haveScalar) {
                if (int s = EvalGuarded(a, rightKind, rightValue, &b, drawTable)) return s;
            } else if (stop && stop->load(std::memory_order_relaxed)) {
                return kFail;
            }
            const double* right = haveScalar ? nullptr : b.data();
            if (memory) {
                // The kept column of this node: bars before `from` hold their values.
                Column& kept = memory->nodes[value];
                const std::size_t start = kept.size() >= static_cast<std::size_t>(from)
                                              ? static_cast<std::size_t>(from)
                                              : 0;
                kept.resize(a.size());
                if (start < a.size())
                    ApplyColumns(node.op, a.data() + start, right ? right + start : nullptr, scalar,
                                 kept.data() + start, a.size() - start);
                if (out) *out = kept;  // null: the caller lends the kept column
            } else if (!a.Lent()) {
                // The left column is this node's own: the result overwrites it.
                Column& own = a.Own();
                ApplyColumns(node.op, own.data(), right, scalar, own.data(), own.size());
                *out = std::move(own);
            } else {
                out->resize(a.size());
                ApplyColumns(node.op, a.data(), right, scalar, out->data(), a.size());
            }
            return kOk;
        }
        default:
            return kFail;
    }
}

// A field is read from the source once per pass and lent to every reader.
const Column* ColumnContext::FieldColumn(int code) {
    if (!source) return nullptr;
    // A kept field is read again from `from` on only.
    int lo = 0;
    Column* keptField = nullptr;
    if (memory) {
        keptField = &memory->fields[code];
        if (!fieldsRead_.insert(code).second) return keptField;
        if (from > 0 && keptField->size() >= static_cast<std::size_t>(from)) lo = from;
    } else if (auto it = fields_.find(code); it != fields_.end()) {
        return &it->second;
    }
    Column& out = keptField ? *keptField : fields_[code];
    out.resize(static_cast<std::size_t>(bars));
    bool read = false;
    if (columns && lo < bars) {
        // The presence marks live as long as the thread: a pass reads
        // several fields, each as long as the series.
        thread_local std::vector<unsigned char> has;
        if (has.size() < static_cast<std::size_t>(bars)) has.resize(static_cast<std::size_t>(bars));
        if (columns->GetColumn(code, lo, bars - lo, out.data() + lo, has.data())) {
            // Bars without data are few: find them a word at a time.
            const unsigned char* h = has.data();
            const unsigned char* end = h + (bars - lo);
            for (auto* z = static_cast<const unsigned char*>(std::memchr(h, 0, end - h)); z;
                 z = static_cast<const unsigned char*>(std::memchr(z + 1, 0, end - z - 1)))
                out[static_cast<std::size_t>(lo + (z - h))] = InvalidValue();
            read = true;
        }
    }
    if (!read)
        for (int t = lo; t < bars; ++t) {
            double v = 0;
            out[static_cast<std::size_t>(t)] = source->GetValue(code, t, &v) ? v : InvalidValue();
        }
    return &out;
}

int ColumnContext::EvalRef(int kind, std::int64_t value, ArgColumn* out, bool drawTable) {
    if (kind == OpndVar) {
        if (stop && stop->load(std::memory_order_relaxed)) return kFail;
        int cat = 0;
        std::int64_t idx = 0;
        if (!program->VarKey(value, drawTable, &cat, &idx)) return kFail;
        if (cat == CatField) {
            if (idx >= 0 && idx < static_cast<std::int64_t>(program->fieldIds.size())) {
                const int code = program->fieldIds[static_cast<std::size_t>(idx)];
                if (code >= 1 && code <= 500) {
                    const Column* f = FieldColumn(code);
                    if (!f) return kFail;
                    out->Lend(f);
                    return kOk;
                }
            }
        } else if (auto it = vars.find({cat, idx}); it != vars.end()) {
            out->Lend(&it->second);
            return kOk;
        }
    }
    if (memory && kind == OpndNode) return EvalNodeKept(value, out, drawTable);
    return Eval(kind, value, out->Scratch(), drawTable);
}

// A node's column computed into its kept column and lent from there.
int ColumnContext::EvalNodeKept(std::int64_t index, ArgColumn* out, bool drawTable) {
    if (index < 0 || index >= static_cast<std::int64_t>(program->nodes.size())) return kFail;
    const ExprNode& node = program->nodes[static_cast<std::size_t>(index)];
    if (node.op == NodeCall || node.op == NodeCallState) {
        if (stop && stop->load(std::memory_order_relaxed)) return kFail;
        Column& kept = memory->nodes[index];
        const int s = EvalCall(node, &kept);
        if (s == kOk) out->Lend(&kept);
        return s;
    }
    // Operators fill their kept column themselves.
    const int s = Eval(OpndNode, index, nullptr, drawTable);
    if (s == kOk) out->Lend(&memory->nodes[index]);
    return s;
}

bool ColumnContext::CallKeepsState(const ExprNode& node) const {
    if (node.op == NodeCallState) return true;
    if (node.op != NodeCall || node.count < 1) return false;
    const std::int64_t id = program->Value(node, 0);
    int code = -1;
    if (program->Kind(node, 0) == OpndFunc) {
        code = static_cast<int>(static_cast<std::uint32_t>(id));
    } else if (program->Kind(node, 0) == OpndRow) {
        const int row = static_cast<int>(static_cast<std::uint32_t>(id));
        if (row >= 0 && row < kDispatchRows) code = DispatchTable()[row].code;
    }
    return code >= 0 && (ReadsOwnResult(code) || code == kRandCode);
}

bool ColumnContext::KeepsState(int kind, std::int64_t value) {
    if (kind != OpndNode || value < 0 || value >= static_cast<std::int64_t>(program->nodes.size()))
        return false;
    if (keepsState_.size() != program->nodes.size()) keepsState_.assign(program->nodes.size(), -1);
    const std::size_t at = static_cast<std::size_t>(value);
    if (keepsState_[at] >= 0) return keepsState_[at] != 0;
    keepsState_[at] = 0;  // operands point to earlier nodes only, but never loop on a bad program
    const ExprNode& node = program->nodes[at];
    const bool call = node.op == NodeCall || node.op == NodeCallState;
    bool keeps = CallKeepsState(node);
    for (int i = call ? 1 : 0; i < node.count && !keeps; ++i)
        keeps = KeepsState(program->Kind(node, i), program->Value(node, i));
    keepsState_[at] = keeps ? 1 : 0;
    return keeps;
}

int ColumnContext::EvalGuarded(const Column& left, int kind, std::int64_t value, ArgColumn* out,
                               bool drawTable) {
    if (!KeepsState(kind, value)) return EvalRef(kind, value, out, drawTable);
    const std::size_t n = left.size();
    // A left column of numbers only narrows nothing.
    if (!demand && AllFinite(left.data(), n)) return EvalRef(kind, value, out, drawTable);
    std::vector<unsigned char> on(n);
    bool narrower = false;
    for (std::size_t t = 0; t < n; ++t) {
        const bool was = !demand || demand[t];
        const bool is = was && !IsInvalid(left[t]) && !IsFailed(left[t]);
        on[t] = is ? 1 : 0;
        narrower |= was != is;
    }
    if (!narrower) return EvalRef(kind, value, out, drawTable);
    const unsigned char* saved = demand;
    demand = on.data();
    const int s = Eval(kind, value, out->Scratch(), drawTable);
    demand = saved;
    return s;
}

int ColumnContext::EvalCall(const ExprNode& node, Column* out) {
    if (node.count < 1) return kFail;
    int row = -1;
    const int idKind = program->Kind(node, 0);
    const std::int64_t id = program->Value(node, 0);
    if (idKind == OpndFunc) {
        row = DispatchRowOf(static_cast<int>(static_cast<std::uint32_t>(id)));
    } else if (idKind == OpndRow) {
        row = static_cast<int>(static_cast<std::uint32_t>(id));
    } else {
        return kFail;
    }
    if (row < 0 || row >= kDispatchRows || !DispatchTable()[row].kernel) return kFail;
    const int code = DispatchTable()[row].code;
    // Hidden operands ahead of the user's arguments.
    int pos = 1, ownPos = 0, statePos = 0;
    if (ReadsOwnResult(code)) {
        if (node.count < 2 || program->Kind(node, 1) != OpndVar) return kFail;
        ownPos = pos++;
    }
    if (node.op == NodeCallState) statePos = pos++;
    const unsigned char* mask = demand && CallKeepsState(node) ? demand : nullptr;
    // The same call written again over the same fields and literals.
    const std::int64_t at = &node - program->nodes.data();
    const bool repeatable = !mask && !memory;
    if (repeatable)
        if (const Column* same = RepeatedCallColumn(*this, at, static_cast<std::size_t>(bars))) {
            *out = *same;
            return kOk;
        }
    // A kept column of a kernel that can start at `from` keeps its bars before it.
    int start = 0;
    if (memory && from > 0 && !mask && KernelResumes(row) &&
        out->size() >= static_cast<std::size_t>(from))
        start = from;
    // Kernels that write every bar themselves skip the fill.
    const bool unset = start == 0 && !mask && KernelWritesEveryBar(row);
    if (start > 0) {
        out->resize(static_cast<std::size_t>(bars));
        std::fill(out->begin() + start, out->end(), InvalidValue());
    } else if (unset) {
        out->resize(static_cast<std::size_t>(bars));
    } else {
        out->assign(static_cast<std::size_t>(bars), InvalidValue());
    }
    if (mask && visits) return RunKernelInOrder(row, code, node, out, pos, ownPos, statePos, mask);
    std::vector<unsigned char> failed;  // sized at the first failed bar
    // Only a call that keeps state steps by the demanded bars; the others
    // fill every bar, since a caller may read them at other bars.
    Kcall k{*this, node, *out, pos, ownPos, statePos, failed, mask};
    k.from = start;
    k.unset = unset;
    if (int s = DispatchTable()[row].kernel(k)) {
        k.Prefill();  // a kept column never holds unset bars
        return s;
    }
    if (anyFailed)
        for (std::size_t t = 0; t < failed.size(); ++t)
            if (failed[t]) (*out)[t] = FailedValue();
    if (repeatable) KeepRepeatedCall(*this, at, *out);
    return kOk;
}

// A call that keeps state inside a variable the rules reach out of bar order.
// A step continues the state of the bar before only where the rules find
// that step already taken: for an own result, where the bar before was
// computed earlier; for a window state, where the visit just before was the
// bar before. The steps fall into runs that each start afresh; the kernel
// walks the even runs and the odd runs apart (two runs of one parity never
// touch), and each bar takes the result of its own run.
int ColumnContext::RunKernelInOrder(int row, int code, const ExprNode& node, Column* out, int pos,
                                    int ownPos, int statePos, const unsigned char* mask) {
    const int n = bars;
    const std::size_t sn = static_cast<std::size_t>(n);
    const VisitList& vl = *visits;
    auto visited = [&](int t) { return t >= 0 && t < n && mask[t] != 0; };
    std::vector<unsigned char> linked(sn, 0);
    if (code == kRandCode) {
        // Draws follow the visits; the column draws in bar order.
        int last = -1;
        for (int b : vl.seq) {
            if (!visited(b)) continue;
            if (b < last) orderUnfollowed = true;
            last = b;
        }
    } else if (ownPos > 0) {
        for (int t = 1; t < n; ++t)
            linked[static_cast<std::size_t>(t)] =
                visited(t) && visited(t - 1) && vl.pos[static_cast<std::size_t>(t - 1)] >= 0 &&
                vl.pos[static_cast<std::size_t>(t - 1)] < vl.pos[static_cast<std::size_t>(t)];
    } else {
        int prev = -2;
        for (int b : vl.seq) {
            if (!visited(b)) continue;
            if (prev == b - 1) linked[static_cast<std::size_t>(b)] = 1;
            prev = b;
        }
    }
    std::vector<unsigned char> side(sn, 0);
    bool split = false;
    unsigned char p = 1;
    // RAND keeps no state from bar to bar, only its draws' order.
    for (int t = 0; t < n && code != kRandCode; ++t) {
        if (!visited(t)) continue;
        if (!visited(t - 1) || !linked[static_cast<std::size_t>(t)]) {
            split |= visited(t - 1);
            p ^= 1;
        }
        side[static_cast<std::size_t>(t)] = p;
    }
    auto runOn = [&](const unsigned char* m, Column* o, std::vector<unsigned char>* failed) {
        o->assign(sn, InvalidValue());
        Kcall k{*this, node, *o, pos, ownPos, statePos, *failed, m};
        return DispatchTable()[row].kernel(k);
    };
    std::vector<unsigned char> failed0;
    if (!split) {
        if (int s = runOn(mask, out, &failed0)) return s;
        if (anyFailed)
            for (std::size_t t = 0; t < failed0.size(); ++t)
                if (failed0[t]) (*out)[t] = FailedValue();
        return kOk;
    }
    std::vector<unsigned char> m0(sn), m1(sn);
    for (std::size_t t = 0; t < sn; ++t) {
        m0[t] = mask[t] && side[t] == 0;
        m1[t] = mask[t] && side[t] == 1;
    }
    Key ownKey{-1, -1};
    if (ownPos > 0) {
        int cat = 0;
        std::int64_t idx = 0;
        if (program->VarKey(program->Value(node, ownPos), false, &cat, &idx)) ownKey = {cat, idx};
    }
    if (int s = runOn(m0.data(), out, &failed0)) return s;
    Column own0;
    if (auto it = vars.find(ownKey); it != vars.end()) own0 = it->second;
    Column out1;
    std::vector<unsigned char> failed1;
    if (int s = runOn(m1.data(), &out1, &failed1)) return s;
    for (std::size_t t = 0; t < sn; ++t)
        if (m1[t]) (*out)[t] = out1[t];
    if (auto it = vars.find(ownKey); it != vars.end() && own0.size() == it->second.size()) {
        for (std::size_t t = 0; t < sn && t < own0.size(); ++t)
            if (!m1[t]) it->second[t] = own0[t];
        // A later pass starting late continues from the merged series.
        if (memory) memory->own[ownKey] = it->second;
    }
    if (anyFailed)
        for (std::size_t t = 0; t < sn; ++t) {
            const auto& f = m1[t] ? failed1 : failed0;
            if (t < f.size() && f[t]) (*out)[t] = FailedValue();
        }
    return kOk;
}

// The statements that define a variable: the first definition of each target.
const std::vector<std::pair<const Statement*, Key>>& ColumnContext::Definitions() {
    if (facts && facts->For(program)) return facts->definitions;
    if (definitionsMade_) return definitions_;
    definitionsMade_ = true;
    auto& defs = definitions_;
    std::set<Key> assigned;
    for (const Statement& st : program->statements) {
        if (st.stmtKind != 0 || st.targetKind != OpndVar) continue;
        int cat = 0;
        std::int64_t idx = 0;
        if (!program->VarKey(st.target, false, &cat, &idx)) continue;
        if (!assigned.insert({cat, idx}).second) continue;  // only the first definition counts
        defs.push_back({&st, {cat, idx}});
    }
    if (facts) {
        *facts = ProgramFacts{};
        facts->program = program;
        facts->statements = program->statements.data();
        facts->statementCount = program->statements.size();
        facts->nodeCount = program->nodes.size();
        facts->made = true;
        facts->definitions = defs;
    }
    return defs;
}

bool ColumnContext::RunStatements(const std::map<Key, std::vector<unsigned char>>* demandOf,
                                  const std::map<Key, VisitList>* orderOf,
                                  const std::set<Key>* only) {
    for (const auto& [st, key] : Definitions()) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        if (only && !only->count(key)) continue;
        demand = nullptr;
        visits = nullptr;
        if (demandOf)
            if (auto it = demandOf->find(key); it != demandOf->end()) demand = it->second.data();
        if (orderOf)
            if (auto it = orderOf->find(key); it != orderOf->end()) {
                demand = it->second.on.data();
                visits = &it->second;
            }
        Column c;
        int s;
        if (memory) {
            ArgColumn r;
            s = EvalRef(st->exprKind, st->expr, &r);
            if (s == kOk) c = r;
        } else {
            s = Eval(st->exprKind, st->expr, &c);
        }
        demand = nullptr;
        visits = nullptr;
        if (s != kOk) {
            if (stop && stop->load(std::memory_order_relaxed)) return false;
            if (only) vars.erase(key);
            continue;  // the target stays not computed
        }
        // A bar whose evaluation failed keeps its target not computed.
        if (anyFailed)
            for (double& v : c)
                if (IsFailed(v)) v = NotComputedValue();
        vars[key] = std::move(c);
    }
    return true;
}

bool ColumnContext::VarHoldsState(std::int64_t entry, std::map<Key, bool>* memo) {
    int cat = 0;
    std::int64_t idx = 0;
    if (!program->VarKey(entry, false, &cat, &idx) || cat == CatField) return false;
    const Key key{cat, idx};
    if (auto it = memo->find(key); it != memo->end()) return it->second;
    (*memo)[key] = false;
    bool holds = false;
    for (const auto& [st, k] : Definitions())
        if (k == key) {
            holds = ExprHoldsState(st->exprKind, st->expr, memo);
            break;
        }
    (*memo)[key] = holds;
    return holds;
}

bool ColumnContext::ExprHoldsState(int kind, std::int64_t value, std::map<Key, bool>* memo) {
    if (kind == OpndVar) return VarHoldsState(value, memo);
    if (kind != OpndNode || value < 0 || value >= static_cast<std::int64_t>(program->nodes.size()))
        return false;
    if (KeepsState(kind, value)) return true;
    const ExprNode& node = program->nodes[static_cast<std::size_t>(value)];
    const bool call = node.op == NodeCall || node.op == NodeCallState;
    for (int i = call ? 1 : 0; i < node.count; ++i) {
        if (call && i == 1 && ReadsOwnResultCall(node)) continue;
        if (ExprHoldsState(program->Kind(node, i), program->Value(node, i), memo)) return true;
    }
    return false;
}

bool ColumnContext::ReadsStateVar(int kind, std::int64_t value) {
    if (kind == OpndVar) return VarHoldsState(value, &holdsMemo_);
    if (kind != OpndNode || value < 0 || value >= static_cast<std::int64_t>(program->nodes.size()))
        return false;
    if (readsStateVar_.size() != program->nodes.size())
        readsStateVar_.assign(program->nodes.size(), -1);
    const std::size_t at = static_cast<std::size_t>(value);
    if (readsStateVar_[at] >= 0) return readsStateVar_[at] != 0;
    readsStateVar_[at] = 0;
    const ExprNode& node = program->nodes[at];
    const bool call = node.op == NodeCall || node.op == NodeCallState;
    bool reads = false;
    for (int i = call ? 1 : 0; i < node.count && !reads; ++i) {
        if (call && i == 1 && ReadsOwnResultCall(node)) continue;
        reads = ReadsStateVar(program->Kind(node, i), program->Value(node, i));
    }
    readsStateVar_[at] = reads ? 1 : 0;
    return reads;
}

bool ColumnContext::ReadsOwnResultCall(const ExprNode& node) const {
    if (node.count < 1 || program->Kind(node, 0) != OpndFunc) return false;
    return ReadsOwnResult(static_cast<int>(static_cast<std::uint32_t>(program->Value(node, 0))));
}

// Marks how the variables an operand reads are reached: 2 at every bar, 1
// possibly at some bars only.
void ColumnContext::Reach(int kind, std::int64_t value, int how, std::map<Key, int>* reach) {
    if (kind == OpndVar) {
        int cat = 0;
        std::int64_t idx = 0;
        if (!program->VarKey(value, false, &cat, &idx) || cat == CatField) return;
        int& r = (*reach)[{cat, idx}];
        r = std::max(r, how);
        return;
    }
    if (kind != OpndNode || value < 0 || value >= static_cast<std::int64_t>(program->nodes.size()))
        return;
    const ExprNode& node = program->nodes[static_cast<std::size_t>(value)];
    const bool call = node.op == NodeCall || node.op == NodeCallState;
    const int code = call && node.count > 0 && program->Kind(node, 0) == OpndFunc
                         ? static_cast<int>(static_cast<std::uint32_t>(program->Value(node, 0)))
                         : -1;
    const bool sameBar = !call || code == 0 || code == 1 || code == 13 || code == 48 ||
                         code == 70 || code == 71 || ReadsOwnResultCall(node);
    for (int i = call ? 1 : 0; i < node.count; ++i) {
        if (call && i == 1 && ReadsOwnResultCall(node)) continue;
        const bool skips = (!call && i == 1) || ((code == 0 || code == 1) && i == 2);
        Reach(program->Kind(node, i), program->Value(node, i),
              !sameBar ? 2
              : skips  ? 1
                       : how,
              reach);
    }
}

// Whether some definition with calls that keep state of its own may be
// computed at some bars only; the demand pass is needed only then.
bool ColumnContext::SomeStepperPartlyRead() {
    std::map<Key, int> reach;
    for (const Statement& out : program->outputs) {
        if (out.exprKind != OpndNode || out.expr < 0 ||
            out.expr >= static_cast<std::int64_t>(program->nodes.size()))
            continue;
        const ExprNode& node = program->nodes[static_cast<std::size_t>(out.expr)];
        for (int i = 1; i < node.count; ++i) {
            int cat = 0;
            std::int64_t idx = 0;
            if (program->Kind(node, i) == OpndVar &&
                program->VarKey(program->Value(node, i), true, &cat, &idx) && cat != CatField)
                reach[{cat, idx}] = 2;
        }
    }
    const auto& defs = Definitions();
    for (auto it = defs.rbegin(); it != defs.rend(); ++it) {
        const auto r = reach.find(it->second);
        if (r == reach.end() || r->second == 0) continue;
        Reach(it->first->exprKind, it->first->expr, r->second, &reach);
    }
    for (const auto& [st, key] : defs)
        if (auto r = reach.find(key);
            r != reach.end() && r->second == 1 && KeepsState(st->exprKind, st->expr))
            return true;
    return false;
}

// Adds to the demand of every variable an operand reads the bars `on` at
// which the rules evaluate that operand. Left operands are evaluated again
// (on the first pass's variables) to find the bars where they are valid.
void ColumnContext::Demand(int kind, std::int64_t value, const std::vector<unsigned char>& on,
                           std::map<Key, std::vector<unsigned char>>* demandOf) {
    const std::size_t n = static_cast<std::size_t>(bars);
    if (kind == OpndVar) {
        int cat = 0;
        std::int64_t idx = 0;
        if (!program->VarKey(value, false, &cat, &idx) || cat == CatField) return;
        auto& d = (*demandOf)[{cat, idx}];
        if (&on == &every_ || d.empty()) {
            d = on;
            return;
        }
        for (std::size_t t = 0; t < n; ++t) d[t] |= on[t];
        return;
    }
    if (kind != OpndNode || value < 0 || value >= static_cast<std::int64_t>(program->nodes.size()))
        return;
    // Only reads of variables holding state need their bars.
    if (!ReadsStateVar(kind, value)) return;
    const ExprNode& node = program->nodes[static_cast<std::size_t>(value)];
    const bool call = node.op == NodeCall || node.op == NodeCallState;
    const int code = call && node.count > 0 && program->Kind(node, 0) == OpndFunc
                         ? static_cast<int>(static_cast<std::uint32_t>(program->Value(node, 0)))
                         : -1;
    const bool sameBar = !call || code == 0 || code == 1 || code == 13 || code == 48 ||
                         code == 70 || code == 71 || ReadsOwnResultCall(node);
    for (int i = call ? 1 : 0; i < node.count; ++i) {
        if (call && i == 1 && ReadsOwnResultCall(node)) continue;
        const int k = program->Kind(node, i);
        const std::int64_t v = program->Value(node, i);
        const bool guardedByPrevious = (!call && i == 1) || ((code == 0 || code == 1) && i == 2);
        if (!sameBar) {
            Demand(k, v, every_, demandOf);  // read at other bars: every bar, to be safe
        } else if (guardedByPrevious && ReadsStateVar(k, v)) {
            Column left;
            if (Eval(program->Kind(node, i - 1), program->Value(node, i - 1), &left) != kOk) {
                Demand(k, v, on, demandOf);
                continue;
            }
            std::vector<unsigned char> narrowed(on);
            for (std::size_t t = 0; t < n && t < left.size(); ++t)
                if (IsInvalid(left[t]) || IsFailed(left[t])) narrowed[t] = 0;
            Demand(k, v, narrowed, demandOf);
        } else {
            Demand(k, v, on, demandOf);
        }
    }
}

bool ColumnContext::Run() {
    if (!randomState) randomState = &ownRandom_;
    // Calls that keep state visited in an order the columns do not take go
    // the rules' own way, bar by bar, when that walk knows every function.
    Definitions();
    bool barByBar;
    if (facts && facts->For(program) && facts->barByBar >= 0) {
        barByBar = facts->barByBar != 0;
    } else {
        barByBar = NeedsBarWalk(*program) && BarWalkCovers(*program);
        if (facts && facts->For(program)) facts->barByBar = barByBar ? 1 : 0;
    }
    if (barByBar) {
        if (memory) {
            memory->Clear();
            memory = nullptr;
        }
        return RunBarByBar(*this);
    }
    const std::uint32_t randomAtStart = *randomState;
    // Variables holding state that are read only where the rules may skip
    // them are computed by the rules at those bars alone, so their
    // recursions restart after a skipped bar: find those bars from the
    // first pass and compute again.
    bool partly;
    if (facts && facts->For(program) && facts->partlyRead >= 0) {
        partly = facts->partlyRead != 0;
    } else {
        partly = SomeStepperPartlyRead();
        if (facts && facts->For(program)) facts->partlyRead = partly ? 1 : 0;
    }
    bool matters = partly;
    if (!partly) {
        // Stepping variables read behind skips or at other bars may still be
        // reached out of bar order.
        if (facts && facts->For(program) && facts->orderMatters >= 0) {
            matters = facts->orderMatters != 0;
        } else {
            matters = !ReachedInBarOrder(*program);
            if (facts && facts->For(program)) facts->orderMatters = matters ? 1 : 0;
        }
    }
    if (matters && memory && from > 0 && memory->settledPrefix > 0) {
        const int s = ResumeSettled(randomAtStart);
        if (s >= 0) return s != 0;
    }
    if (matters) {
        // Mostly the order leaves bar order at the start of the series only:
        // settled there first, the whole series takes one pass.
        const int s = SettleAtStart(randomAtStart);
        if (s >= 0) return s != 0;
    }
    if (!RunStatements(nullptr)) return false;
    if (!matters) return true;
    return RunInVisitOrder(randomAtStart);
}

// The demanded bars of each stepping variable from the columns alone, taken
// where the visit order cannot be told: every bar where a variable is read at
// other bars, the bars where its readers are valid otherwise.
bool ColumnContext::RunDemanded(std::uint32_t randomAtStart) {
    const auto& defs = Definitions();
    const std::size_t n = static_cast<std::size_t>(bars);
    std::map<Key, std::vector<unsigned char>> demandOf;
    every_.assign(n, 1);
    const auto& every = every_;
    // Drawing lines read their variables at every bar.
    for (const Statement& out : program->outputs) {
        if (out.exprKind != OpndNode || out.expr < 0 ||
            out.expr >= static_cast<std::int64_t>(program->nodes.size()))
            continue;
        const ExprNode& node = program->nodes[static_cast<std::size_t>(out.expr)];
        for (int i = 1; i < node.count; ++i) {
            int cat = 0;
            std::int64_t idx = 0;
            if (program->Kind(node, i) == OpndVar &&
                program->VarKey(program->Value(node, i), true, &cat, &idx) && cat != CatField)
                demandOf[{cat, idx}] = every;
        }
    }
    // Readers come after what they read: walk the definitions backwards.
    for (auto it = defs.rbegin(); it != defs.rend(); ++it) {
        auto d = demandOf.find(it->second);
        if (d == demandOf.end()) continue;  // read by nothing drawn: left as computed
        const std::vector<unsigned char> on = d->second;
        Demand(it->first->exprKind, it->first->expr, on, &demandOf);
    }
    // A mask matters only to a definition with calls that keep state of its
    // own; the others pass it on to what they read, which is done above.
    std::set<Key> stepping;
    for (const auto& [st, key] : defs)
        if (KeepsState(st->exprKind, st->expr)) stepping.insert(key);
    for (auto it = demandOf.begin(); it != demandOf.end();) {
        const bool all = std::all_of(it->second.begin(), it->second.end(),
                                     [](unsigned char c) { return c != 0; });
        it = all || !stepping.count(it->first) ? demandOf.erase(it) : std::next(it);
    }
    if (demandOf.empty()) return true;
    // The bars demanded depend on the data: nothing of this pass is kept.
    RunAnew(randomAtStart);
    return RunStatements(&demandOf);
}

}  // namespace fc
