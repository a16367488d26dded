// The order in which the rules' lazy evaluation first reaches the bars of
// each variable that steps a call keeping state, told from the columns of a
// pass, and the passes that step those calls in it.
#include "engine/ColumnEval.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "engine/Builtins.h"
#include "engine/FunctionTable.h"
#include "engine/PerBarEval.h"

namespace fc {
namespace {
constexpr int kOk = 0;
double Widen(std::int64_t bits) {
    return PackWord(static_cast<std::uint32_t>(bits));
}
}  // namespace

// What the visit order follows in a program, made once per program: the
// variables holding state (slots), where each is defined, which of them step
// a call whose result depends on the order, and each variable entry's slot.
struct VisitSetup {
    struct SlotInfo {
        const Statement* def = nullptr;
        int defIndex = 0;
        Key key;
        bool stepping = false;  // its order is told (VisitList)
    };
    std::vector<SlotInfo> slots;
    std::array<std::vector<int>, 2> slotOf;  // per entry (plain, drawing): slot or -1
    std::vector<int> byDef;                  // slots, readers first
};

// The order in which the rules first reach the bars of each variable holding
// state, told from the columns of a pass. The calculator evaluates each
// line's arguments bar by bar; a variable is computed at its first read. At
// most steps (one line argument at one bar) every read that reaches such a
// variable at another bar finds it computed already, and the step computes
// exactly the variables its reads reach at that bar: those are found for all
// bars at once, column by column, from where the left operands are valid and
// where CROSS and REF read on. Only steps with a read that may reach a bar not
// yet computed are walked one read at a time, as the rules go. Only reads
// that can reach a variable holding state are followed.
class VisitOrder {
public:
    // `backup`: the first pass's columns, read where the last pass did not
    // compute a variable (`lastOrder` says where it did).
    VisitOrder(ColumnContext& c, const std::map<Key, Column>* backup,
               const std::map<Key, VisitList>* lastOrder)
        : c_(c), p_(*c.program), backup_(backup), lastOrder_(lastOrder) {}

    // False when some read's bars cannot be told from the columns (a window
    // with a period that holds state, a function outside the followed set
    // reading a variable that holds state).
    bool Walk() {
        simBars_ = std::min({c_.dataBars, c_.totalBars, c_.bars});
        n_ = c_.bars;
        if (simBars_ < 0) simBars_ = 0;
        MakeSlots();
        const unsigned char* savedDemand = c_.demand;
        const VisitList* savedVisits = c_.visits;
        PassMemory* savedMemory = c_.memory;
        const std::uint32_t savedRandom = *c_.randomState;
        c_.demand = nullptr;
        c_.visits = nullptr;
        c_.memory = nullptr;
        const bool ok = WalkLines();
        c_.demand = savedDemand;
        c_.visits = savedVisits;
        c_.memory = savedMemory;
        *c_.randomState = savedRandom;
        if (!ok || gaveUp_) return false;
        for (Slot& sl : slots_) {
            if (!sl.list) continue;
            // Bars past the data are computed after them, in bar order.
            for (int t = simBars_; t < n_; ++t)
                if (sl.list->pos[static_cast<std::size_t>(t)] < 0) Visit(*sl.list, t);
        }
        return true;
    }

    // Stepping variables reached at every bar in bar order need no order.
    bool InBarOrder(const VisitList& vl) const {
        if (static_cast<int>(vl.seq.size()) != n_) return false;
        for (int t = 0; t < n_; ++t)
            if (vl.seq[static_cast<std::size_t>(t)] != t) return false;
        return true;
    }

    std::map<Key, VisitList> order;  // stepping variables whose order matters
    // The bars before which steps are told apart; ordinary steps after.
    int Limit() const { return limit_; }
    // Line arguments that reach a variable holding state.
    int Arguments() const { return arguments_; }

    // Whether every line argument's steps are ordinary from bar `prefix` on
    // in this pass's columns: then the order there is bar order, as assumed.
    bool OrdinaryFrom(int prefix) {
        simBars_ = std::min({c_.dataBars, c_.totalBars, c_.bars});
        n_ = c_.bars;
        if (simBars_ < 0) simBars_ = 0;
        MakeSlots();
        PassMemory* savedMemory = c_.memory;
        const std::uint32_t savedRandom = *c_.randomState;
        c_.memory = nullptr;
        bool ordinary = true;
        for (const Statement& st : p_.outputs) {
            if (!ordinary) break;
            if (st.stmtKind != 3 || st.exprKind != OpndNode || st.expr < 0 ||
                st.expr >= static_cast<std::int64_t>(p_.nodes.size()))
                continue;
            const ExprNode& ln = p_.nodes[static_cast<std::size_t>(st.expr)];
            if (ln.count < 1 || p_.Kind(ln, 0) != OpndFunc || (p_.Value(ln, 0) >> 32) != 0)
                continue;
            for (int pos : DrawPositions(static_cast<int>(p_.Value(ln, 0)))) {
                if (pos >= ln.count || p_.Kind(ln, pos) != OpndVar) break;
                if (SlotOf(p_.Value(ln, pos), true) < 0) continue;
                if (Settles(p_.Value(ln, pos)) > prefix || gaveUp_) {
                    ordinary = false;
                    break;
                }
            }
        }
        c_.memory = savedMemory;
        *c_.randomState = savedRandom;
        return ordinary;
    }

private:
    struct Slot {
        const Statement* def = nullptr;
        int defIndex = 0;
        std::vector<unsigned char> seen;
        std::vector<unsigned char> reach;  // bars the current line's steps reach it at
        VisitList* list = nullptr;         // stepping variables only
        Key key;
    };
    // A read at other bars made by the step at `bar`: bars lo..hi of an operand.
    struct Later {
        int bar, lo, hi, kind;
        std::int64_t value;
    };
    // An operand's column in this pass (or one number for literals).
    struct Col {
        const Column* col = nullptr;
        const Column* backup = nullptr;
        const std::vector<unsigned char>* computed = nullptr;
        double scalar = 0;
        bool isScalar = false;
        double At(int t) const {
            if (isScalar) return scalar;
            if (!col || t < 0 || t >= static_cast<int>(col->size())) return InvalidValue();
            // A bar the last pass did not compute: the rules compute it on
            // this read, so its value from the first pass stands in; the
            // final order is checked against a pass that computed it.
            if (backup && computed && t < static_cast<int>(computed->size()) &&
                !(*computed)[static_cast<std::size_t>(t)] && t < static_cast<int>(backup->size()))
                return (*backup)[static_cast<std::size_t>(t)];
            return (*col)[static_cast<std::size_t>(t)];
        }
    };

    void Visit(VisitList& vl, int t) {
        vl.pos[static_cast<std::size_t>(t)] = static_cast<int>(vl.seq.size());
        vl.on[static_cast<std::size_t>(t)] = 1;
        vl.seq.push_back(t);
    }

    int CallCode(const ExprNode& n) const {
        if ((n.op != NodeCall && n.op != NodeCallState) || n.count < 1) return -1;
        const auto id = static_cast<std::uint32_t>(p_.Value(n, 0));
        if (p_.Kind(n, 0) == OpndFunc) return static_cast<int>(id);
        if (p_.Kind(n, 0) == OpndRow && id < static_cast<std::uint32_t>(kDispatchRows))
            return DispatchTable()[id].code;
        return -1;
    }

