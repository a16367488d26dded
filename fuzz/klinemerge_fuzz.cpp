// Steady merges of point vectors from arbitrary input: a merge either keeps
// the target in order with every source point in it, or leaves the target
// exactly as it was. A K-line series fed the same data stays in order.
#include <Tallyhouse/QVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_KlineItemVector.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

// Bytes give (time step, close) pairs; a step of 0 repeats a time and a step
// of 255 goes back, so unordered input is common.
void Build(const std::uint8_t* data, std::size_t size, std::uint64_t start, Qdt_Quote_KlinePointVector* out) {
    std::uint64_t time = start;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        time = data[i] == 255 ? (time > 40 ? time - 40 : 1) : time + data[i] % 8;
        auto* p = new Qdt_Quote_KlinePoint(time, 8);
        p->bBlank = data[i + 1] == 0;
        p->fClose = data[i + 1];
        out->push_back(p);
    }
}

std::vector<std::pair<std::uint64_t, double>> Snapshot(const Qdt_Quote_KlinePointVector& v) {
    std::vector<std::pair<std::uint64_t, double>> s;
    for (const auto* p : v) s.emplace_back(p ? p->GetTime() : 0, p ? p->fClose : -1);
    return s;
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split = data[0] % size;
    Qdt_Quote_KlinePointVector target;
    Qdt_Quote_KlinePointVector source;
    Build(data + 1, split, 1, &target);
    Build(data + 1 + split, size - 1 - split, 1 + data[size - 1] % 64, &source);

    const auto before = Snapshot(target);
    const bool targetInOrder = IsItemVectorInOrder(&target);
    Qdt_Quote_KlineTimeRange range;
    if (MergeItemVectorSteadily(&target, &source, &range)) {
        Check(IsItemVectorInOrder(&target));
        std::map<std::uint64_t, double> merged;
        for (const auto& [t, c] : Snapshot(target)) merged[t] = c;
        for (const auto* p : source) Check(merged.count(p->GetTime()) && merged[p->GetTime()] == p->fClose);
        if (range.IsValid()) Check(range.nBeginTime <= range.nEndTime);
    } else {
        Check(Snapshot(target) == before);
    }

    if (targetInOrder) {
        const Qdt_Quote_KlineDataIdentifier id(7, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_None, false,
                                               QV_QuoteMktID(1), "F", QV_QuoteSecurityType(3));
        QVData_Quote_Kline series(id);
        auto* first = CloneItemVector(&target);
        Qdt_Quote_KlineRspPacket a(id, true, QV_Quote_KlineResponseResult_Success, "",
                                   Qdt_Quote_KlineReqPacket(id, Qdt_Quote_KlineReqRange(1, 1u)), true, first);
        series.UpdateWithResponsePacket(&a, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
        Qdt_Quote_KlineRspPacket b(id, true, QV_Quote_KlineResponseResult_Success, "",
                                   Qdt_Quote_KlineReqPacket(id, Qdt_Quote_KlineReqRange(1, 1u)), false,
                                   CloneItemVector(&source));
        series.UpdateWithResponsePacket(&b, QV_Quote_KlineDataUpdateStrategy(data[1] % 3));
        for (const auto* p : source) {
            Qdt_Quote_KlinePoint out;
            series.UpdateWithPushItem(*p, out);
        }
        Check(IsItemVectorInOrder(&series.GetAllKlinePoints()));
    }
    FreeItemVector(&target);
    FreeItemVector(&source);
    return 0;
}
