// A record's name follows the selected language; a language without its own
// name keeps the name the record had, and a missing one falls back.
#include <Ledgerbank/CNewStockData.h>
#include <Ledgerbank/IData_QueryLanguage.h>
#include <gtest/gtest.h>

#include "StockListTestSupport.h"

namespace {

using lbtest::Item;

void SelectLanguage(unsigned language) {
    if (!IData_QueryLanguage::GetInstance()) IData_QueryLanguage::Init();
    IData_QueryLanguage::SetLanguage(language);  // no text folders: false, selected still
    ASSERT_EQ(language, IData_QueryLanguage::GetLanguage());
}

TEST(StockNamesTest, TheNameFollowsTheLanguageOfEachCall) {
    struct Names {
        const char* sc;
        const char* tc;
        const char* eng;  // nullptr: absent
    };
    const struct {
        Names names;
        std::vector<std::pair<unsigned, std::u16string>> steps;  // language, name
    } cases[] = {
        {{"腾讯控股", "騰訊控股", "TENCENT"},
         {{1, u"騰訊控股"}, {3, u"TENCENT"}, {0, u"腾讯控股"}, {3, u"TENCENT"}}},
        // English asked, none present: the name held before stays.
        {{"腾讯控股", "騰訊控股", nullptr}, {{1, u"騰訊控股"}, {3, u"騰訊控股"}}},
        // ... and the first name is the simplified one.
        {{"腾讯控股", "騰訊控股", nullptr}, {{3, u"腾讯控股"}}},
        // An empty traditional name falls back to English, then simplified.
        {{"腾讯控股", "", "TENCENT"}, {{1, u"TENCENT"}}},
        {{"腾讯控股", "", nullptr}, {{1, u"腾讯控股"}}},
        // A language with no name of its own keeps the last name.
        {{"腾讯控股", "騰訊控股", "TENCENT"}, {{1, u"騰訊控股"}, {2, u"騰訊控股"}}},
    };
    for (const auto& c : cases) {
        auto item = Item(700, "00700", 1);
        item.set_sc_name(c.names.sc);
        item.set_tc_name(c.names.tc);
        if (c.names.eng) item.set_eng_name(c.names.eng);
        CNewStockData record(item);
        for (const auto& [language, name] : c.steps) {
            SelectLanguage(language);
            EXPECT_EQ(name, *record.GetName()) << c.names.tc << " language " << language;
        }
        IData_QueryLanguage::UnInit();
    }
}

}  // namespace
