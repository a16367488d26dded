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

// "file line" of every failed check reported since the statistics were last
// read, once per report, grouped by place; reading empties them.
inline std::vector<std::string> TakeFailedChecks() {
    OMWarnStatsItem* pItems = nullptr;
    const int n = OMWarn_GetStatistics_C(&pItems);
    std::vector<std::string> places;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < pItems[i].nCount; ++k) places.emplace_back(pItems[i].szPlace);
    OMWarn_GetStatistics_C_Delete(n > 0 ? pItems : nullptr);
    return places;
}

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

    // Reports since the probe was made whose place lies in source file `file`
    // (a name without folders, such as "OMBinSrz.cpp").
    int CountFrom(const std::string& file) {
        Collect();
        int n = 0;
        for (const std::string& place : m_places)
            if (place.size() > file.size() && place.compare(0, file.size(), file) == 0 &&
                place[file.size()] == ' ')
                ++n;
        return n;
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
        const std::vector<std::string> fresh = TakeFailedChecks();
        m_places.insert(m_places.end(), fresh.begin(), fresh.end());
    }

    std::vector<std::string> m_places;
    std::size_t m_nChecked = 0;
};

}  // namespace vltest
