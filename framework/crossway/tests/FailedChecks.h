// Counts the failed checks reported while it lives, through the failed-check
// callback (callback only: nothing is written to a log channel).
#pragma once

#include <Bedrock/OMWarn.h>
#include <gtest/gtest.h>

#include <atomic>

class FailedChecks {
public:
    FailedChecks() {
        ms_pActive = this;
        OMWarn_SetLogIndex(0);
        OMWarn_SetLogCallBack(&FailedChecks::OnReport, true);
    }
    ~FailedChecks() {
        OMWarn_SetLogCallBack(nullptr, false);
        OMWarn_SetLogIndex(-1);
        ms_pActive = nullptr;
    }
    FailedChecks(const FailedChecks&) = delete;
    FailedChecks& operator=(const FailedChecks&) = delete;

    // Checks the number reported since the last call, and starts counting anew.
    ::testing::AssertionResult Expect(int nExpected) {
        const int nCount = m_nCount.exchange(0);
        if (nCount == nExpected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << nCount << " failed checks reported, expected " << nExpected;
    }

private:
    static void OnReport(const char*, int) {
        if (FailedChecks* pActive = ms_pActive) ++pActive->m_nCount;
    }

    static inline std::atomic<FailedChecks*> ms_pActive{nullptr};
    std::atomic<int> m_nCount{0};
};
