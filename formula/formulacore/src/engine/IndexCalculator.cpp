#include <Formulacore/IndexCalculator.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "engine/Builtins.h"
#include "engine/ColumnEval.h"
#include "engine/FunctionTable.h"
#include "engine/Generators.h"

namespace fc {
namespace {

// Argument positions computed for each drawing function, and those that carry values.
struct DrawArgs {
    int code;
    std::vector<int> all;
    std::vector<int> values;
};
const DrawArgs* ArgsOf(int code) {
    static const DrawArgs table[] = {
        {500, {1}, {1}},
        {501, {2}, {2}},
        {502, {3}, {3}},
        {503, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {505, {1, 2}, {2}},
        {506, {2, 4, 1, 3}, {1, 3}},
        {507, {1, 4, 5, 2, 3}, {2, 3}},
        {508, {1, 3, 2}, {2}},
        {509, {1, 3, 2}, {2}},
        {511, {1, 3, 2}, {2}},
        {515, {1, 3, 2, 4}, {2, 4}},
        {516, {3, 1, 2}, {1, 2}},
    };
    for (const auto& d : table)
        if (d.code == code) return &d;
    return nullptr;
}

using Store = std::map<Key, Column>;

// REF calls whose period is not a fixed whole number of at least 1: at an
// invalid bar they may read the bar after.
int ReferencesThatMayReadTheNextBar(const CCalculateInfo* program) {
    constexpr int kRefCode = 126;
    if (!program) return 0;
    int count = 0;
    for (const ExprNode& node : program->nodes) {
        if ((node.op != NodeCall && node.op != NodeCallState) || node.count < 2) continue;
        const auto id = static_cast<std::uint32_t>(program->Value(node, 0));
        const int kind = program->Kind(node, 0);
        const bool ref = (kind == OpndFunc && id == kRefCode) ||
                         (kind == OpndRow && id < static_cast<std::uint32_t>(kDispatchRows) &&
                          DispatchTable()[id].code == kRefCode);
        if (!ref) continue;
        const int last = node.count - 1;
        if (program->Kind(node, last) == OpndConst) {
            const double n = PackWord(static_cast<std::uint32_t>(program->Value(node, last)));
            if (n == n && Whole(n) >= 1) continue;
        }
        ++count;
    }
    return count;
}

class CIndexCalculator final : public IIndexCalculator {
public:
    virtual ~CIndexCalculator() = default;

    bool SetParser(IIndexParser* parser) override {
        if (!parser) return false;
        std::lock_guard<std::recursive_mutex> lock(calcLock_);
        parser_ = parser;
        bool v = false;
        recursive_ = parser->IsRecursive(&v) && v;
        lastBar_ = parser->IsLastBarDependent(&v) && v;
        lookAhead_ = parser->IsLookAhead(&v) && v;
        program_ = nullptr;
        parser->GetCalculateInfo(&program_);
        facts_ = ProgramFacts{};
        usesRandom_ = false;
        if (program_)
            for (const ExprNode& node : program_->nodes)
                if ((node.op == NodeCall || node.op == NodeCallState) && node.count > 0) {
                    const auto id = static_cast<std::uint32_t>(program_->Value(node, 0));
                    const int kind = program_->Kind(node, 0);
                    usesRandom_ |=
                        (kind == OpndFunc && id == kRandCode) ||
                        (kind == OpndRow && id < static_cast<std::uint32_t>(kDispatchRows) &&
                         DispatchTable()[id].code == kRandCode);
                }
        readsNextBar_ = ReferencesThatMayReadTheNextBar(program_);
        FullReset();
        needsPriceCache_ = false;
        if (program_)
            for (int line = 0; line < static_cast<int>(program_->outputs.size()); ++line) {
                const int code = LineCode(line);
                if (code < 0) continue;
                const ExprNode& n =
                    program_->nodes[static_cast<std::size_t>(program_->outputs[line].expr)];
                const std::uint32_t style = ConstantWord(*program_, n, 1);
                if (code == 503 || (code == 502 && (style == 0x1000000u || style == 0x1000004u)) ||
                    (code == 501 && style == 0x1000004u))
                    needsPriceCache_ = true;
            }
        return true;
    }

    bool SetDataSource(IDataSource* source) override {
        if (!source) return false;
        std::lock_guard<std::recursive_mutex> lock(calcLock_);
        source_ = source;
        columns_ = dynamic_cast<IDataSourceColumns*>(source);
        FullReset();
        return true;
    }

    bool Calculate(int from, int to, bool force) override {
        stop_.store(false);
        std::lock_guard<std::recursive_mutex> lock(calcLock_);
        if (!source_) return FullReset(), false;
        int total = 0;
        if (!source_->GetBarCount(&total) || total < 1) return FullReset(), false;
        const bool full = from == 0 && to == total - 1;
        if (full) FullReset();
        if (storeBars_ == 0) storeBars_ = total;
        if (to < from) std::swap(from, to);
        from = std::clamp(from, 0, storeBars_ - 1);
        to = std::clamp(to, 0, storeBars_ - 1);
        if (!full && lastBar_) PartialReset();
        if (!force && rangeFrom_ >= 0 && rangeTo_ >= 0) {
            if (rangeFrom_ <= from && to <= rangeTo_) return true;
            if (rangeFrom_ <= from && from <= rangeTo_ && rangeTo_ < to) from = rangeTo_ + 1;
        }
        wholeSeries_ = full;
        if (!Compute(from, to)) return FullReset(), false;
        return true;
    }

    bool Stop() override {
        stop_.store(true);
        return true;
    }

    bool PublishResult() override {
        std::lock_guard<std::recursive_mutex> lock(calcLock_);
        std::lock_guard<std::recursive_mutex> dlock(displayLock_);
        if (!source_) return false;
        int n = 0;
        source_->GetDataBarCount(&n);
        publishedDataBars_ = n;
        if (storeBars_ < 1) return false;
        if (!program_) return true;
        if (!display_ || displayBars_ != storeBars_) {
            display_ = std::make_unique<Store>();
            displayBars_ = storeBars_;
            dirty_.assign(1, {0, storeBars_ - 1});
        }
        for (const auto& [a, b] : dirty_) {
            const int lo = std::max(0, std::min(a, b)),
                      hi = std::min(storeBars_ - 1, std::max(a, b));
            for (const auto& [key, col] : store_) {
                Column& d = (*display_)[key];
                if (d.size() != static_cast<std::size_t>(storeBars_))
                    d.assign(static_cast<std::size_t>(storeBars_), NotComputedValue());
                for (int t = lo; t <= hi; ++t) d[t] = col[t];
            }
        }
        if (prices_) displayPrices_ = std::make_unique<PriceCache>(*prices_);
        published_ = true;
        dirty_.clear();
        return true;
    }

    bool FreeResult() override {
        std::lock_guard<std::recursive_mutex> dlock(displayLock_);
        display_.reset();
        return true;
    }

    bool GetCalcRange(int* from, int* to) override {
        if (!from || !to) return false;
        *from = rangeFrom_;
        *to = rangeTo_;
        return true;
    }

    // Runs a reader over the results it may see: once published, the display
    // store under the display lock alone, so painting never waits for a
    // calculation; before that, the working store under both locks.
    template <typename F>
    bool Read(F f) {
        {
            std::lock_guard<std::recursive_mutex> dlock(displayLock_);
            if (published_)
                return f(display_.get(), displayBars_, displayPrices_.get(), publishedDataBars_);
        }
        std::lock_guard<std::recursive_mutex> lock(calcLock_);
        std::lock_guard<std::recursive_mutex> dlock(displayLock_);
        if (published_)
            return f(display_.get(), displayBars_, displayPrices_.get(), publishedDataBars_);
        int n = -1;
        if (!source_ || !source_->GetDataBarCount(&n)) n = -1;
        return f(&store_, storeBars_, prices_.get(), n);
    }

    bool GetValues(int line, int from, int to, double* values, bool* valid) override {
        if (!values || !valid || !program_ || from < 0 || from > to) return false;
        return Read([&](const Store* s, int bars, const PriceCache*, int) {
            if (!s || to >= bars) return false;
            const Column* col = LineSeries(*s, line, -1);
            if (!col) return false;
            for (int t = from; t <= to; ++t) {
                values[t - from] = (*col)[t];
                valid[t - from] = !IsReserved((*col)[t]);
            }
            return true;
        });
    }

    bool GetValue(int line, int bar, double* value) override {
        if (!value) return false;
        bool valid = false;
        if (!GetValues(line, bar, bar, value, &valid)) return false;
        return valid;
    }

    bool GetMinMax(int from, int to, const std::set<int>& excluded, double* min,
                   double* max) override {
        if (!min || !max || !program_ || !parser_ || from < 0 || from > to) return false;
        *min = DBL_MAX;
        *max = -DBL_MAX;
        return Read([&](const Store* s, int bars, const PriceCache*, int) {
            if (!s || to >= bars) return false;
            bool any = false;
            for (int line = 0; line < static_cast<int>(program_->outputs.size()); ++line) {
                bool hidden = false;
                if (excluded.count(line) || (parser_->IsOutputHidden(line, &hidden) && hidden))
                    continue;
                const int code = LineCode(line);
                const DrawArgs* d = ArgsOf(code);
                if (!d) continue;
                for (int pos : d->values) {
                    const Column* col = LineSeries(*s, line, pos);
                    if (!col) continue;
                    const Column* cond = ConditionSeries(*s, line, code, pos);
                    for (int t = from; t <= to; ++t) {
                        const double v = (*col)[t];
                        if (IsReserved(v)) continue;
                        if (cond && !IsReserved((*cond)[t]) && std::fabs((*cond)[t]) <= kEps)
                            continue;
                        *min = std::min(*min, v);
                        *max = std::max(*max, v);
                        any = true;
                    }
                }
            }
            return any;
        });
    }

    bool GetArgValue(int line, int argument, int bar, double* value) override {
        if (!value) return false;
        *value = InvalidValue();
        if (line < 0 || argument < 0 || bar < 0 || !program_) return false;
        if (line >= static_cast<int>(program_->outputs.size())) return false;
        const int code = LineCode(line);
        if (code < 0 || argument >= ArgCountByCode(code)) return false;
        return Read([&](const Store* s, int bars, const PriceCache*, int) {
            if (!s || bar >= bars) return false;
            const Column* col = LineSeries(*s, line, argument + 1);
            if (!col) return false;
            *value = (*col)[bar];
            return !IsReserved(*value);
        });
    }

    bool GetDrawInfo(int from, int to, int step, const std::set<int>& excluded,
                     VLDrawInfo::GraphDrawInfoVec* out) override {
        if (!out || !parser_ || !program_) return false;
        return Read([&](const Store* s, int bars, const PriceCache* prices, int n) {
            if (n < 0) return false;
            int a = from, b = to;
            if (b >= n) {
                b = n - 1;
                a = std::min(a, b);
            }
            if (a < 0 || b < 0 || a > b) return false;
            if (needsPriceCache_ && !prices) return false;
            out->Items().clear();
            out->Items().reserve(program_->outputs.size());
            if (!s) return true;
            for (int line = 0; line < static_cast<int>(program_->outputs.size()); ++line) {
                bool hidden = false;
                if (excluded.count(line) || (parser_->IsOutputHidden(line, &hidden) && hidden))
                    continue;
                const int code = LineCode(line);
                const DrawArgs* d = ArgsOf(code);
                if (!d) continue;
                bool missing = false;
                for (int pos : d->all) missing = missing || !LineSeries(*s, line, pos);
                if (missing) continue;
                GenInput in;
                in.program = program_;
                in.parser = parser_;
                in.line = line;
                in.from = a;
                in.to = std::min(b, bars - 1);
                in.step = step;
                in.node = &program_->nodes[static_cast<std::size_t>(program_->outputs[line].expr)];
                in.series = [this, s, line](int pos) { return LineSeries(*s, line, pos); };
                in.prices = prices;
                in.totalBars = bars;
                if (in.to < in.from) continue;
                GenerateLine(code, in, out);
            }
            return true;
        });
    }

    bool FreeDrawInfo(VLDrawInfo::GraphDrawInfoVec* out) override {
        if (out) std::vector<VLDrawInfo::GraphDrawInfo>().swap(out->Items());
        return true;
    }

private:
    void FillPrices(int from, int to) {
        if (!prices_) {
            prices_ = std::make_unique<PriceCache>();
            for (auto* v : {&prices_->close, &prices_->open, &prices_->high, &prices_->low,
                            &prices_->preClose})
                v->assign(static_cast<std::size_t>(storeBars_), std::bit_cast<float>(0xFFFFFFFFu));
        }
        const int codes[] = {4, 2, 1, 3, 15};
        std::vector<float>* cols[] = {&prices_->close, &prices_->open, &prices_->high,
                                      &prices_->low, &prices_->preClose};
        for (int t = std::max(from, 0); t <= to && t < storeBars_; ++t)
            for (int i = 0; i < 5; ++i) {
                double v = 0;
                (*cols[i])[t] = (source_->GetValue(codes[i], t, &v) && !IsReserved(v))
                                    ? ToFloat(v)
                                    : std::bit_cast<float>(0xFFFFFFFFu);
            }
    }

    void FullReset() {
        memory_.Clear();
        prices_.reset();
        rangeFrom_ = rangeTo_ = -1;
        store_.clear();
        storeBars_ = 0;
        stockCache_.clear();
    }

    void PartialReset() {
        if (!program_) return;
        rangeFrom_ = rangeTo_ = -1;
        memory_.Clear();
        for (int i : program_->wholeRangeVars) store_.erase({CatOutput, i});
        for (int i : program_->wholeRangeOwn) store_.erase({CatOwn, i});
    }

    // Code of the drawing call of a line; -1 when the line is no drawing line.
    int LineCode(int line) const {
        if (!program_ || line < 0 || line >= static_cast<int>(program_->outputs.size())) return -1;
        const Statement& st = program_->outputs[line];
        if (st.stmtKind != 3 || st.exprKind != OpndNode) return -1;
        const ExprNode& n = program_->nodes[static_cast<std::size_t>(st.expr)];
        if (n.count < 1 || program_->Kind(n, 0) != OpndFunc) return -1;
        const std::int64_t v = program_->Value(n, 0);
        if ((v >> 32) != 0) return -1;
        return static_cast<int>(v);
    }

    // Series of argument `pos` of a line (pos -1: the value position of a line, column or point
    // call).
    const Column* LineSeries(const Store& s, int line, int pos) const {
        const int code = LineCode(line);
        if (pos < 0) {
            if (code < 500 || code > 502) return nullptr;
            pos = code - 499;
        }
        const Statement& st = program_->outputs[line];
        const ExprNode& n = program_->nodes[static_cast<std::size_t>(st.expr)];
        if (pos >= n.count || program_->Kind(n, pos) != OpndVar) return nullptr;
        int cat = 0;
        std::int64_t idx = 0;
        if (!program_->VarKey(program_->Value(n, pos), true, &cat, &idx)) return nullptr;
        auto it = s.find({cat, idx});
        return it == s.end() ? nullptr : &it->second;
    }

    const Column* ConditionSeries(const Store& s, int line, int code, int valuePos) const {
        switch (code) {
            case 505:
            case 507:
            case 508:
            case 509:
            case 511:
                return LineSeries(s, line, 1);
            case 515:
                return LineSeries(s, line, valuePos == 2 ? 1 : 3);
            case 516:
                return LineSeries(s, line, 3);
            default:
                return nullptr;
        }
    }

    int Back(int bar) const {
        if (!source_) return 500;
        int bound = bar;
        if (!source_->GetSegmentBound(bar, false, &bound)) bound = bar;
        int b = std::max(0, bar - bound);
        return recursive_ ? std::max(b, 500) : std::min(b, 500);
    }

    int Forth(int bar) const {
        if (!lookAhead_) return 0;
        if (!source_) return 500;
        int bound = bar;
        if (!source_->GetSegmentBound(bar, true, &bound)) bound = bar;
        return std::min(bound - bar, 500);
    }

    bool Compute(int from, int to) {
        if (!source_) return false;
        int n = 0;
        if (!source_->GetDataBarCount(&n)) return false;
        if (n < 1) return true;
        if (to >= n) {
            to = n - 1;
            from = std::min(from, to);
        }
        if (needsPriceCache_ && from >= 0 && to >= 0) FillPrices(from, to);
        const int last = storeBars_ - 1;
        if (rangeFrom_ < 0 || rangeTo_ < 0) {
            rangeFrom_ = from - Back(from);
            if (rangeFrom_ < 1) rangeFrom_ = 0;
            rangeTo_ = std::min(to + Forth(to), last);
        } else {
            if (from < rangeFrom_) {
                from -= Back(from);
                if (from < 1) from = 0;
            }
            if (rangeTo_ < to) to = std::min(to + Forth(to), last);
            if (from < rangeFrom_ || from > rangeTo_ + 1) rangeFrom_ = from;
            rangeTo_ = to;
        }
        from = std::clamp(from, 0, last);
        to = std::clamp(to, 0, last);
        dirty_.push_back({from, to});
        if (!program_) return true;

        // Kept columns serve a pass that starts where the last one's columns
        // still hold: the same range start, nothing that reads later bars or
        // the series end, no random draws, no bars demanded by the data.
        // A request for the whole series keeps nothing: screens over many
        // series never come back, a chart's first newest-bar request does.
        const bool keep =
            !wholeSeries_ && !lookAhead_ && !lastBar_ && !usesRandom_ && facts_.partlyRead != 1;
        if (!keep || memory_.rangeFrom != rangeFrom_) memory_.Clear();
        const int bars = std::min(storeBars_, std::max(rangeTo_.load() + 2, n));
        int resumeAt =
            memory_.bars > 0 && from >= 1 && from <= memory_.bars && bars >= memory_.bars ? from
                                                                                          : 0;
        if (resumeAt == 0) memory_.Clear();
        // A reference over an invalid bar reads the bar after it, so with a
        // period of 0 the bar before `from` reads `from` itself (a newest bar
        // that was a gap takes the appended bar's value): each such reference
        // may reach one bar further back, and those bars are computed again.
        if (resumeAt > 0 && readsNextBar_ > 0) {
            resumeAt = std::max(1, resumeAt - readsNextBar_);
            if (resumeAt < from) dirty_.push_back({resumeAt, from - 1});
        }
        ColumnContext ctx;
        if (keep) {
            ctx.memory = &memory_;
            ctx.from = resumeAt;
        }
        if (!Pass(ctx, n)) return memory_.Clear(), false;
        if (ctx.anyFailed && resumeAt > 0) {
            // Failed bars are rare: such a pass is made again in full.
            memory_.Clear();
            ColumnContext again;
            if (!Pass(again, n)) return false;
            return Keep(again);
        }
        if (ctx.anyFailed || !ctx.memory) {
            memory_.Clear();
        } else {
            memory_.bars = ctx.bars;
            memory_.rangeFrom = rangeFrom_;
        }
        return Keep(ctx);
    }

    // Runs every statement over the columns; false when stopped.
    bool Pass(ColumnContext& ctx, int n) {
        ctx.program = program_;
        ctx.source = source_;
        ctx.stop = &stop_;
        // Columns run from bar 0 to past the range (a reference may read the
        // bar after, and last-bar functions read up to the last data bar).
        ctx.bars = std::min(storeBars_, std::max(rangeTo_.load() + 2, n));
        ctx.totalBars = storeBars_;
        ctx.dataBars = n;
        ctx.rangeFrom = rangeFrom_;
        ctx.rangeTo = rangeTo_;
        source_->GetPeriod(&ctx.periodType, &ctx.periodMultiple);
        ctx.stockCache = &stockCache_;
        ctx.randomState = &random_;
        ctx.columns = columns_;
        ctx.facts = &facts_;
        return ctx.Run();
    }

    // Moves a pass's variables into the working store.
    bool Keep(ColumnContext& ctx) {
        // Keep what the calculated range holds; bars outside it stay not computed.
        const int lo = rangeFrom_, hi = rangeTo_;
        for (auto& [key, col] : ctx.vars) {
            Column& dst = store_[key];
            dst = std::move(col);
            dst.resize(static_cast<std::size_t>(storeBars_), NotComputedValue());
            std::fill(dst.begin(), dst.begin() + std::min(lo, storeBars_), NotComputedValue());
            if (hi + 1 < storeBars_) std::fill(dst.begin() + hi + 1, dst.end(), NotComputedValue());
        }
        return !stop_.load();
    }

    IIndexParser* parser_ = nullptr;
    CCalculateInfo* program_ = nullptr;
    IDataSource* source_ = nullptr;
    IDataSourceColumns* columns_ = nullptr;  // the source's bulk reads, when it has them
    ProgramFacts facts_;                     // of program_, kept between passes
    PassMemory memory_;                      // the last pass's columns, under calcLock
    bool usesRandom_ = false;                // RAND draws anew at every pass
    int readsNextBar_ = 0;                   // references whose period may be 0
    bool wholeSeries_ = false;               // the running request is for the whole series
    int publishedDataBars_ = -1;
    Store store_;
    int storeBars_ = 0;
    std::map<int, double> stockCache_;
    std::recursive_mutex calcLock_;
    std::atomic<int> rangeFrom_{-1}, rangeTo_{-1};  // GetCalcRange reads them without a lock
    std::vector<std::pair<int, int>> dirty_;
    bool published_ = false;
    std::unique_ptr<Store> display_;
    int displayBars_ = 0;
    std::recursive_mutex displayLock_;
    std::atomic<bool> stop_{false};
    bool recursive_ = false, lastBar_ = false, lookAhead_ = false;
    bool needsPriceCache_ = false;
    std::unique_ptr<PriceCache> prices_;         // under calcLock
    std::unique_ptr<PriceCache> displayPrices_;  // published copy, under displayLock
    std::uint32_t random_ = 1;                   // RAND draws from this calculator's own sequence
};

}  // namespace
}  // namespace fc

IIndexCalculator* IndexObjCreator::CreateIndexCalculatorObj() {
    return new (std::nothrow) fc::CIndexCalculator;
}

void IndexObjCreator::ReleaseIndexCalculatorObj(IIndexCalculator** calculator) {
    if (!calculator) return;
    IIndexCalculator* c = *calculator;
    *calculator = nullptr;
    delete dynamic_cast<fc::CIndexCalculator*>(c);
}