    void MakeSlots() {
        const VisitSetup& setup = c_.OrderSetup();
        slotOf_ = &setup.slotOf;
        byDef_ = &setup.byDef;
        slots_.clear();
        slots_.resize(setup.slots.size());
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const VisitSetup::SlotInfo& info = setup.slots[i];
            Slot& sl = slots_[i];
            sl.def = info.def;
            sl.defIndex = info.defIndex;
            sl.key = info.key;
            sl.seen.assign(static_cast<std::size_t>(n_), 0);
            if (info.stepping) {
                VisitList& vl = order[info.key];
                vl.pos.assign(static_cast<std::size_t>(n_), -1);
                vl.on.assign(static_cast<std::size_t>(n_), 0);
                vl.seq.reserve(static_cast<std::size_t>(n_));
                sl.list = &vl;
            }
        }
    }

    // Whether reading an operand can reach a variable holding state.
    bool Reaches(int kind, std::int64_t value) {
        if (kind == OpndVar) return SlotOf(value, false) >= 0;
        return kind == OpndNode && c_.ReadsStateVar(kind, value);
    }

    int SlotOf(std::int64_t entry, bool draw) const {
        const auto& table = (*slotOf_)[draw ? 1 : 0];
        if (entry < 0 || entry >= static_cast<std::int64_t>(table.size())) return -1;
        return table[static_cast<std::size_t>(entry)];
    }

    bool WalkLines() {
        const std::size_t n = static_cast<std::size_t>(n_);
        std::vector<unsigned char> odd(n);
        for (const Statement& st : p_.outputs) {
            if (st.stmtKind != 3 || st.exprKind != OpndNode || st.expr < 0 ||
                st.expr >= static_cast<std::int64_t>(p_.nodes.size()))
                continue;
            const ExprNode& ln = p_.nodes[static_cast<std::size_t>(st.expr)];
            if (ln.count < 1 || p_.Kind(ln, 0) != OpndFunc || (p_.Value(ln, 0) >> 32) != 0)
                continue;
            for (int pos : DrawPositions(static_cast<int>(p_.Value(ln, 0)))) {
                if (pos >= ln.count || p_.Kind(ln, pos) != OpndVar) break;
                if (c_.stop && c_.stop->load(std::memory_order_relaxed)) return false;
                const std::int64_t entry = p_.Value(ln, pos);
                const int line = SlotOf(entry, true);
                if (line < 0) continue;
                ++arguments_;
                // Past the last bar where a read may be skipped (and the
                // reach of reads at other bars behind it), every step reaches
                // the same variables at its own bar, and its other reads find
                // their bars computed: only the bars before are told apart.
                lim_ = Settles(entry);
                if (gaveUp_) return false;
                limit_ = std::max(limit_, lim_);
                const std::size_t lim = static_cast<std::size_t>(lim_);
                // What this argument's steps reach at their own bar.
                for (Slot& sl : slots_) sl.reach.assign(n, 0);
                later_.clear();
                behind_.clear();
                ahead_.clear();
                Slot& ls = slots_[static_cast<std::size_t>(line)];
                for (int t = 0; t < lim_; ++t) ls.reach[static_cast<std::size_t>(t)] = 1;
                for (int i : *byDef_) {
                    Slot& sl = slots_[static_cast<std::size_t>(i)];
                    bool any = false;
                    for (std::size_t t = 0; t < lim; ++t) {
                        sl.reach[t] &= static_cast<unsigned char>(!sl.seen[t]);
                        any |= sl.reach[t] != 0;
                    }
                    if (any) Reach(sl.def->exprKind, sl.def->expr, sl.reach);
                    if (gaveUp_) return false;
                }
                // Steps with a read at other bars that may find a bar not computed.
                std::fill(odd.begin(), odd.end(), 0);
                for (const Later& r : later_)
                    for (int t = std::max(r.lo, 0); t <= r.hi; ++t)
                        if (!Settled(r.kind, r.value, t)) {
                            odd[static_cast<std::size_t>(r.bar)] = 1;
                            break;
                        }
                for (int bar : ahead_) odd[static_cast<std::size_t>(bar)] = 1;
                for (const auto& [read, m] : behind_) {
                    const auto& [kind, value, back] = read;
                    const int s = kind == OpndVar ? SlotOf(value, false) : -1;
                    if (kind == OpndVar && s < 0) continue;
                    if (s >= 0) {
                        const unsigned char* seen = slots_[static_cast<std::size_t>(s)].seen.data();
                        const unsigned char* reach =
                            slots_[static_cast<std::size_t>(s)].reach.data();
                        for (int t = back; t < lim_; ++t)
                            odd[static_cast<std::size_t>(t)] |=
                                m[static_cast<std::size_t>(t)] & !(seen[t - back] | reach[t - back]);
                    } else {
                        for (int t = back; t < lim_; ++t)
                            if (m[static_cast<std::size_t>(t)] && !Settled(kind, value, t - back))
                                odd[static_cast<std::size_t>(t)] = 1;
                    }
                }
                // Runs of ordinary steps at once, the others read by read.
                int from = 0;
                for (int bar = 0; bar <= lim_; ++bar) {
                    if (bar < lim_ && !odd[static_cast<std::size_t>(bar)]) continue;
                    for (Slot& sl : slots_) {
                        unsigned char* seen = sl.seen.data();
                        const unsigned char* reach = sl.reach.data();
                        if (sl.list) {
                            for (int t = from; t < bar; ++t)
                                if (reach[t] && !seen[t]) Visit(*sl.list, t);
                        }
                        for (int t = from; t < bar; ++t) seen[t] |= reach[t];
                    }
                    if (bar < lim_) {
                        Var(entry, true, bar);
                        if (gaveUp_) return false;
                    }
                    from = bar + 1;
                }
                for (std::size_t i = 0; i < slots_.size(); ++i) {
                    if (!atOwnBar_[i]) continue;
                    Slot& sl = slots_[i];
                    unsigned char* seen = sl.seen.data();
                    if (!sl.list) {
                        std::fill(seen + lim_, seen + std::max(lim_, simBars_), 1);
                        continue;
                    }
                    VisitList& vl = *sl.list;
                    int next = static_cast<int>(vl.seq.size());
                    vl.seq.resize(vl.seq.size() + static_cast<std::size_t>(std::max(0, simBars_ - lim_)));
                    for (int t = lim_; t < simBars_; ++t) {
                        if (seen[t]) continue;
                        seen[t] = 1;
                        vl.pos[static_cast<std::size_t>(t)] = next;
                        vl.on[static_cast<std::size_t>(t)] = 1;
                        vl.seq[static_cast<std::size_t>(next++)] = t;
                    }
                    vl.seq.resize(static_cast<std::size_t>(next));
                }
            }
        }
        return true;
    }

