// Joining the pages of one K-line request: the moving merge of two point
// vectors, which takes the source's point objects instead of copying them.
#pragma once

#include <Bedrock/OMWarn.h>
#include <Tallyhouse/QVData_Quote_KlineItemVector.h>

#include <cstddef>
#include <iterator>
#include <vector>

namespace qv_kline_move_detail {

// True when target[t..] and source[s..] share their times pairwise as far as
// both reach.
template <typename T>
bool PairsAlign(const std::vector<T*>& target, std::size_t t, const std::vector<T*>& source, std::size_t s) {
    for (; t < target.size() && s < source.size(); ++t, ++s)
        if (target[t]->GetTime() != source[s]->GetTime()) return false;
    return true;
}

}  // namespace qv_kline_move_detail

// Moves the source's points into the target without ever overwriting a target
// point. Source points whose times the target already has go to
// *duplicates (the caller frees them); the source is left empty on success.
// On false nothing was moved: both vectors are as they were.
template <typename T>
bool QVProto_MoveMergeItemVector(std::vector<T*>* target, std::vector<T*>* source, std::vector<T*>* duplicates) {
    using qv_kline_move_detail::PairsAlign;
    if (!target || !source || !duplicates || !IsItemVectorInOrder(target) || !IsItemVectorInOrder(source)) {
        OM_WARN();
        return false;
    }
    if (source->empty()) return true;
    if (target->empty()) {
        target->swap(*source);
        return true;
    }
    const std::uint64_t t0 = target->front()->GetTime(), t1 = target->back()->GetTime();
    const std::uint64_t s0 = source->front()->GetTime(), s1 = source->back()->GetTime();
    std::size_t i = 0;
    if (FindItemIndexByTime(target, s0, &i)) {
        if (!PairsAlign(*target, i, *source, 0)) {
            OM_WARN();
            return false;
        }
        const std::size_t nPaired = std::min(target->size() - i, source->size());
        duplicates->insert(duplicates->end(), source->begin(), source->begin() + static_cast<std::ptrdiff_t>(nPaired));
        target->insert(target->end(), source->begin() + static_cast<std::ptrdiff_t>(nPaired), source->end());
        source->clear();
        return true;
    }
    if (FindItemIndexByTime(target, s1, &i)) {
        std::size_t k = 0;
        if (!FindItemIndexByTime(source, t0, &k) || !PairsAlign(*target, 0, *source, k)) {
            OM_WARN();
            return false;
        }
        duplicates->insert(duplicates->end(), source->begin() + static_cast<std::ptrdiff_t>(k), source->end());
        target->insert(target->begin(), source->begin(), source->begin() + static_cast<std::ptrdiff_t>(k));
        source->clear();
        return true;
    }
    if (FindItemIndexByTime(source, t0, nullptr) && FindItemIndexByTime(source, t1, nullptr)) {
        FreeItemVector(target);
        target->swap(*source);
        return true;
    }
    if (s0 <= t0 && t1 <= s1) {
        OM_WARN();
        return false;
    }
    if (s0 <= t1)
        target->insert(target->begin(), source->begin(), source->end());
    else
        target->insert(target->end(), source->begin(), source->end());
    source->clear();
    return true;
}
