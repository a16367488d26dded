#include <Ledgerbank/IData_SingleValues.h>
#include <testing/WarnProbe.h>

#include <cstring>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;

TEST_F(StoresTest, BuyingPowerStartsZeroIsReplacedAndCleared) {
    Dts_UniteBuyPowerItem item{7, 7};
    IDataUniteBuyPower::GetUniteBuyPower(&item);
    EXPECT_EQ(item.userId, 0u);
    EXPECT_EQ(item.buyEnableValue, 0);
    IDataUniteBuyPower::SetUniteBuyPower({42, -1234567890123});
    IDataUniteBuyPower::GetUniteBuyPower(&item);
    EXPECT_EQ(item.userId, 42u);
    EXPECT_EQ(item.buyEnableValue, -1234567890123);
    IDataUniteBuyPower::Clear();
    IDataUniteBuyPower::GetUniteBuyPower(&item);
    EXPECT_EQ(item.userId, 0u);
    EXPECT_EQ(item.buyEnableValue, 0);
}

TEST_F(StoresTest, AVSignatureIsReplacedWholeAndCopiesAreBounded) {
    char out[1024] = {};
    IData_AVUserSig::GetAVUserSIg(out);
    EXPECT_STREQ(out, "");
    IData_AVUserSig::SetAVUserSig("long-signature");
    IData_AVUserSig::SetAVUserSig("short");
    std::memset(out, 'x', sizeof out);
    IData_AVUserSig::GetAVUserSIg(out, sizeof out);
    EXPECT_STREQ(out, "short");
    char small[4];
    std::memset(small, 'x', sizeof small);
    IData_AVUserSig::GetAVUserSIg(small, sizeof small);
    EXPECT_EQ(std::string(small, 4), std::string("sho\0", 4));
    IData_AVUserSig::Clear();
    IData_AVUserSig::GetAVUserSIg(out);
    EXPECT_STREQ(out, "");
}

}  // namespace
