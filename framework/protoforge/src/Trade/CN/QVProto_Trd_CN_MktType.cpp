#include "QVProto_Trd_CN_MktType.h"

#include <Bedrock/OMWarn.h>

#include <string_view>

namespace {

// Failed checks carry the shared channel unit's place, which support staff
// know these refusals by.
constexpr const char* kCommUnit = "_QVProto_Trd_CN_Comm";

bool StartsWithAny(std::u16string_view code, std::initializer_list<std::u16string_view> heads) {
    for (std::u16string_view head : heads)
        if (code.substr(0, head.size()) == head) return true;
    return false;
}

}  // namespace

QV_MktType_CN QVProto_GetMktTypeByCode(const char16_t* pszCode) {
    if (pszCode == nullptr || pszCode[0] == u'\0') {
        OMWarn_WriteLog(kCommUnit, 22);
        return 0;
    }
    const std::u16string_view code(pszCode);
    if (code.size() != 6) {
        OMWarn_WriteLog(kCommUnit, 25);
        return 0;
    }
    for (char16_t c : code) {
        if (c < u'0' || c > u'9') {
            OMWarn_WriteLog(kCommUnit, 31);
            return 0;
        }
    }
    // First match wins: 181 is taken by the Shanghai bond rule before the
    // Shenzhen "18" rule sees it.
    if (StartsWithAny(code, {u"60", u"50", u"51", u"110", u"112", u"113", u"181", u"190",
                             u"191", u"70", u"738", u"760"}))
        return 2;
    if (StartsWithAny(code, {u"90"})) return 4;
    if (StartsWithAny(code, {u"00", u"30", u"18", u"15", u"16", u"08", u"115", u"12", u"36",
                             u"38"}))
        return 1;
    if (StartsWithAny(code, {u"20"})) return 3;
    if (StartsWithAny(code, {u"40", u"43", u"42"})) return 10;
    return 0;
}
