#pragma once
// Column evaluation of a compiled program: every statement fills the whole
// column of its target, bar 0 to the last bar asked for, in statement order.
// Names are defined before they are used (the compiler refuses anything
// else), so one pass in statement order gives every variable at every bar
// the value the bar-by-bar lazy evaluation gives it, without recursion.
#include <Formulacore/CalculateInfo.h>
#include <Formulacore/FormulacoreExport.h>
#include <Formulacore/IndexCalculator.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace fc {

// Columns come from a per-thread cache of blocks: a pass allocates and frees
// the same few bar-sized blocks over and over, which would otherwise cost a
// page-faulting allocation each time. Under the address checker blocks go
// straight back to the allocator, so misuse stays visible.
// Bars added by `resize(n)` are left unset rather than zeroed: every column
// so grown is written in full right after (a field read, an operator, a
// kernel), and zeroing first cost a pass over memory per column. Columns
// that need a value say so (`resize(n, v)`, `assign(n, v)`). Checked builds
// set such bars to a NaN no computation makes, so a bar left unwritten
// shows in every comparison.
inline constexpr std::uint64_t kUnsetBits = 0x7FF4DEADBEEF0001ull;
template <typename T>
struct ColumnAllocator {
    using value_type = T;
    ColumnAllocator() = default;
    template <typename U>
    ColumnAllocator(const ColumnAllocator<U>&) {}
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t n);
    template <typename U>
    void construct(U* p) noexcept {
#ifdef NDEBUG
        ::new (static_cast<void*>(p)) U;
#else
        ::new (static_cast<void*>(p)) U(std::bit_cast<U>(kUnsetBits));
#endif
    }
    template <typename U, typename... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    bool operator==(const ColumnAllocator&) const {
        return true;
    }
};
FORMULACORE_EXPORT void* TakeColumnBlock(std::size_t bytes);
FORMULACORE_EXPORT void GiveColumnBlock(void* p, std::size_t bytes);
template <typename T>
T* ColumnAllocator<T>::allocate(std::size_t n) {
    return static_cast<T*>(TakeColumnBlock(n * sizeof(T)));
}
template <typename T>
void ColumnAllocator<T>::deallocate(T* p, std::size_t n) {
    GiveColumnBlock(p, n * sizeof(T));
}

using Column = std::vector<double, ColumnAllocator<double>>;

inline constexpr double kEps = static_cast<double>(1e-7f);
using Key = std::pair<int, std::int64_t>;  // (category, index)

inline double InvalidValue() {
    return std::bit_cast<double>(kFormulaInvalidBits);
}
inline double NotComputedValue() {
    return std::bit_cast<double>(kFormulaNotComputedBits);
}
inline bool IsInvalid(double v) {
    return std::bit_cast<std::uint64_t>(v) == kFormulaInvalidBits;
}
inline bool IsNotComputed(double v) {
    std::uint64_t u = std::bit_cast<std::uint64_t>(v);
    return ((u & 0xFFFFFFFFu) & (u >> 32)) == 0xFFFFFFFFu;
}
inline bool IsReserved(double v) {
    return IsInvalid(v) || IsNotComputed(v);
}
// A bar whose evaluation failed (status 4 at that bar only). It never leaves
// the evaluator: a failed bar of a statement leaves its target not computed.
inline constexpr std::uint64_t kFailedBits = 0x7FFCFA11ED000004ull;
inline double FailedValue() {
    return std::bit_cast<double>(kFailedBits);
}
inline bool IsFailed(double v) {
    return std::bit_cast<std::uint64_t>(v) == kFailedBits;
}

// Whether n values are all finite numbers (no reserved or failed pattern, no
// NaN, no infinity): the fast paths then take the general steps without
// testing each value. On the bits, with integer lanes only: an all-ones
// exponent (infinity or NaN) carries into the sign bit when one is added
// below it, so the loop widens even without a packed 64-bit comparison.
// Kernels that read a column anyway fold the same test into their own loop:
// the carries of the values read, or-ed together, answer for all of them.
inline std::uint64_t NotFiniteCarry(double v) {
    constexpr std::uint64_t kExponent = 0x7FF0000000000000ull, kUnit = 0x0010000000000000ull;
    return (std::bit_cast<std::uint64_t>(v) & kExponent) + kUnit;
}
inline bool IsFiniteCarry(std::uint64_t carry) {
    return (carry >> 63) == 0;
}
inline bool AllFinite(const double* x, std::size_t n) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) carry |= NotFiniteCarry(x[i]);
    return IsFiniteCarry(carry);
}

// A 32-bit word carried in a double the way a single-precision value is
// widened (literals, text indices, colours and style constants travel so),
// but by bit arithmetic: NaN payloads are never quieted (so a colour with a
// blue of 0x80 to 0xBF survives) and denormals never meet flush-to-zero.
FORMULACORE_EXPORT double PackWord(std::uint32_t word);
// The word a value narrows back to; exact for every PackWord result.
FORMULACORE_EXPORT std::uint32_t UnpackWord(double v);

