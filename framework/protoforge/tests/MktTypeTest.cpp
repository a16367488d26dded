// Market type of an A-share code: rule order, the three refusals.
#include <Protoforge/IQVProto_Trd_CN.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>

#include <string>

TEST(MktTypeByCode, LeadingDigitsInRuleOrder) {
    const struct {
        const char16_t* code;
        int type;
    } cases[] = {
        {u"600000", 2}, {u"500001", 2}, {u"510050", 2}, {u"520000", 0}, {u"110001", 2},
        {u"112001", 2}, {u"113001", 2}, {u"181001", 2}, {u"183001", 1}, {u"190001", 2},
        {u"191001", 2}, {u"700001", 2}, {u"738001", 2}, {u"760001", 2}, {u"739001", 0},
        {u"900901", 4}, {u"000001", 1}, {u"300750", 1}, {u"150001", 1}, {u"160001", 1},
        {u"080001", 1}, {u"115001", 1}, {u"120001", 1}, {u"360001", 1}, {u"380001", 1},
        {u"200001", 3}, {u"400001", 10}, {u"420001", 10}, {u"430001", 10}, {u"830001", 0},
        {u"410001", 0}, {u"111001", 0},
    };
    vltest::WarnProbe warn;
    for (const auto& c : cases)
        EXPECT_EQ(IQVProto_Trd_CN::GetMktTypeByCode(c.code), c.type)
            << std::string(c.code, c.code + 6);
    EXPECT_EQ(warn.Count(), 0);
}

TEST(MktTypeByCode, MalformedCodesGiveZeroWithTheirCheck) {
    const struct {
        const char16_t* code;
        const char* place;
    } cases[] = {
        {nullptr, "_QVProto_Trd_CN_Comm 22"}, {u"", "_QVProto_Trd_CN_Comm 22"},
        {u"60000", "_QVProto_Trd_CN_Comm 25"}, {u"6000001", "_QVProto_Trd_CN_Comm 25"},
        {u"60000A", "_QVProto_Trd_CN_Comm 31"}, {u"6 0000", "_QVProto_Trd_CN_Comm 31"},
    };
    for (const auto& c : cases) {
        vltest::WarnProbe warn;
        EXPECT_EQ(IQVProto_Trd_CN::GetMktTypeByCode(c.code), 0);
        EXPECT_EQ(warn.Places(), std::vector<std::string>{c.place});
    }
}
