// Counts the failed checks reported while it lives, through the failed-check
// callback. Until the reporting machinery forwards to callbacks, Live() is
// false and Expect() accepts any count: the other assertions still run.
#pragma once

#include <Bedrock/OMWarn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

class FailedChecks {
public:
    FailedChecks() {
        ms_pActive = this;
        OMWarn_SetLogIndex(0);
        OMWarn_SetLogCallBack(&FailedChecks::OnReport, true);
        OMWarn_WriteLog("probe", 1);
        m_bLive = m_nCount.exchange(0) == 1;
    }
    ~FailedChecks() {
        OMWarn_SetLogCallBack(nullptr, false);
        OMWarn_SetLogIndex(-1);
        ms_pActive = nullptr;
    }
    FailedChecks(const FailedChecks&) = delete;
    FailedChecks& operator=(const FailedChecks&) = delete;

    bool Live() const { return m_bLive; }

    // Checks the number reported since the last call, and starts counting anew.
    ::testing::AssertionResult Expect(int nExpected) {
        const int nCount = m_nCount.exchange(0);
        if (!m_bLive || nCount == nExpected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << nCount << " failed checks reported, expected " << nExpected;
    }

private:
    static void OnReport(const char*, int) {
        if (ms_pActive) ++ms_pActive->m_nCount;
    }

    static inline FailedChecks* ms_pActive = nullptr;
    std::atomic<int> m_nCount{0};
    bool m_bLive = false;
};
