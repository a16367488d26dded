#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::u16string Text(const WCHAR* text) {
    return std::u16string(text);
}

TEST(CommonHelpers, BytesToHexWritesLowerCasePairsInOrder) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff, 0x7e};
    EXPECT_EQ(Util::BytesToHex(bytes, sizeof bytes), "000fa0ff7e");
    EXPECT_EQ(Util::BytesToHex(bytes, 0), "");
    EXPECT_EQ(Util::BytesToHex(nullptr, 4), "");
}

TEST(CommonHelpers, MonthLastDayCountsFromZero) {
    struct Case {
        int year, month, last;
    } cases[] = {
        {2026, 0, 30}, {2026, 1, 27},  {2024, 1, 28},  {1900, 1, 27},  {2000, 1, 28},
        {2026, 3, 29}, {2026, 11, 30}, {2026, 12, -1}, {2026, -1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMonthLastDay(c.year, c.month), c.last) << c.year << "-" << c.month;
}

TEST(CommonHelpers, PathsFollowTheDataRootAndTheLoggedInUser) {
    IComm_Path::SetDataRootForTesting(u"/tmp/vl-root");
    WCHAR path[VL_COMM_PATH_CAPACITY];
    IComm_Path::SetLoginUserID(0);
    EXPECT_FALSE(IComm_Path::GetUserFolderPath(path));
    EXPECT_EQ(path[0], 0);
    IComm_Path::SetLoginUserID(1234567);
    ASSERT_TRUE(IComm_Path::GetUserFolderPath(path));
    EXPECT_EQ(Text(path), u"/tmp/vl-root/Users/1234567/");
    ASSERT_TRUE(IComm_Path::GetCommFolderPath(0, path));
    EXPECT_EQ(Text(path), u"/tmp/vl-root/Common/");
    ASSERT_TRUE(IComm_Path::GetCommFilePath(2, path));
    EXPECT_EQ(Text(path), u"/tmp/vl-root/Common/ErrCode.dat");
    EXPECT_FALSE(IComm_Path::GetCommFilePath(3, path));
    ASSERT_TRUE(IComm_Path::GetMainAppFolderPath(0, path));
    EXPECT_EQ(Text(path), GetModuleFolderPath());
    EXPECT_EQ(path[Text(path).size() - 1], u'/');
    // A folder that does not fit the caller's buffer is refused whole.
    IComm_Path::SetDataRootForTesting(std::u16string(300, u'x'));
    EXPECT_FALSE(IComm_Path::GetCommFolderPath(0, path));
    EXPECT_EQ(path[0], 0);
    IComm_Path::SetDataRootForTesting({});
    IComm_Path::SetLoginUserID(0);
}

TEST(CommonHelpers, ConfigurationValuesFallBackToTheirDefaults) {
    ICommConfig::ResetForTesting();
    const auto version = ICommConfig::GetCommBlob("App", "Version", true);
    ASSERT_TRUE(version);
    int parts[5] = {-1, -1, -1, -1, -1};
    char rest = 0;
    EXPECT_EQ(std::sscanf(version->c_str(), "%d %d %d %d %d%c", &parts[0], &parts[1], &parts[2],
                          &parts[3], &parts[4], &rest),
              5)
        << *version;
    EXPECT_EQ(ICommConfig::GetCommBlob("App", "NoSuchKey"), nullptr);
    EXPECT_TRUE(IsUseTIMSDK());
    ICommConfig::SetCommBlob("IM", "UseTIMSDK", "0");
    EXPECT_FALSE(IsUseTIMSDK());
    ICommConfig::ResetForTesting();
    EXPECT_TRUE(IsUseTIMSDK());
}

TEST(CommonHelpers, BestMacAddressIsNeverAllZeros) {
    char mac[32];
    if (GetBestMacAddr(mac)) {
        EXPECT_EQ(std::strlen(mac), 17u);
        EXPECT_STRNE(mac, "00-00-00-00-00-00");
    } else {
        EXPECT_EQ(mac[0], 0);
    }
}

TEST(CommonHelpers, ScopedGuardExcludesOtherThreads) {
    OMCriticalSection section;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            CAutoOMCriticalSection guard(&section);
            if (inside.fetch_add(1) != 0) ++overlaps;
            inside.fetch_sub(1);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(overlaps.load(), 0);
}

}  // namespace