    // The first bar from which the steps of a line argument are ordinary:
    // every variable its reads reach at their own bar (through any operand,
    // valid or not) is reached there, and reads at other bars stay within a
    // known distance. simBars_ when that cannot be told.
    int Settles(std::int64_t entry) {
        atOwnBar_.assign(slots_.size(), 0);
        behindOnly_.assign(slots_.size(), 0);
        guards_.clear();
        farthest_ = 0;
        unbounded_ = false;
        scanned_.clear();
        ScanVar(SlotOf(entry, true), false);
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (behindOnly_[i] && !atOwnBar_[i]) unbounded_ = true;
        if (unbounded_) return simBars_;
        int last = -1;
        for (const auto& [kind, value, period] : guards_) {
            if (!period) {
                last = std::max(last, LastInvalid(kind, value, last));
                continue;
            }
            const Col c = ColOf(kind, value);
            const bool counts = period;  // a lambda cannot capture a structured binding here
            auto bad = [counts](double v) { return IsInvalid(v) || (counts && Whole(v) <= 0); };
            if (c.isScalar) {
                if (bad(c.scalar)) return simBars_;
                continue;
            }
            for (int t = simBars_ - 1; t > last; --t)
                if (bad(c.At(t))) {
                    last = t;
                    break;
                }
        }
        return std::min(simBars_, last + farthest_ + 3);
    }
    void ScanVar(int s, bool behind) {
        if (s < 0) return;
        if (!scanned_.insert({s, behind}).second) return;
        (behind ? behindOnly_ : atOwnBar_)[static_cast<std::size_t>(s)] = 1;
        const Statement* def = slots_[static_cast<std::size_t>(s)].def;
        Scan(def->exprKind, def->expr, behind);
    }
    void Guard(int kind, std::int64_t value, bool period) {
        guards_.push_back({kind, value, period});
    }
    void Far(int k) { farthest_ = std::max(farthest_, k); }
    void Scan(int kind, std::int64_t value, bool behind) {
        if (kind == OpndVar) return ScanVar(SlotOf(value, false), behind);
        if (kind != OpndNode || !Reaches(kind, value)) return;
        const ExprNode& nd = p_.nodes[static_cast<std::size_t>(value)];
        auto K = [&](int pos) { return p_.Kind(nd, pos); };
        auto V = [&](int pos) { return p_.Value(nd, pos); };
        if (nd.op != NodeCall && nd.op != NodeCallState) {
            if (nd.count != 2) return;
            Scan(K(0), V(0), behind);
            if (Reaches(K(1), V(1))) {
                Guard(K(0), V(0), false);
                Scan(K(1), V(1), behind);
            }
            return;
        }
        const int code = CallCode(nd);
        const int first =
            1 + (code >= 0 && ReadsOwnResult(code) ? 1 : 0) + (nd.op == NodeCallState ? 1 : 0);
        const int users = nd.count - first;
        auto UK = [&](int i) { return K(first + i); };
        auto UV = [&](int i) { return V(first + i); };
        auto UReaches = [&](int i) { return i < users && Reaches(UK(i), UV(i)); };
        auto constant = [&](int i, double* v) {
            if (i >= users) return false;
            if (UK(i) == OpndConst) {
                *v = Widen(UV(i));
                return true;
            }
            if (UK(i) == OpndParam && UV(i) >= 0 &&
                UV(i) < static_cast<std::int64_t>(p_.paramValues.size())) {
                *v = static_cast<double>(p_.paramValues[static_cast<std::size_t>(UV(i))]);
                return true;
            }
            return false;
        };
        switch (code) {
            case 0:
            case 1:
            case 499:
                for (int i = 0; i < users; ++i) {
                    if (i > 0 && UReaches(i))
                        for (int j = 0; j < i; ++j) Guard(UK(j), UV(j), false);
                    Scan(UK(i), UV(i), behind);
                }
                return;
            case 13:
            case 48:
            case kRandCode:
            case 70:
            case 71:
                for (int i = 0; i < users; ++i) Scan(UK(i), UV(i), behind);
                return;
            case 40:
                Far(2);
                for (int i = 0; i < users; ++i) Scan(UK(i), UV(i), behind);
                return;
            case 126: {
                double nv = 0;
                if (users > 1) Scan(UK(1), UV(1), behind);
                if (!UReaches(0)) return;
                if (!constant(1, &nv) || IsInvalid(nv)) {
                    unbounded_ = true;
                    return;
                }
                if (Whole(nv) <= 0) {
                    unbounded_ = true;  // reads the next bar where X is invalid
                    return;
                }
                Far(Whole(nv));
                return Scan(UK(0), UV(0), true);
            }
            case 144:
            case 141:
            case 148:
                for (int i = 1; i < users; ++i) Scan(UK(i), UV(i), behind);
                if (!UReaches(0)) return;
                for (int i = 1; i < users; ++i) Guard(UK(i), UV(i), i == 1 && code != 148);
                return Scan(UK(0), UV(0), behind);
            case 132:
            case 140:
            case 119:
            case 122:
            case 117:
            case 184: {
                double nv = 0;
                if (!UReaches(0)) return;
                if (!constant(1, &nv) || IsInvalid(nv)) {
                    unbounded_ = true;
                    return;
                }
                Far(std::max(Whole(nv), 0));
                Guard(UK(1), UV(1), true);
                return Scan(UK(0), UV(0), behind);
            }
            default:
                if (users > 0) unbounded_ = true;
                return;
        }
    }

    // Whether reading an operand at bar t computes nothing new for this line.
    bool Settled(int kind, std::int64_t value, int t) {
        if (t < 0 || t >= n_) return true;
        return SettledThrough(kind, value, t, [&](std::int64_t var, int bar) {
            const int s = SlotOf(var, false);
            if (s < 0) return true;
            const Slot& sl = slots_[static_cast<std::size_t>(s)];
            return sl.seen[static_cast<std::size_t>(bar)] || sl.reach[static_cast<std::size_t>(bar)];
        });
    }

    // The walk both questions share: calls that compute nothing new at a bar
    // (same-bar operators, RAND, own results) are looked through; a
    // variable is settled as `varSettled` says.
    template <class VarSettled>
    bool SettledThrough(int kind, std::int64_t value, int t, const VarSettled& varSettled) {
        if (kind == OpndVar) return varSettled(value, t);
        if (kind != OpndNode || !Reaches(kind, value)) return true;
        const ExprNode& n = p_.nodes[static_cast<std::size_t>(value)];
        const bool call = n.op == NodeCall || n.op == NodeCallState;
        const int code = CallCode(n);
        if (call && !(code == 0 || code == 1 || code == 13 || code == 48 || code == 70 ||
                      code == 71 || code == 499 || code == kRandCode ||
                      (code >= 0 && ReadsOwnResult(code))))
            return false;
        for (int i = call ? 1 : 0; i < n.count; ++i) {
            if (call && i == 1 && code >= 0 && ReadsOwnResult(code)) continue;
            if (!SettledThrough(p_.Kind(n, i), p_.Value(n, i), t, varSettled)) return false;
        }
        return true;
    }