// Truncation toward zero to a 32-bit integer, saturating outside its range
// (and 0 for a NaN) instead of leaving the conversion undefined.
inline int TruncInt(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(x);
}
// Narrowing to single precision, saturating to the largest float instead of
// leaving values beyond it undefined.
inline float ToFloat(double x) {
    if (x > 3.4028234663852886e38)
        return x < std::numeric_limits<double>::infinity() ? 3.4028234663852886e38f
                                                           : static_cast<float>(x);
    if (x < -3.4028234663852886e38)
        return x > -std::numeric_limits<double>::infinity() ? -3.4028234663852886e38f
                                                            : static_cast<float>(x);
    return static_cast<float>(x);
}
// whole(x): the whole number an argument that stands for a count reads as.
inline int Whole(double x) {
    return x >= 0 ? TruncInt(x + kEps) : TruncInt(x - kEps);
}
// Rounding half away from zero.
inline int RoundHalfAway(double x) {
    const int r = TruncInt((x < 0 ? -x : x) + 0.5 + kEps);
    return x < 0 ? -r : r;
}

// A column read for reading only: a variable or field column of the pass is
// lent rather than copied; anything else is computed into the scratch.
class ArgColumn {
public:
    ArgColumn() = default;
    ArgColumn(const ArgColumn&) = delete;
    ArgColumn& operator=(const ArgColumn&) = delete;
    const double& operator[](std::size_t t) const { return (*col_)[t]; }
    const double* data() const { return col_->data(); }
    std::size_t size() const { return col_->size(); }
    Column::const_iterator begin() const { return col_->begin(); }
    Column::const_iterator end() const { return col_->end(); }
    operator const Column&() const { return *col_; }
    Column* Scratch() {
        col_ = &own_;
        return &own_;
    }
    void Lend(const Column* c) { col_ = c; }
    bool Lent() const { return col_ != &own_; }
    Column& Own() { return own_; }  // the scratch, when not lent

private:
    Column own_;
    const Column* col_ = &own_;
};

struct VisitSetup;

// What a pass learns about a program that does not depend on the data: kept
// by the calculator between passes over the same program.
struct ProgramFacts {
    const CCalculateInfo* program = nullptr;
    const Statement* statements = nullptr;  // with the counts: a program made anew is told apart
    std::size_t statementCount = 0, nodeCount = 0;
    bool made = false;
    bool For(const CCalculateInfo* p) const {
        return made && p == program && p->statements.data() == statements &&
               p->statements.size() == statementCount && p->nodes.size() == nodeCount;
    }
    std::vector<std::pair<const Statement*, Key>> definitions;
    int partlyRead = -1;  // -1: not yet known
    int barByBar = -1;    // the program runs by the rules' own walk; -1: not yet known
    int orderMatters = -1;  // some variable holding state may be visited out of bar order
    // Which variables the visit order follows and how they are found
    // (VisitOrder.cpp), made at its first use.
    std::shared_ptr<const VisitSetup> visitSetup;
};

// The bars at which the rules compute a variable holding state, in the order
// they first reach them: `seq` lists the bars, `pos` gives each bar's place in
// `seq` (-1 where the rules never compute it).
struct VisitList {
    std::vector<int> seq;
    std::vector<int> pos;
    std::vector<unsigned char> on;  // pos >= 0, as a demand mask
};

// The columns of a pass, kept for the next pass over the same program,
// series and calculated range: when only bars from some bar on are asked
// for again (the newest bar changed, a bar was appended), bars before it
// keep their values, as the rules keep them in the store, and the kernels
// that can start there compute only the bars after.
struct PassMemory {
    int bars = 0;  // bars the kept columns hold; 0: nothing kept
    int rangeFrom = -1;
    std::map<std::int64_t, Column> nodes;  // every node's column, by node index
    std::map<Key, Column> own;             // own-result series
    std::map<int, Column> fields;
    // Above 0: the order the rules visit stepping variables in was settled
    // on the bars before this one and is bar order from there on; a pass
    // starting at or after it keeps the order and checks only that later
    // steps stay ordinary.
    int settledPrefix = 0;
    void Clear() {
        bars = 0;
        rangeFrom = -1;
        settledPrefix = 0;
        nodes.clear();
        own.clear();
        fields.clear();
    }
};

// Calls written more than once with the same fields and literals (the
// stochastic's `llv(l,9)` twice): a kernel without own results gives both
// the same column, so the later ones copy the first (RepeatedCalls.cpp).
struct RepeatedCalls {
    bool made = false;
    std::vector<int> sameAs;  // per node: the earlier node it repeats, -1 when none
    std::vector<std::pair<int, Column>> kept;  // columns of repeated nodes, by node
};

