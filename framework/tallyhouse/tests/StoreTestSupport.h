// Fixture that runs the data center's whole life cycle around a test.
#pragma once

#include <Tallyhouse/ITallyhouse.h>
#include <vltesting_tallyhouse/IPCRecorder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

class StoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        checks.Take();
    }
    void TearDown() override { ITallyhouse::UnInitAll(); }

    // Reports since the last call must come from exactly these source files,
    // one entry per report, in any order.
    static ::testing::AssertionResult ReportedFrom(vltest::FailedChecks& checks, std::vector<std::string> files) {
        const std::vector<std::string> places = checks.Take();
        std::vector<std::string> reported;
        for (const auto& p : places) reported.push_back(p.substr(0, p.find(' ')));
        std::sort(reported.begin(), reported.end());
        std::sort(files.begin(), files.end());
        if (reported == files) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "reported from:";
        for (const auto& p : places) failure << " [" << p << "]";
        return failure;
    }

    vltest::FailedChecks checks;
};