    Col ColOf(int kind, std::int64_t value) {
        Col c;
        switch (kind) {
            case OpndEmpty:
                c.isScalar = true;
                return c;
            case OpndConst:
            case OpndString:
                c.isScalar = true;
                c.scalar = Widen(value);
                return c;
            case OpndParam:
                c.isScalar = true;
                c.scalar =
                    value >= 0 && value < static_cast<std::int64_t>(p_.paramValues.size())
                        ? static_cast<double>(p_.paramValues[static_cast<std::size_t>(value)])
                        : InvalidValue();
                return c;
            default:
                break;
        }
        if (kind == OpndVar) {
            int cat = 0;
            std::int64_t idx = 0;
            if (p_.VarKey(value, false, &cat, &idx) && cat != CatField) {
                auto it = c_.vars.find({cat, idx});
                c.col = it == c_.vars.end() ? nullptr : &it->second;
                if (backup_ && lastOrder_)
                    if (auto o = lastOrder_->find({cat, idx}); o != lastOrder_->end())
                        if (auto b = backup_->find({cat, idx}); b != backup_->end()) {
                            c.backup = &b->second;
                            c.computed = &o->second.on;
                        }
                return c;
            }
        }
        auto [it, made] = cols_.try_emplace({kind, value});
        if (made) {
            // Evaluated again here, RAND would draw other numbers than the
            // pass did: the choices it makes cannot be told apart.
            if (DrawsRandom(kind, value)) gaveUp_ = true;
            if (c_.Eval(kind, value, &it->second) != kOk)
                it->second.assign(static_cast<std::size_t>(n_), NotComputedValue());
        }
        c.col = &it->second;
        return c;
    }
    bool DrawsRandom(int kind, std::int64_t value) const {
        if (kind != OpndNode || value < 0 || value >= static_cast<std::int64_t>(p_.nodes.size()))
            return false;
        const ExprNode& n = p_.nodes[static_cast<std::size_t>(value)];
        const bool call = n.op == NodeCall || n.op == NodeCallState;
        if (call && CallCode(n) == kRandCode) return true;
        for (int i = call ? 1 : 0; i < n.count; ++i)
            if (DrawsRandom(p_.Kind(n, i), p_.Value(n, i))) return true;
        return false;
    }
    double Val(int kind, std::int64_t value, int bar) { return ColOf(kind, value).At(bar); }

    // Bars at which an operand is not the invalid value. An operator is
    // invalid exactly where an operand is (the bit OR aside), so operator
    // trees are told from their leaves without computing them.
    const std::vector<unsigned char>& Validity(int kind, std::int64_t value) {
        auto [it, made] = valid_.try_emplace({kind, value});
        if (!made) return it->second;
        const std::size_t n = static_cast<std::size_t>(n_);
        std::vector<unsigned char> v(n, 1);
        const ExprNode* nd = kind == OpndNode && value >= 0 &&
                                     value < static_cast<std::int64_t>(p_.nodes.size())
                                 ? &p_.nodes[static_cast<std::size_t>(value)]
                                 : nullptr;
        if (nd && nd->op >= 0 && nd->op <= 11 && nd->count == 2) {
            const auto& a = Validity(p_.Kind(*nd, 0), p_.Value(*nd, 0));
            const auto& b = Validity(p_.Kind(*nd, 1), p_.Value(*nd, 1));
            for (std::size_t t = 0; t < n; ++t) v[t] = a[t] & b[t];
        } else {
            const Col c = ColOf(kind, value);
            if (c.isScalar) {
                if (IsInvalid(c.scalar)) std::fill(v.begin(), v.end(), 0);
            } else if (!c.backup && c.col && c.col->size() >= n) {
                const double* d = c.col->data();
                for (std::size_t t = 0; t < n; ++t)
                    v[t] = std::bit_cast<std::uint64_t>(d[t]) != kFormulaInvalidBits;
            } else {
                for (std::size_t t = 0; t < n; ++t) v[t] = !IsInvalid(c.At(static_cast<int>(t)));
            }
        }
        auto& slot = valid_[{kind, value}];  // the recursion may have moved entries
        slot = std::move(v);
        return slot;
    }

    // The last bar before simBars_ at which an operand is the invalid value
    // (`floor` when none is above it): an operator is invalid where an
    // operand is, so its leaves are searched from the end, no bar vector
    // made.
    int LastInvalid(int kind, std::int64_t value, int floor) {
        const ExprNode* nd = kind == OpndNode && value >= 0 &&
                                     value < static_cast<std::int64_t>(p_.nodes.size())
                                 ? &p_.nodes[static_cast<std::size_t>(value)]
                                 : nullptr;
        if (nd && nd->op >= 0 && nd->op <= 11 && nd->count == 2) {
            floor = std::max(floor, LastInvalid(p_.Kind(*nd, 0), p_.Value(*nd, 0), floor));
            return std::max(floor, LastInvalid(p_.Kind(*nd, 1), p_.Value(*nd, 1), floor));
        }
        const Col c = ColOf(kind, value);
        if (c.isScalar) return IsInvalid(c.scalar) && simBars_ > 0 ? simBars_ - 1 : floor;
        if (!c.backup && c.col && c.col->size() >= static_cast<std::size_t>(simBars_)) {
            const double* d = c.col->data();
            for (int t = simBars_ - 1; t > floor; --t)
                if (std::bit_cast<std::uint64_t>(d[t]) == kFormulaInvalidBits) return t;
            return floor;
        }
        for (int t = simBars_ - 1; t > floor; --t)
            if (IsInvalid(c.At(t))) return t;
        return floor;
    }

    void Defer(int bar, int lo, int hi, int kind, std::int64_t value) {
        if (hi < 0 || lo > hi) return;
        if (lo == hi) return DeferAt(bar, bar - lo, kind, value);
        later_.push_back({bar, lo, hi, kind, value});
    }
    // A read `back` bars behind the step at `bar`.
    void DeferAt(int bar, int back, int kind, std::int64_t value) {
        if (back < 0) {
            // REF(X,0) reads the next bar where X is invalid: walked as the rules go.
            ahead_.push_back(bar);
            return;
        }
        if (bar - back < 0) return;
        auto& m = behind_[{kind, value, back}];
        if (m.empty()) m.assign(static_cast<std::size_t>(n_), 0);
        m[static_cast<std::size_t>(bar)] = 1;
    }

