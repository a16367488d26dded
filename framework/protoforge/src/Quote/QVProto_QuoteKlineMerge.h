// Joining the pages of one K-line request: the moving merge of two point
// vectors, which takes the source's point objects instead of copying them.
#pragma once

#include <Bedrock/OMWarn.h>
#include <Tallyhouse/QVData_Quote_KlineItemVector.h>

#include <algorithm>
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
    // Without a shared time the two may only lie side by side: a source that
    // spans or interleaves with the target would leave the result out of order.
    if (s1 < t0)
        target->insert(target->begin(), source->begin(), source->end());
    else if (s0 > t1)
        target->insert(target->end(), source->begin(), source->end());
    else {
        OM_WARN();
        return false;
    }
    source->clear();
    return true;
}

// Joins the point vectors of a request's pages, given latest page first, into
// the one that merging every earlier page into the latest with
// QVProto_MoveMergeItemVector gives. Pages that do not overlap (the usual
// case) are laid end to end in time order in one pass; merging one by one
// would move the growing result once per page. Takes every page vector: on
// success *ppOut holds the result (null for no page) and the rest is freed;
// on false everything is freed.
template <typename T>
bool QVProto_JoinPageVectors(std::vector<std::vector<T*>*>& latestFirst, std::vector<T*>** ppOut) {
    *ppOut = nullptr;
    const auto freeAll = [&latestFirst]() {
        for (auto* pVec : latestFirst) {
            FreeItemVector(pVec);
            delete pVec;
        }
        latestFirst.clear();
    };
    if (latestFirst.empty()) return true;
    std::vector<std::vector<T*>*> byTime;
    std::size_t nTotal = 0;
    for (auto* pVec : latestFirst) {
        if (!pVec || !IsItemVectorInOrder(pVec)) {
            OM_WARN();
            freeAll();
            return false;
        }
        nTotal += pVec->size();
        if (!pVec->empty()) byTime.push_back(pVec);
    }
    std::sort(byTime.begin(), byTime.end(),
              [](const std::vector<T*>* a, const std::vector<T*>* b) { return a->front()->GetTime() < b->front()->GetTime(); });
    bool bDisjoint = true;
    for (std::size_t i = 1; i < byTime.size() && bDisjoint; ++i)
        bDisjoint = byTime[i - 1]->back()->GetTime() < byTime[i]->front()->GetTime();
    if (bDisjoint) {
        auto* pOut = latestFirst.front();
        std::vector<T*> joined;
        joined.reserve(nTotal);
        for (auto* pVec : byTime) joined.insert(joined.end(), pVec->begin(), pVec->end());
        for (auto* pVec : latestFirst) {
            pVec->clear();
            if (pVec != pOut) delete pVec;
        }
        pOut->swap(joined);
        latestFirst.clear();
        *ppOut = pOut;
        return true;
    }
    std::vector<T*>* pTarget = latestFirst.front();
    for (std::size_t i = 1; i < latestFirst.size(); ++i) {
        std::vector<T*> duplicates;
        if (!QVProto_MoveMergeItemVector(pTarget, latestFirst[i], &duplicates)) {
            freeAll();
            return false;
        }
        FreeItemVector(&duplicates);
        delete latestFirst[i];
        latestFirst[i] = nullptr;
    }
    latestFirst.clear();
    *ppOut = pTarget;
    return true;
}
