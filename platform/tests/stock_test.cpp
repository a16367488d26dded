#include <gtest/gtest.h>
#include <platform/windows.h>

#include <set>

namespace {

TEST(StockObjects, CursorsAreStableDistinctAndOnlyTheStockOnes) {
    std::set<HCURSOR> seen;
    for (LPCWSTR id : {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_HAND, IDC_SIZEWE, IDC_HELP}) {
        HCURSOR cursor = LoadCursorW(nullptr, id);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(LoadCursorW(nullptr, id), cursor) << "the same handle every time";
        EXPECT_TRUE(seen.insert(cursor).second);
    }
    struct Bad {
        HINSTANCE instance;
        LPCWSTR name;
    };
    for (Bad bad : {Bad{nullptr, MAKEINTRESOURCEW(32517)}, Bad{nullptr, u"arrow"},
                    Bad{reinterpret_cast<HINSTANCE>(0x400000), IDC_ARROW}}) {
        SetLastError(0);
        EXPECT_EQ(LoadCursorW(bad.instance, bad.name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    }
}

// A class background holds either a brush or a colour index plus one, so no
// brush handle may look like one of those small values.
TEST(StockObjects, SystemColourBrushesAreStableAndNeverLookLikeColourIndexes) {
    std::set<HBRUSH> seen;
    for (int index = 0; index <= COLOR_MENUBAR; ++index) {
        if (index == 25) continue;
        HBRUSH brush = GetSysColorBrush(index);
        ASSERT_NE(brush, nullptr) << index;
        EXPECT_EQ(GetSysColorBrush(index), brush);
        EXPECT_GT(reinterpret_cast<ULONG_PTR>(brush), ULONG_PTR{COLOR_MENUBAR + 1});
        EXPECT_TRUE(seen.insert(brush).second) << index;
    }
    for (int index : {-1, 25, COLOR_MENUBAR + 1}) EXPECT_EQ(GetSysColorBrush(index), nullptr);
}

}  // namespace
