// Operations on vectors of item pointers (points or days), oldest first.
// Whoever holds a vector owns the items it points to.
#pragma once

#include <Bedrock/OMWarn.h>
#include <Tallyhouse/QVData_Quote_KlineDefine.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// In order: no null element and strictly increasing times, the first one
// above 0. A missing vector counts as in order.
template <typename T>
bool IsItemVectorInOrder(const std::vector<T*>* items) {
    if (!items) return true;
    std::uint64_t previous = 0;
    for (const T* item : *items) {
        if (!item || item->GetTime() <= previous) return false;
        previous = item->GetTime();
    }
    return true;
}

// Binary search of an ordered vector; time 0 is never found.
template <typename T>
bool FindItemIndexByTime(const std::vector<T*>* items, std::uint64_t time, std::size_t* index) {
    if (!items || items->empty() || time == 0) return false;
    std::size_t low = 0;
    std::size_t high = items->size() - 1;
    while (low <= high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::uint64_t t = (*items)[middle]->GetTime();
        if (t == time) {
            if (index) *index = middle;
            return true;
        }
        if (t < time) {
            low = middle + 1;
        } else {
            if (middle == 0) break;
            high = middle - 1;
        }
    }
    return false;
}

template <typename T>
void FreeItemVector(std::vector<T*>* items) {
    if (!items) return;
    for (T*& item : *items) {
        delete item;
        item = nullptr;
    }
    items->clear();
}

// Appends copies of source[first..last] to target. On a failed allocation the
// copies made so far stay in target.
template <typename T>
bool CopyItemVector(const std::vector<T*>* source, std::vector<T*>* target, std::size_t first, std::size_t last) {
    if (!source || !target || !IsItemVectorInOrder(source)) {
        OM_WARN();
        return false;
    }
    for (std::size_t i = first; i <= last && i < source->size(); ++i) {
        T* copy = new (std::nothrow) T(*(*source)[i]);
        if (!copy) return false;
        target->push_back(copy);
    }
    return true;
}

template <typename T>
bool CopyItemVector(const std::vector<T*>* source, std::vector<T*>* target) {
    if (source && source->empty()) return target != nullptr;
    return CopyItemVector(source, target, 0, source ? source->size() - 1 : 0);
}

// A new vector with copies of every item; null for a missing source or when a
// copy fails (nothing leaks then).
template <typename T>
std::vector<T*>* CloneItemVector(const std::vector<T*>* source) {
    if (!source) return nullptr;
    auto* clone = new (std::nothrow) std::vector<T*>();
    if (!clone) return nullptr;
    clone->reserve(source->size());
    for (const T* item : *source) {
        T* copy = item ? new (std::nothrow) T(*item) : nullptr;
        if (!copy) {
            FreeItemVector(clone);
            delete clone;
            return nullptr;
        }
        clone->push_back(copy);
    }
    return clone;
}

namespace qv_kline_detail {

// Copies of source[first, last) in a fresh vector, or false with nothing kept.
template <typename T>
bool CopyRange(const std::vector<T*>& source, std::size_t first, std::size_t last, std::vector<T*>* out) {
    out->reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        T* copy = new (std::nothrow) T(*source[i]);
        if (!copy) {
            FreeItemVector(out);
            return false;
        }
        out->push_back(copy);
    }
    return true;
}

// True when target[targetFirst + k] and source[sourceFirst + k] share their
// time for every k both vectors reach.
template <typename T>
bool TimesAlign(const std::vector<T*>& target, std::size_t targetFirst, const std::vector<T*>& source,
                std::size_t sourceFirst) {
    for (std::size_t t = targetFirst, s = sourceFirst; t < target.size() && s < source.size(); ++t, ++s) {
        if (target[t]->GetTime() != source[s]->GetTime()) return false;
    }
    return true;
}

}  // namespace qv_kline_detail

