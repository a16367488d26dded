#include "engine/StructureCheck.h"

#include <algorithm>

#include "engine/Compiler.h"
#include "engine/Vocabulary.h"

namespace fc {
namespace {

bool IsFunctionId(int id) {
    return id >= 8001 && id <= 8999;
}
int ArgCountOf(int id) {
    const auto& m = Vocab().argCountMap;
    auto it = m.find(id);
    return it == m.end() ? 1 : it->second;
}

}  // namespace

int RunDelta(int id) {
    if (id == KwLParen || id == KwRParen || id == KwComma) return 0;
    if (IsFunctionId(id)) return ArgCountOf(id) == 0 ? 1 : 0;
    if (id < 8000) return -1;
    if (id > 9499 || id == KwImplicitZero) return 1;
    return 0;
}

int RunCheckWalk(const std::vector<int>& ids, std::size_t s, int depth, std::size_t* at) {
    if (s + 1 >= ids.size())
        return 0;  // a run from the last token (or past it) has nothing to check
    int b = 0;
    int rd = depth;
    for (std::size_t j = s; j < ids.size(); ++j) {
        *at = j;
        const int id = ids[j];
        if (id == KwLParen) {
            ++rd;
        } else if (id == KwRParen) {
            --rd;
            if ((rd == 0 || rd == depth) && b != 1) return ErrComparison;
        } else if (id == KwComma) {
            return b == 1 ? 0 : ErrBadChar;
        } else {
            b += RunDelta(id);
        }
        if (b < 0) return ErrArgCount;
        if (b > 1) return ErrTwoOperands;
    }
    *at = ids.size() - 1;
    if (b == 1) return 0;
    return b <= 0 ? ErrArgCount : ErrTwoOperands;
}

RunChecker::RunChecker(const std::vector<int>& ids) : ids_(ids) {
    const std::size_t n = ids.size();
    prefix_.resize(n);
    depth_.resize(n);
    nextComma_.assign(n + 1, n);
    int p = 0, d = 0, maxDepth = 0, minDepth = 0;
    for (std::size_t j = 0; j < n; ++j) {
        p += RunDelta(ids[j]);
        if (ids[j] == KwLParen) ++d;
        if (ids[j] == KwRParen) --d;
        prefix_[j] = p;
        depth_[j] = d;
        maxDepth = std::max(maxDepth, d);
        minDepth = std::min(minDepth, d);
    }
    for (std::size_t j = n; j-- > 0;) nextComma_[j] = ids[j] == KwComma ? j : nextComma_[j + 1];
    // Sparse tables of the balance.
    mins_.push_back(prefix_);
    maxs_.push_back(prefix_);
    for (std::size_t len = 2; len <= n; len *= 2) {
        const auto& pm = mins_.back();
        const auto& px = maxs_.back();
        std::vector<int> m(n - len + 1), x(n - len + 1);
        for (std::size_t a = 0; a + len <= n; ++a) {
            m[a] = std::min(pm[a], pm[a + len / 2]);
            x[a] = std::max(px[a], px[a + len / 2]);
        }
        mins_.push_back(std::move(m));
        maxs_.push_back(std::move(x));
    }
    // Depths of closing brackets lie in [minDepth, maxDepth]; shift by -minDepth.
    closes_.resize(static_cast<std::size_t>(maxDepth - minDepth + 1));
    for (std::size_t j = 0; j < n; ++j)
        if (ids[j] == KwRParen)
            closes_[static_cast<std::size_t>(depth_[j] - minDepth)].push_back(j);
    nextDiff_.resize(closes_.size());
    for (std::size_t k = 0; k < closes_.size(); ++k) {
        const auto& l = closes_[k];
        auto& nd = nextDiff_[k];
        nd.assign(l.size(), static_cast<std::size_t>(-1));
        for (std::size_t i = l.size(); i-- > 0;) {
            if (i + 1 < l.size()) nd[i] = prefix_[l[i + 1]] != prefix_[l[i]] ? i + 1 : nd[i + 1];
        }
    }
    minDepth_ = minDepth;
}

std::size_t RunChecker::FirstOutside(std::size_t s, std::size_t e, int lo, int hi) const {
    // Largest steps first: skip blocks that stay inside [lo, hi].
    std::size_t pos = s;
    for (int k = static_cast<int>(mins_.size()) - 1; k >= 0; --k) {
        const std::size_t len = static_cast<std::size_t>(1) << k;
        if (pos + len - 1 <= e && pos + len <= ids_.size() && Min(pos, k) >= lo &&
            Max(pos, k) <= hi)
            pos += len;
    }
    return pos;  // e + 1 when nothing leaves the range
}

std::size_t RunChecker::FirstBadClose(int depth, std::size_t s, std::size_t e, int target) const {
    const int k = depth - minDepth_;
    if (k < 0 || k >= static_cast<int>(closes_.size())) return static_cast<std::size_t>(-1);
    const auto& l = closes_[static_cast<std::size_t>(k)];
    auto it = std::lower_bound(l.begin(), l.end(), s);
    if (it == l.end() || *it > e) return static_cast<std::size_t>(-1);
    std::size_t i = static_cast<std::size_t>(it - l.begin());
    if (prefix_[l[i]] == target) {
        i = nextDiff_[static_cast<std::size_t>(k)][i];
        if (i == static_cast<std::size_t>(-1) || l[i] > e) return static_cast<std::size_t>(-1);
    }
    return l[i];
}

int RunChecker::Check(std::size_t s, int depth, std::size_t* at) const {
    const std::size_t n = ids_.size();
    if (s + 1 >= n) return 0;
    const int v = s > 0 ? prefix_[s - 1] : 0;
    const std::size_t comma = nextComma_[s];
    const std::size_t e = comma < n ? comma - (comma > s ? 1 : 0) : n - 1;
    std::size_t first = static_cast<std::size_t>(-1);
    int code = 0;
    if (comma > s) {
        const std::size_t out = FirstOutside(s, e, v, v + 1);
        if (out <= e) {
            first = out;
            code = prefix_[out] < v ? ErrArgCount : ErrTwoOperands;
        }
        for (int d : {0, depth}) {
            const std::size_t c = FirstBadClose(d, s, e, v + 1);
            if (c != static_cast<std::size_t>(-1) && c < first) {
                first = c;
                code = ErrComparison;
            }
        }
    }
    if (first != static_cast<std::size_t>(-1)) {
        *at = first;
        return code;
    }
    if (comma < n) {
        *at = comma;
        const int b = (comma > 0 ? prefix_[comma - 1] : 0) - v;
        return (comma == s ? 0 : b) == 1 ? 0 : ErrBadChar;
    }
    *at = n - 1;
    const int b = prefix_[n - 1] - v;
    if (b == 1) return 0;
    return b <= 0 ? ErrArgCount : ErrTwoOperands;
}

}  // namespace fc