    // Marks the variables an operand evaluated at the bars `on` reaches at
    // those bars, and notes its reads at other bars.
    void Reach(int kind, std::int64_t value, const std::vector<unsigned char>& on) {
        if (gaveUp_) return;
        const std::size_t n = static_cast<std::size_t>(n_);
        const std::size_t lim = static_cast<std::size_t>(lim_);
        if (kind == OpndVar) {
            const int s = SlotOf(value, false);
            if (s < 0) return;
            auto& r = slots_[static_cast<std::size_t>(s)].reach;
            for (std::size_t t = 0; t < lim; ++t) r[t] |= on[t];
            return;
        }
        if (kind != OpndNode || !Reaches(kind, value)) return;
        const ExprNode& nd = p_.nodes[static_cast<std::size_t>(value)];
        auto K = [&](int pos) { return p_.Kind(nd, pos); };
        auto V = [&](int pos) { return p_.Value(nd, pos); };
        auto narrowed = [&](const std::vector<unsigned char>& m, int k, std::int64_t v) {
            const auto& ok = Validity(k, v);
            std::vector<unsigned char> out(m);
            for (std::size_t t = 0; t < lim; ++t) out[t] &= ok[t];
            return out;
        };
        if (nd.op != NodeCall && nd.op != NodeCallState) {
            if (nd.count != 2) return;
            Reach(K(0), V(0), on);
            if (Reaches(K(1), V(1))) Reach(K(1), V(1), narrowed(on, K(0), V(0)));
            return;
        }
        const int code = CallCode(nd);
        const int first =
            1 + (code >= 0 && ReadsOwnResult(code) ? 1 : 0) + (nd.op == NodeCallState ? 1 : 0);
        const int users = nd.count - first;
        auto UK = [&](int i) { return K(first + i); };
        auto UV = [&](int i) { return V(first + i); };
        auto UReaches = [&](int i) { return i < users && Reaches(UK(i), UV(i)); };
        auto U = [&](int i, const std::vector<unsigned char>& m) {
            if (UReaches(i)) Reach(UK(i), UV(i), m);
        };
        switch (code) {
            case 0:
            case 1:
                U(0, on);
                if (UReaches(1) && users > 1) U(1, narrowed(on, UK(0), UV(0)));
                return;
            case 13:
            case 48:
            case kRandCode:
                return U(0, on);
            case 70:
            case 71:
                for (int i = 0; i < 3; ++i) U(i, on);
                return;
            case 499: {
                std::vector<unsigned char> m(on);
                for (int i = 0; i < 3 && i < users; ++i) {
                    U(i, m);
                    m = narrowed(m, UK(i), UV(i));
                }
                return;
            }
            case 40: {
                if (users != 2) return;
                U(0, on);
                U(1, on);
                if (!UReaches(0) && !UReaches(1)) return;
                const Col a = ColOf(UK(0), UV(0)), b = ColOf(UK(1), UV(1));
                const bool plain = !a.isScalar && !b.isScalar && !a.backup && !b.backup &&
                                   a.col && b.col && a.col->size() >= n && b.col->size() >= n;
                for (int t = 0; t < lim_; ++t) {
                    if (!on[static_cast<std::size_t>(t)]) continue;
                    if (plain) {
                        // Most bars read no further: a0 > b0 fails.
                        const double a0 = (*a.col)[static_cast<std::size_t>(t)],
                                     b0 = (*b.col)[static_cast<std::size_t>(t)];
                        if (!(a0 > b0) || IsInvalid(a0) || IsInvalid(b0)) continue;
                    }
                    const double a0 = a.At(t), b0 = b.At(t);
                    if (IsInvalid(a0) || IsInvalid(b0) || !(a0 > b0)) continue;
                    const double a1 = a.At(t - 1), b1 = b.At(t - 1);
                    const bool further = !(IsInvalid(a1) || IsInvalid(b1) || a1 > b1 || a1 < b1);
                    for (int i = 0; i < 2; ++i)
                        if (UReaches(i)) {
                            DeferAt(t, 1, UK(i), UV(i));
                            if (further) DeferAt(t, 2, UK(i), UV(i));
                        }
                }
                return;
            }
            case 126: {
                if (users != 2) return;
                U(1, on);
                if (!UReaches(0)) return;
                const Col nn = ColOf(UK(1), UV(1)), x = ColOf(UK(0), UV(0));
                std::vector<unsigned char> same(n, 0);
                for (int t = 0; t < lim_; ++t) {
                    if (!on[static_cast<std::size_t>(t)]) continue;
                    const double w = nn.At(t);
                    if (IsInvalid(w) || Whole(w) < 0) continue;
                    const int j = t - std::min(Whole(w), t + 1);
                    if (j == t)
                        same[static_cast<std::size_t>(t)] = 1;
                    else
                        Defer(t, j, j, UK(0), UV(0));
                    if (IsInvalid(x.At(j))) {
                        if (j + 1 == t)
                            same[static_cast<std::size_t>(t)] = 1;
                        else
                            DeferAt(t, t - (j + 1), UK(0), UV(0));
                    }
                }
                return U(0, same);
            }
            case 144:
            case 141:
            case 148: {
                std::vector<unsigned char> m;
                if (code == 141) {
                    U(2, on);
                    U(1, on);
                    m = narrowed(narrowed(on, UK(2), UV(2)), UK(1), UV(1));
                } else {
                    U(1, on);
                    m = narrowed(on, UK(1), UV(1));
                }
                if (code != 148 && UReaches(0)) {
                    const Col nn = ColOf(UK(1), UV(1));
                    if (nn.isScalar) {
                        if (Whole(nn.scalar) <= 0) std::fill(m.begin(), m.end(), 0);
                    } else {
                        for (int t = 0; t < lim_; ++t)
                            if (m[static_cast<std::size_t>(t)] && Whole(nn.At(t)) <= 0)
                                m[static_cast<std::size_t>(t)] = 0;
                    }
                }
                return U(0, m);
            }
            case 132:
            case 140:
            case 119:
            case 122:
            case 117:
            case 184: {
                if (UReaches(1)) {
                    gaveUp_ = true;
                    return;
                }
                if (!UReaches(0)) return;
                const Col nn = ColOf(UK(1), UV(1));
                std::vector<unsigned char> m(n, 0);
                for (int t = 0; t < lim_; ++t) {
                    if (!on[static_cast<std::size_t>(t)]) continue;
                    const double w = nn.At(t);
                    if (IsInvalid(w) || Whole(w) <= 0) continue;
                    m[static_cast<std::size_t>(t)] = 1;
                    // The window reads bars behind as its state has it.
                    Defer(t, t - Whole(w), t - 1, UK(0), UV(0));
                }
                return U(0, m);
            }
            default:
                for (int i = 0; i < users; ++i)
                    if (UReaches(i)) {
                        gaveUp_ = true;
                        return;
                    }
                return;
        }
    }

    // The rules' reads at one step, one at a time.
    void Var(std::int64_t entry, bool draw, int bar) {
        const int s = SlotOf(entry, draw);
        if (s < 0 || bar < 0 || bar >= n_ || bar >= c_.totalBars) return;
        Slot& sl = slots_[static_cast<std::size_t>(s)];
        if (sl.seen[static_cast<std::size_t>(bar)]) return;
        sl.seen[static_cast<std::size_t>(bar)] = 1;
        if (sl.list) Visit(*sl.list, bar);
        Expr(sl.def->exprKind, sl.def->expr, bar);
    }

    bool SeenVar(std::int64_t value, int bar) const {
        const int s = SlotOf(value, false);
        return s < 0 || bar < 0 || bar >= n_ ||
               slots_[static_cast<std::size_t>(s)].seen[static_cast<std::size_t>(bar)];
    }