struct FORMULACORE_EXPORT ColumnContext {
    const CCalculateInfo* program = nullptr;
    IDataSource* source = nullptr;
    const std::atomic<bool>* stop = nullptr;
    int bars = 0;       // columns hold bars [0, bars)
    int totalBars = 0;  // bars of the series
    int dataBars = 0;   // bars that hold data
    int rangeFrom = 0;  // first bar of the calculated range: the seeding bar of recursions
    int rangeTo = 0;
    int periodType = 3;
    int periodMultiple = 1;
    std::uint32_t* randomState = nullptr;   // the calculator's own generator
    IDataSourceColumns* columns = nullptr;  // bulk reads, when the source offers them
    bool anyFailed = false;                 // some bar of this pass failed alone
    std::map<int, double>* stockCache = nullptr;
    ProgramFacts* facts = nullptr;  // kept across passes, when the caller keeps it
    // Set: every column of the pass is kept there. With `from` above 0 the
    // kept columns hold this program's values of bars before `from`.
    PassMemory* memory = nullptr;
    int from = 0;
    std::map<Key, Column> vars;  // variables computed in this pass
    RepeatedCalls repeated;

    // Bars at which the rules evaluate the operand now being evaluated
    // (null: every bar). Only calls that keep state look at it.
    const unsigned char* demand = nullptr;
    // The order in which the rules first reach the bars of the variable now
    // being computed (null: ascending). Calls that keep state link a step to
    // the bar before only where the rules would find that step already taken.
    const VisitList* visits = nullptr;
    // Set when a call keeps state in a way no bar mask can follow (RAND drawn
    // out of bar order): the caller then takes the rules' own walk.
    bool orderUnfollowed = false;

    // Runs every statement; false when stopped.
    bool Run();
    // A field's column for this pass (null when the source is missing).
    const Column* ReadField(int code) { return FieldColumn(code); }
    // Column of one operand; status 0 or 4.
    int Eval(int kind, std::int64_t value, Column* out, bool drawTable = false);
    // The same for reading only: variables and fields are lent, not copied.
    int EvalRef(int kind, std::int64_t value, ArgColumn* out, bool drawTable = false);
    // Column of an operand that the rules look at only where `left` is a
    // valid value (the right side of an operator, the second argument of MAX
    // or MIN): calls below it that keep state see those bars only.
    int EvalGuarded(const Column& left, int kind, std::int64_t value, ArgColumn* out,
                    bool drawTable = false);

private:
    friend class VisitOrder;
    // Whether an operand holds a call that keeps state from bar to bar.
    bool KeepsState(int kind, std::int64_t value);
    bool CallKeepsState(const ExprNode& node) const;
    // Whether every call that keeps state within the operand (kind, value)
    // is one of `codes`.
    bool StatefulCallsAmong(int kind, std::int64_t value, std::initializer_list<int> codes) const;
    std::vector<signed char> keepsState_;  // per node: -1 unknown, 0 or 1
    std::map<int, Column> fields_;         // field columns read in this pass
    const Column* FieldColumn(int code);
    std::set<int> fieldsRead_;  // fields read in this pass, when the memory keeps them
    const std::vector<std::pair<const Statement*, Key>>& Definitions();
    bool ReadsStateVar(int kind, std::int64_t value);
    void Reach(int kind, std::int64_t value, int how, std::map<Key, int>* reach);
    bool SomeStepperPartlyRead();
    std::vector<std::pair<const Statement*, Key>> definitions_;
    bool definitionsMade_ = false;
    std::map<Key, bool> holdsMemo_;
    std::vector<signed char> readsStateVar_;
    std::vector<unsigned char> every_;  // every bar demanded
    bool RunStatements(const std::map<Key, std::vector<unsigned char>>* demandOf,
                       const std::map<Key, VisitList>* orderOf = nullptr,
                       const std::set<Key>* only = nullptr);
    bool RunInVisitOrder(std::uint32_t randomAtStart);
    int SettleAtStart(std::uint32_t randomAtStart);
    int ResumeSettled(std::uint32_t randomAtStart);
    bool OrderResumes(const std::map<Key, VisitList>& order);
    bool RunDemanded(std::uint32_t randomAtStart);
    std::set<Key> Readers(const std::map<Key, VisitList>& a, const std::map<Key, VisitList>& b);
    std::map<Key, VisitList> SettlePrefix(const std::map<Key, VisitList>& full,
                                          const std::map<Key, Column>& firstPass, int prefix,
                                          bool* settled);
    bool RunAnew(std::uint32_t randomAtStart);
    int RunKernelInOrder(int row, int code, const ExprNode& node, Column* out, int pos,
                         int ownPos, int statePos, const unsigned char* mask);
    bool VarHoldsState(std::int64_t entry, std::map<Key, bool>* memo);
    bool ExprHoldsState(int kind, std::int64_t value, std::map<Key, bool>* memo);
    bool ReadsOwnResultCall(const ExprNode& node) const;
    void Demand(int kind, std::int64_t value, const std::vector<unsigned char>& on,
                std::map<Key, std::vector<unsigned char>>* demandOf);
    int EvalVar(std::int64_t entry, bool drawTable, Column* out);
    int EvalCall(const ExprNode& n, Column* out);
    int EvalNodeKept(std::int64_t index, ArgColumn* out, bool drawTable);
    std::uint32_t ownRandom_ = 1;
    std::shared_ptr<const VisitSetup> visitSetup_;  // without kept facts: for this pass
    const VisitSetup& OrderSetup();
};

}  // namespace fc
