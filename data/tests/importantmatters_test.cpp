#include <Ledgerbank/IData_ImportantMattersNotice.h>

#include <cstring>
#include <string>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;
using M = IData_ImportantMattersNotice;

Dts_ImportantMattersNotice Notice(int value) {
    Dts_ImportantMattersNotice n;
    std::memset(&n, 0, sizeof n);
    const std::u16string t = u"notice " + std::u16string(1, char16_t(u'0' + value));
    std::memcpy(n.text1, t.data(), t.size() * 2);
    n.value = value;
    return n;
}

TEST_F(StoresTest, ImportantMattersCookiesAnswerOnce) {
    std::uint64_t stock = 0;
    M::SetSendStockIDAndCookie(1, 100);  // no store yet: ignored
    M::Clear();
    EXPECT_FALSE(M::ResetSendStockIDAndCookie(1, &stock));
    M::SetSendStockIDAndCookie(1, 100);
    M::SetSendStockIDAndCookie(1, 200);
    M::SetSendStockIDAndCookie(2, 300);
    EXPECT_TRUE(M::ResetSendStockIDAndCookie(1, &stock));
    EXPECT_EQ(stock, 200u);
    EXPECT_FALSE(M::ResetSendStockIDAndCookie(1, &stock));
    EXPECT_TRUE(M::ResetSendStockIDAndCookie(2, nullptr));
}

TEST_F(StoresTest, ImportantMattersNoticesAreReplacedAndCopiedOut) {
    M::Clear();
    Dts_ImportantMattersNotice* out = reinterpret_cast<Dts_ImportantMattersNotice*>(0x1);
    EXPECT_EQ(M::GetImportantMattersNoticeInfo(5, &out), 0);
    EXPECT_EQ(out, reinterpret_cast<Dts_ImportantMattersNotice*>(0x1)) << "left unchanged";

    Dts_ImportantMattersNotice in[] = {Notice(1), Notice(2)};
    // An unterminated text is cut to its field and terminated.
    std::fill(std::begin(in[1].text3), std::end(in[1].text3), u'x');
    M::UpdateImportantMattersNoticeInfo(in, 2, 5);
    out = nullptr;
    ASSERT_EQ(M::GetImportantMattersNoticeInfo(5, &out), 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out[0].text1)), u"notice 1");
    EXPECT_EQ(out[1].value, 2);
    EXPECT_EQ(out[1].text3[254], u'x');
    EXPECT_EQ(out[1].text3[255], 0);
    M::GetImportantMattersNoticeInfo_Delete(out);

    M::UpdateImportantMattersNoticeInfo(in, 0, 5);
    out = nullptr;
    EXPECT_EQ(M::GetImportantMattersNoticeInfo(5, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(M::GetImportantMattersNoticeInfo(5, nullptr), 0);
}

}  // namespace