    void Expr(int kind, std::int64_t value, int bar) {
        if (gaveUp_) return;
        if (kind == OpndVar) return Var(value, false, bar);
        if (kind != OpndNode || bar < 0 || bar >= c_.totalBars || !Reaches(kind, value))
            return;
        const ExprNode& nd = p_.nodes[static_cast<std::size_t>(value)];
        auto K = [&](int pos) { return p_.Kind(nd, pos); };
        auto V = [&](int pos) { return p_.Value(nd, pos); };
        if (nd.op != NodeCall && nd.op != NodeCallState) {
            if (nd.count != 2) return;
            Expr(K(0), V(0), bar);
            if (IsInvalid(Val(K(0), V(0), bar))) return;
            return Expr(K(1), V(1), bar);
        }
        const int code = CallCode(nd);
        const int first =
            1 + (code >= 0 && ReadsOwnResult(code) ? 1 : 0) + (nd.op == NodeCallState ? 1 : 0);
        const int users = nd.count - first;
        auto U = [&](int i, int at) {
            if (i < users) Expr(K(first + i), V(first + i), at);
        };
        auto UVal = [&](int i, int at) {
            return i < users ? Val(K(first + i), V(first + i), at) : InvalidValue();
        };
        auto UReaches = [&](int i) {
            return i < users && Reaches(K(first + i), V(first + i));
        };
        switch (code) {
            case 0:
            case 1:
                U(0, bar);
                if (IsInvalid(UVal(0, bar))) return;
                return U(1, bar);
            case 13:
            case 48:
            case kRandCode:
                return U(0, bar);
            case 70:
            case 71:
                for (int i = 0; i < 3; ++i) U(i, bar);
                return;
            case 499:
                for (int i = 0; i < 3; ++i) {
                    U(i, bar);
                    if (IsInvalid(UVal(i, bar))) return;
                }
                return;
            case 40:
                for (int back = 0; back < 3; ++back) {
                    const int at = bar - back;
                    U(0, at);
                    U(1, at);
                    const double a = UVal(0, at), b = UVal(1, at);
                    if (IsInvalid(a) || IsInvalid(b)) return;
                    if (back == 0 && !(a > b)) return;
                    if (back == 1 && (a > b || a < b)) return;
                }
                return;
            case 126: {
                U(1, bar);
                const double nn = UVal(1, bar);
                if (IsInvalid(nn) || Whole(nn) < 0) return;
                const int j = bar - std::min(Whole(nn), bar + 1);
                U(0, j);
                if (IsInvalid(UVal(0, j))) U(0, j + 1);
                return;
            }
            case 144:
            case 141:
            case 148: {
                double nn;
                if (code == 141) {
                    U(2, bar);
                    U(1, bar);
                    nn = UVal(1, bar);
                    if (IsInvalid(UVal(2, bar)) || IsInvalid(nn) || Whole(nn) <= 0) return;
                } else {
                    U(1, bar);
                    nn = UVal(1, bar);
                    if (IsInvalid(nn) || (code == 144 && Whole(nn) <= 0)) return;
                }
                return U(0, bar);
            }
            case 132:
            case 140:
            case 119:
            case 122:
            case 117:
            case 184: {
                // The window's reads of bars behind change with its state:
                // they must find those bars computed already.
                if (UReaches(1)) {
                    gaveUp_ = true;
                    return;
                }
                const double nn = UVal(1, bar);
                if (IsInvalid(nn) || Whole(nn) <= 0 || !UReaches(0)) return;
                for (int t = std::max(0, bar - Whole(nn)); t < bar; ++t)
                    if (!SettledNow(K(first), V(first), t)) {
                        gaveUp_ = true;
                        return;
                    }
                return U(0, bar);
            }
            default:
                for (int i = 0; i < users; ++i)
                    if (UReaches(i)) {
                        gaveUp_ = true;
                        return;
                    }
                return;
        }
    }

    // Whether reading an operand at bar t now computes nothing new.
    bool SettledNow(int kind, std::int64_t value, int t) {
        return SettledThrough(kind, value, t,
                              [&](std::int64_t var, int bar) { return SeenVar(var, bar); });
    }

    ColumnContext& c_;
    const CCalculateInfo& p_;
    const std::map<Key, Column>* backup_;
    const std::map<Key, VisitList>* lastOrder_;
    int simBars_ = 0;
    int n_ = 0;
    bool gaveUp_ = false;
    const std::array<std::vector<int>, 2>* slotOf_ = nullptr;  // VisitSetup::slotOf
    std::vector<Slot> slots_;
    const std::vector<int>* byDef_ = nullptr;  // VisitSetup::byDef
    std::vector<Later> later_;
    std::vector<int> ahead_;  // steps that read a later bar
    int lim_ = 0;  // bars told apart; the steps from there on are ordinary
    int limit_ = 0;
    int arguments_ = 0;
    std::vector<unsigned char> atOwnBar_, behindOnly_;
    std::vector<std::tuple<int, std::int64_t, bool>> guards_;
    std::set<std::pair<int, bool>> scanned_;
    int farthest_ = 0;
    bool unbounded_ = false;
    // Reads a fixed number of bars behind: the steps that make them.
    std::map<std::tuple<int, std::int64_t, int>, std::vector<unsigned char>> behind_;
    std::map<std::pair<int, std::int64_t>, Column> cols_;
    std::map<std::pair<int, std::int64_t>, std::vector<unsigned char>> valid_;
};

namespace {
int CallCodeOf(const CCalculateInfo& p, const ExprNode& n) {
    if ((n.op != NodeCall && n.op != NodeCallState) || n.count < 1) return -1;
    const auto id = static_cast<std::uint32_t>(p.Value(n, 0));
    if (p.Kind(n, 0) == OpndFunc) return static_cast<int>(id);
    if (p.Kind(n, 0) == OpndRow && id < static_cast<std::uint32_t>(kDispatchRows))
        return DispatchTable()[id].code;
    return -1;
}
}  // namespace

bool ColumnContext::StatefulCallsAmong(int kind, std::int64_t value,
                                       std::initializer_list<int> codes) const {
    const CCalculateInfo& p = *program;
    if (kind != OpndNode || value < 0 || value >= static_cast<std::int64_t>(p.nodes.size()))
        return true;
    const ExprNode& n = p.nodes[static_cast<std::size_t>(value)];
    const bool call = n.op == NodeCall || n.op == NodeCallState;
    if (call && CallKeepsState(n) &&
        std::find(codes.begin(), codes.end(), CallCodeOf(p, n)) == codes.end())
        return false;
    for (int i = call ? 1 : 0; i < n.count; ++i)
        if (!StatefulCallsAmong(p.Kind(n, i), p.Value(n, i), codes)) return false;
    return true;
}

const VisitSetup& ColumnContext::OrderSetup() {
    const bool kept = facts && facts->For(program);
    if (kept && facts->visitSetup) return *facts->visitSetup;
    if (!kept && visitSetup_) return *visitSetup_;
    const CCalculateInfo& p = *program;
    // HHV, LLV and COUNT give the same value whether their window state
    // carries over or is scanned afresh: a variable stepping only those may
    // be computed in any order.
    auto orderFree = [&](int kind, std::int64_t value) {
        return StatefulCallsAmong(kind, value, {119, 122, 117});
    };
    auto setup = std::make_shared<VisitSetup>();
    std::map<Key, int> slotOfKey;
    std::map<Key, std::pair<const Statement*, int>> defOf;
    int at = 0;
    for (const auto& [st, key] : Definitions()) defOf[key] = {st, at++};
    for (int draw = 0; draw < 2; ++draw) {
        const std::size_t entries = draw ? p.drawParams.size() : p.variables.size();
        auto& table = setup->slotOf[static_cast<std::size_t>(draw)];
        table.assign(entries, -1);
        for (std::size_t e = 0; e < entries; ++e) {
            int cat = 0;
            std::int64_t idx = 0;
            if (!p.VarKey(static_cast<std::int64_t>(e), draw != 0, &cat, &idx) || cat == CatField)
                continue;
            const Key key{cat, idx};
            auto d = defOf.find(key);
            if (d == defOf.end()) continue;
            const Statement* def = d->second.first;
            if (!ExprHoldsState(def->exprKind, def->expr, &holdsMemo_)) continue;
            auto [it, made] = slotOfKey.emplace(key, static_cast<int>(setup->slots.size()));
            if (made) {
                VisitSetup::SlotInfo sl;
                sl.def = def;
                sl.defIndex = d->second.second;
                sl.key = key;
                sl.stepping = KeepsState(def->exprKind, def->expr) &&
                              !orderFree(def->exprKind, def->expr);
                setup->slots.push_back(sl);
            }
            table[e] = it->second;
        }
    }
    auto& byDef = setup->byDef;
    byDef.resize(setup->slots.size());
    for (std::size_t i = 0; i < byDef.size(); ++i) byDef[i] = static_cast<int>(i);
    std::sort(byDef.begin(), byDef.end(), [&](int a, int b) {
        return setup->slots[static_cast<std::size_t>(a)].defIndex >
               setup->slots[static_cast<std::size_t>(b)].defIndex;
    });
    (kept ? facts->visitSetup : visitSetup_) = setup;
    return *setup;
}

