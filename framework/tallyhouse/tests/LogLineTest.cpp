// The data center's own diagnostic lines reach log channel 2 (captured for
// the whole test program by KlineDiagnostics) with their fixed prefix.
#include "KlineDiagnostics.h"
#include "StoreTestSupport.h"

#include <Bedrock/OMTime.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <testing/LoopDriver.h>

TEST_F(StoresTest, RemovingALevelTwoListWritesAWarningLineWithTheServerTime) {
    klinetest::TakeLogLines();
    // 2026-03-04 01:02:03 UTC is 09:02:03 at the hour offset 8 of the prefix.
    OM::SetSvrTimeStamp(1772586123);
    IQVData_Qot_SecQot::SetUSLV2OrderList(5, 3, nullptr);
    std::vector<std::string> lines;
    ASSERT_TRUE(vltest::WaitUntil([&] {
        for (auto& line : klinetest::TakeLogLines()) lines.push_back(line);
        return !lines.empty();
    }));
    EXPECT_EQ(lines, std::vector<std::string>{
                         "03-04 09:02:03 | K7R | Warning | Quote | SetUSLV2OrderList IsNullPtr nSecID =5 nLv2Type = 3"});
}
