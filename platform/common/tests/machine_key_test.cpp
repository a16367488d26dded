#include <Bedrock/OMHash.h>
#include <Common/CommUtil.h>
#include <Common/MachineKey.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

TEST(MachineKey, DeviceIdIsTheHashOfTheMachineIdAndStable) {
    SetDeviceIDForTesting(0);
    std::ifstream in("/etc/machine-id");
    std::string line;
    if (in && std::getline(in, line) && !line.empty()) {
        EXPECT_EQ(GetDeviceID(), OM::HashStrToUInt64(line.c_str()));
    }
    EXPECT_NE(GetDeviceID(), 0u);
    EXPECT_EQ(GetDeviceID(), GetDeviceID());
    SetDeviceIDForTesting(77);
    EXPECT_EQ(GetDeviceID(), 77u);
    SetDeviceIDForTesting(0);
}

TEST(MachineKey, BaseKeyIsASettingWithABuiltInDefault) {
    ICommConfig::RemoveCommBlob("Common", "XKey");
    unsigned char builtIn[32], prefix[16];
    ASSERT_TRUE(GetXKey(builtIn, 32));
    ASSERT_TRUE(GetXKey(prefix, 16));
    EXPECT_EQ(std::memcmp(builtIn, prefix, 16), 0);

    ICommConfig::SetCommBlob("Common", "XKey", std::string(62, 'a') + "0F");
    unsigned char set[32];
    ASSERT_TRUE(GetXKey(set, 32));
    EXPECT_EQ(set[0], 0xaa);
    EXPECT_EQ(set[31], 0x0f);

    // A value that is not 64 hexadecimal digits keeps the built-in key.
    for (const std::string& bad : {std::string(63, 'a'), std::string(62, 'a') + "zz"}) {
        ICommConfig::SetCommBlob("Common", "XKey", bad);
        unsigned char got[32];
        ASSERT_TRUE(GetXKey(got, 32));
        EXPECT_EQ(std::memcmp(got, builtIn, 32), 0) << bad;
    }
    ICommConfig::RemoveCommBlob("Common", "XKey");

    unsigned char none[1];
    EXPECT_FALSE(GetXKey(nullptr, 16));
    EXPECT_FALSE(GetXKey(none, 0));
    EXPECT_FALSE(GetXKey(none, 33));
}

}  // namespace