namespace {
// The keys a definition reads, directly.
void CollectReads(const CCalculateInfo& p, int kind, std::int64_t value, std::set<Key>* out) {
    if (kind == OpndVar) {
        int cat = 0;
        std::int64_t idx = 0;
        if (p.VarKey(value, false, &cat, &idx) && cat != CatField) out->insert({cat, idx});
        return;
    }
    if (kind != OpndNode || value < 0 || value >= static_cast<std::int64_t>(p.nodes.size())) return;
    const ExprNode& n = p.nodes[static_cast<std::size_t>(value)];
    const bool call = n.op == NodeCall || n.op == NodeCallState;
    for (int i = call ? 1 : 0; i < n.count; ++i) CollectReads(p, p.Kind(n, i), p.Value(n, i), out);
}

bool HasRandom(const CCalculateInfo& p) {
    for (const ExprNode& n : p.nodes)
        if ((n.op == NodeCall || n.op == NodeCallState) && n.count > 0 &&
            p.Kind(n, 0) == OpndFunc && static_cast<std::uint32_t>(p.Value(n, 0)) == kRandCode)
            return true;
    return false;
}
}  // namespace

namespace {
bool SameOrder(const std::map<Key, VisitList>& a, const std::map<Key, VisitList>& b) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x->first != y->first || x->second.seq != y->second.seq) return false;
    return true;
}
}  // namespace

// The variables to compute again: those whose order changes and their readers.
std::set<Key> ColumnContext::Readers(const std::map<Key, VisitList>& a,
                                     const std::map<Key, VisitList>& b) {
    std::set<Key> only;
    for (const auto& [key, vl] : a) only.insert(key);
    for (const auto& [key, vl] : b) only.insert(key);
    for (const auto& [st, key] : Definitions()) {
        if (only.count(key)) continue;
        std::set<Key> reads;
        CollectReads(*program, st->exprKind, st->expr, &reads);
        for (const Key& r : reads)
            if (only.count(r)) {
                only.insert(key);
                break;
            }
    }
    return only;
}

// The order out of bar order lies in the first `prefix` bars: it is settled
// there on columns cut to those bars (each bar's value depends on earlier
// bars only), passes being cheap, and the later bars keep the order `full`
// gives them. `full` itself when the order does not settle there.
std::map<Key, VisitList> ColumnContext::SettlePrefix(const std::map<Key, VisitList>& full,
                                                     const std::map<Key, Column>& firstPass,
                                                     int prefix, bool* settledOut) {
    const int fullBars = bars;
    const std::size_t L = static_cast<std::size_t>(prefix);
    auto cut = [&](const VisitList& v) {
        VisitList p;
        p.pos.assign(L, -1);
        p.on.assign(L, 0);
        for (int b : v.seq)
            if (b < prefix) {
                p.pos[static_cast<std::size_t>(b)] = static_cast<int>(p.seq.size());
                p.on[static_cast<std::size_t>(b)] = 1;
                p.seq.push_back(b);
            }
        return p;
    };
    std::map<Key, VisitList> pref, last;
    for (const auto& [k, v] : full) pref[k] = cut(v);
    std::map<Key, Column> firstCut;
    for (const auto& [k, c] : firstPass)
        firstCut[k] = Column(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(std::min(L, c.size())));
    bars = prefix;
    vars = firstCut;
    fields_.clear();
    fieldsRead_.clear();
    bool settled = false;
    for (int round = 0; round < 6; ++round) {
        orderUnfollowed = false;
        if (!RunStatements(nullptr, &pref, nullptr) || orderUnfollowed) break;
        VisitOrder walk(*this, &firstCut, &pref);
        if (!walk.Walk() || walk.Limit() + 2 > prefix) break;
        std::map<Key, VisitList> next;
        for (auto& [k, v] : walk.order)
            if (!walk.InBarOrder(v)) next.emplace(k, std::move(v));
        if (SameOrder(next, pref)) {
            settled = true;
            break;
        }
        pref = std::move(next);
    }
    bars = fullBars;
    vars = firstPass;
    fields_.clear();
    fieldsRead_.clear();
    *settledOut = settled;
    if (!settled) return full;
    std::map<Key, VisitList> out;
    std::set<Key> keys;
    for (const auto& [k, v] : full) keys.insert(k);
    for (const auto& [k, v] : pref) keys.insert(k);
    const std::size_t n = static_cast<std::size_t>(bars);
    for (const Key& k : keys) {
        VisitList v;
        v.pos.assign(n, -1);
        v.on.assign(n, 0);
        auto add = [&](int b) {
            v.pos[static_cast<std::size_t>(b)] = static_cast<int>(v.seq.size());
            v.on[static_cast<std::size_t>(b)] = 1;
            v.seq.push_back(b);
        };
        if (auto p = pref.find(k); p != pref.end())
            for (int b : p->second.seq) add(b);
        else
            for (int b = 0; b < prefix && b < bars; ++b) add(b);
        if (auto f = full.find(k); f != full.end()) {
            for (int b : f->second.seq)
                if (b >= prefix) add(b);
        } else {
            for (int b = prefix; b < bars; ++b) add(b);
        }
        bool inOrder = static_cast<int>(v.seq.size()) == bars;
        for (int t = 0; inOrder && t < bars; ++t) inOrder = v.seq[static_cast<std::size_t>(t)] == t;
        if (!inOrder) out.emplace(k, std::move(v));
    }
    return out;
}

