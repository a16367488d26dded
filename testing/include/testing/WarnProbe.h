// Counts the failed checks reported while a probe lives, so a test can assert
// that a refusal was reported, or that a normal path reported nothing.
//
// It reads, and so empties, Bedrock's process-wide failed-check statistics:
// keep one probe alive at a time, and link the test program with Bedrock.
// Reports from every thread count; reports without a file name do not (the
// statistics skip them).
#pragma once

#include <Bedrock/OMWarn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vltest {

class WarnProbe {
public:
    // Forgets whatever was reported before.
    WarnProbe() {
        Collect();
        m_places.clear();
    }
    WarnProbe(const WarnProbe&) = delete;
    WarnProbe& operator=(const WarnProbe&) = delete;

    // Reports since the probe was made.
    int Count() {
        Collect();
        return static_cast<int>(m_places.size());
    }

    // "file line" of each report since the probe was made, once per report,
    // grouped by place (not in the order they were made).
    std::vector<std::string> Places() {
        Collect();
        return m_places;
    }

    // Checks the number of reports since the previous Expect (or since the
    // probe was made), then starts counting anew. On failure it names the
    // places that reported.
    ::testing::AssertionResult Expect(int nExpected) {
        Collect();
        const std::vector<std::string> fresh(
            m_places.begin() + static_cast<std::ptrdiff_t>(m_nChecked), m_places.end());
        m_nChecked = m_places.size();
        if (static_cast<int>(fresh.size()) == nExpected) return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << fresh.size() << " failed checks reported, expected " << nExpected;
        for (const std::string& place : fresh) failure << "\n  at " << place;
        return failure;
    }

private:
    void Collect() {
        OMWarnStatsItem* pItems = nullptr;
        const int n = OMWarn_GetStatistics_C(&pItems);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < pItems[i].nCount; ++k) m_places.emplace_back(pItems[i].szPlace);
        OMWarn_GetStatistics_C_Delete(n > 0 ? pItems : nullptr);
    }

    std::vector<std::string> m_places;
    std::size_t m_nChecked = 0;
};

}  // namespace vltest