// MergeItemVectorSteadily once both vectors are known to be in order
// (IsItemVectorInOrder): a cache that only ever changes through these merges
// stays in order, so its owner checks each incoming source once and skips the
// pass over the whole cache, which costs more than the merge itself.
template <typename T>
bool MergeOrderedItemVectorSteadily(std::vector<T*>* target, const std::vector<T*>* source,
                                    Qdt_Quote_KlineTimeRange* changed) {
    using namespace qv_kline_detail;
    Qdt_Quote_KlineTimeRange range;
    if (changed) *changed = range;
    if (!target || !source) {
        OM_WARN();
        return false;
    }
    if (source->empty()) return true;

    std::vector<T*> copies;
    if (target->empty()) {
        if (!CopyRange(*source, 0, source->size(), &copies)) return false;
        target->insert(target->end(), copies.begin(), copies.end());
        range = {target->front()->GetTime(), target->back()->GetTime()};
        if (changed) *changed = range;
        return true;
    }

    const std::uint64_t s0 = source->front()->GetTime();
    const std::uint64_t s1 = source->back()->GetTime();
    const std::uint64_t t0 = target->front()->GetTime();
    const std::uint64_t t1 = target->back()->GetTime();
    std::size_t i = 0;
    std::size_t unused = 0;
    const bool s0Found = FindItemIndexByTime(target, s0, &i);
    const bool s1Found = FindItemIndexByTime(target, s1, &unused);

    if (s0Found) {
        // The source starts inside the target: overwrite the shared part,
        // append what runs past the end.
        if (!TimesAlign(*target, i, *source, 0)) {
            OM_WARN();
            return false;
        }
        const std::size_t shared = std::min(target->size() - i, source->size());
        if (!CopyRange(*source, shared, source->size(), &copies)) return false;
        for (std::size_t k = 0; k < shared; ++k) {
            T* item = (*target)[i + k];
            const T* from = (*source)[k];
            if (*item != *from) {
                *item = *from;
                range.nEndTime = item->GetTime();
                if (range.nBeginTime == 0) range.nBeginTime = item->GetTime();
            }
        }
        if (!copies.empty()) {
            target->insert(target->end(), copies.begin(), copies.end());
            if (range.nBeginTime == 0) range.nBeginTime = copies.front()->GetTime();
            range.nEndTime = s1;
        }
        if (changed) *changed = range;
        return true;
    }

    if (s1Found) {
        // The source ends inside the target: overwrite the shared part, put
        // the older points in front.
        std::size_t j = 0;
        if (!FindItemIndexByTime(source, t0, &j) || !TimesAlign(*target, 0, *source, j)) {
            OM_WARN();
            return false;
        }
        if (!CopyRange(*source, 0, j, &copies)) return false;
        for (std::size_t t = 0, s = j; t < target->size() && s < source->size(); ++t, ++s) {
            T* item = (*target)[t];
            if (*item != *(*source)[s]) {
                *item = *(*source)[s];
                range.nEndTime = item->GetTime();
            }
        }
        target->insert(target->begin(), copies.begin(), copies.end());
        range.nBeginTime = s0;
        if (range.nEndTime == 0 && !copies.empty()) range.nEndTime = copies.back()->GetTime();
        if (changed) *changed = range;
        return true;
    }

    if (s0 <= t0 && t1 <= s1) {
        // The source spans the target: it replaces it when it holds both ends.
        std::size_t k = 0;
        if (!FindItemIndexByTime(source, t0, &k) || !FindItemIndexByTime(source, t1, &k)) {
            OM_WARN();
            return false;
        }
        // The cached items are reused for the source's first ones; only the
        // rest is allocated (first, so a failure changes nothing), and
        // cached items beyond the source's count are freed.
        const std::size_t kept = std::min(target->size(), source->size());
        if (!CopyRange(*source, kept, source->size(), &copies)) return false;
        for (std::size_t n = 0; n < kept; ++n) *(*target)[n] = *(*source)[n];
        for (std::size_t n = kept; n < target->size(); ++n) delete (*target)[n];
        target->resize(kept);
        target->insert(target->end(), copies.begin(), copies.end());
    } else if (t1 < s0) {
        if (!CopyRange(*source, 0, source->size(), &copies)) return false;
        target->insert(target->end(), copies.begin(), copies.end());
    } else if (s1 < t0) {
        if (!CopyRange(*source, 0, source->size(), &copies)) return false;
        target->insert(target->begin(), copies.begin(), copies.end());
    } else {
        // Partial overlap: inserting it would break the order for good.
        OM_WARN();
        return false;
    }
    range = {s0, s1};
    if (changed) *changed = range;
    return true;
}

// Joins source (read only) into target without ever reordering target. The
// whole source is checked before anything is written, so a refused merge
// leaves target exactly as it was. A source that overlaps target only partly
// (sharing neither end and not spanning it) is refused.
template <typename T>
bool MergeItemVectorSteadily(std::vector<T*>* target, const std::vector<T*>* source,
                             Qdt_Quote_KlineTimeRange* changed) {
    if (changed) *changed = Qdt_Quote_KlineTimeRange();
    if (!target || !source) {
        OM_WARN();
        return false;
    }
    if ((!target->empty() && !target->front()) || (!source->empty() && !source->front())) {
        OM_WARN();
        return false;
    }
    if (!IsItemVectorInOrder(target) || !IsItemVectorInOrder(source)) {
        OM_WARN();
        return false;
    }
    return MergeOrderedItemVectorSteadily(target, source, changed);
}