// The order told and settled on the first bars alone, before any pass over
// the whole series: each bar's value depends on earlier bars only, so the
// columns cut to those bars are those of the whole series there. The whole
// series then takes one pass in that order (bar order after the first bars),
// and the check that every later step is ordinary confirms it. 1: done,
// 0: stopped, -1: not settled this way (nothing of the whole series
// computed yet, or the columns dropped), the general way follows.
int ColumnContext::SettleAtStart(std::uint32_t randomAtStart) {
    // Long enough for the screens' irregular first bars, short beside a series.
    constexpr int kPrefix = 64;
    const int fullBars = bars;
    if ((memory && from > 0) || HasRandom(*program) || program->lookAheadOption || program->lastBarOption ||
        kPrefix * 4 > std::min({bars, dataBars, totalBars}))
        return -1;
    PassMemory* savedMemory = memory;
    memory = nullptr;
    auto restart = [&] {
        vars.clear();
        fields_.clear();
        fieldsRead_.clear();
        *randomState = randomAtStart;
    };
    restart();
    bars = kPrefix;
    std::map<Key, VisitList> pref;
    bool settled = false, stopped = false;
    if (!RunStatements(nullptr)) {
        stopped = true;
    } else {
        const std::map<Key, Column> firstCut = vars;
        // One round more than settling after a first whole pass takes: the
        // first round here tells the order that pass would have told.
        for (int round = 0; round < 7; ++round) {
            VisitOrder walk(*this, &firstCut, &pref);
            // One line argument only: each argument walks all bars before
            // the next, so the start of the series is not first for several.
            if (!walk.Walk() || walk.Limit() + 2 > kPrefix || walk.Arguments() != 1) break;
            std::map<Key, VisitList> next;
            for (auto& [k, v] : walk.order)
                if (!walk.InBarOrder(v)) next.emplace(k, std::move(v));
            if (SameOrder(next, pref)) {
                settled = true;
                break;
            }
            pref = std::move(next);
            orderUnfollowed = false;
            if (!RunStatements(nullptr, &pref, nullptr)) {
                stopped = true;
                break;
            }
            if (orderUnfollowed) break;
        }
    }
    bars = fullBars;
    restart();
    memory = savedMemory;
    if (stopped) return 0;
    if (!settled) return -1;
    // The settled order at the first bars, bar order after them.
    std::map<Key, VisitList> order;
    const std::size_t n = static_cast<std::size_t>(bars);
    for (const auto& [k, p] : pref) {
        VisitList v;
        v.pos.assign(n, -1);
        v.on.assign(n, 0);
        v.seq.reserve(n);
        auto add = [&](int b) {
            v.pos[static_cast<std::size_t>(b)] = static_cast<int>(v.seq.size());
            v.on[static_cast<std::size_t>(b)] = 1;
            v.seq.push_back(b);
        };
        for (int b : p.seq) add(b);
        for (int b = kPrefix; b < bars; ++b) add(b);
        order.emplace(k, std::move(v));
    }
    // Kept columns serve a later pass only where the calls stepping in the
    // order can continue from a kept bar.
    if (!order.empty() && memory && !OrderResumes(order)) {
        memory->Clear();
        memory = nullptr;
    }
    orderUnfollowed = false;
    if (!RunStatements(nullptr, order.empty() ? nullptr : &order, nullptr)) return 0;
    if (!orderUnfollowed && VisitOrder(*this, nullptr, nullptr).OrdinaryFrom(kPrefix)) {
        if (memory) memory->settledPrefix = kPrefix;
        return 1;
    }
    if (memory) {
        memory->Clear();
        memory = nullptr;
    }
    // Irregular later on: the general way, from a pass in bar order.
    if (!order.empty()) {
        restart();
        if (!RunStatements(nullptr)) return 0;
    }
    return RunInVisitOrder(randomAtStart) ? 1 : 0;
}

// Whether every call that keeps state inside the ordered variables can start
// late from its kept own results (EMA, SMA, DMA): a later pass from a bar
// past the settled start then continues them in bar order.
bool ColumnContext::OrderResumes(const std::map<Key, VisitList>& order) {
    auto resumes = [&](int kind, std::int64_t value) {
        return StatefulCallsAmong(kind, value, {144, 141, 148});
    };
    for (const auto& [st, key] : Definitions())
        if (order.count(key) && !resumes(st->exprKind, st->expr)) return false;
    return true;
}

// A pass starting late over the columns of a pass whose order was settled on
// the first bars: the bars before the start keep their values and their
// order, the later bars step in bar order, which holds while every step
// after the settled start stays ordinary. 1: done, 0: stopped, -1: the
// columns are dropped and the pass is made from scratch.
int ColumnContext::ResumeSettled(std::uint32_t randomAtStart) {
    const int prefix = memory->settledPrefix;
    if (from >= prefix) {
        if (!RunStatements(nullptr)) return 0;
        if (VisitOrder(*this, nullptr, nullptr).OrdinaryFrom(prefix)) return 1;
    }
    memory->Clear();
    memory = nullptr;
    vars.clear();
    fields_.clear();
    fieldsRead_.clear();
    *randomState = randomAtStart;
    return -1;
}

// A pass from scratch: the columns of an earlier pass are dropped.
bool ColumnContext::RunAnew(std::uint32_t randomAtStart) {
    if (memory) {
        memory->Clear();
        memory = nullptr;
    }
    vars.clear();
    fields_.clear();
    fieldsRead_.clear();
    *randomState = randomAtStart;
    return true;
}

// Computes the stepping variables the rules reach out of bar order (or at
// some bars only) again, each call that keeps state stepping in the rules'
// order, and what reads them. The choices of what the rules read next come
// from the columns, which the new pass may change: the order is told again
// from the new columns until it stays the same.
bool ColumnContext::RunInVisitOrder(std::uint32_t randomAtStart) {
    std::map<Key, VisitList> last;
    const bool random = HasRandom(*program);
    const std::map<Key, Column> firstPass = vars;
    for (int round = 0; round < 4; ++round) {
        VisitOrder walk(*this, &firstPass, &last);
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        if (!walk.Walk()) break;
        std::map<Key, VisitList> changed;
        for (auto& [key, vl] : walk.order)
            if (!walk.InBarOrder(vl)) changed.emplace(key, std::move(vl));
        if (SameOrder(changed, last)) return true;
        // The bars computed depend on the data: nothing of this pass is kept.
        if (memory) {
            memory->Clear();
            memory = nullptr;
        }
        // The order told from the first pass may change with the values it
        // gives; where it lies at the start of the series, settle it there.
        const int prefix = walk.Limit() + 16;
        bool settled = false;
        // Cut columns give the values of whole ones only where no function
        // reads later bars or the series' end.
        // One line argument only: each argument walks all bars before the
        // next, so the start of the series is not first for several.
        if (round == 0 && !random && prefix * 4 <= bars && !program->lookAheadOption &&
            !program->lastBarOption && walk.Arguments() == 1)
            changed = SettlePrefix(changed, firstPass, prefix, &settled);
        const std::set<Key> only = Readers(changed, last);
        orderUnfollowed = false;
        if (random) RunAnew(randomAtStart);
        if (!RunStatements(nullptr, &changed, random ? nullptr : &only)) return false;
        if (orderUnfollowed) break;
        // Settled at the start, the order there stands (each bar's value
        // depends on the bars before only); it stands after the start too
        // when every step there is still ordinary.
        if (settled && VisitOrder(*this, nullptr, nullptr).OrdinaryFrom(prefix)) return true;
        last = std::move(changed);
    }
    // The order cannot be told from the columns: the rules' own walk where it
    // knows every function, the demanded bars otherwise.
    RunAnew(randomAtStart);
    if (BarWalkCovers(*program)) return RunBarByBar(*this);
    if (!RunStatements(nullptr)) return false;
    return RunDemanded(randomAtStart);
}

}  // namespace fc
