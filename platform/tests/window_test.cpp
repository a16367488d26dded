#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <set>
#include <vector>

#include "helpers.h"

using namespace plattest;

namespace {

struct Recorder {
    std::vector<UINT> messages;
    LRESULT createAnswer = 0;
    LRESULT ncCreateAnswer = TRUE;
    LPVOID createParam = nullptr;
    bool aliveInDestroy = false;
    Handler handler = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        messages.push_back(m);
        if (m == WM_NCCREATE) return ncCreateAnswer;
        if (m == WM_CREATE) {
            createParam = reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams;
            return createAnswer;
        }
        if (m == WM_DESTROY) aliveInDestroy = IsWindow(h);
        return DefWindowProcW(h, m, w, l);
    };
};

TEST(Windows, CreateAndDestroyDeliverMessagesInWindowsOrder) {
    struct Case {
        LRESULT ncCreate, create;
        bool created;
        std::vector<UINT> expected;
    };
    const std::vector<Case> cases = {
        {TRUE, 0, true,
         {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
        {TRUE, -1, false,
         {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
        {FALSE, 0, false, {WM_NCCREATE, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        Recorder rec;
        rec.ncCreateAnswer = c.ncCreate;
        rec.createAnswer = c.create;
        HWND hwnd = MakeWindow(&rec.handler);
        EXPECT_EQ(hwnd != nullptr, c.created);
        if (hwnd) {
            EXPECT_EQ(rec.createParam, &rec.handler);
            EXPECT_TRUE(DestroyWindow(hwnd));
            EXPECT_TRUE(rec.aliveInDestroy);
        }
        EXPECT_EQ(rec.messages, c.expected) << "WM_CREATE answer " << c.create;
        EXPECT_FALSE(IsWindow(hwnd));
    }
}

TEST(Windows, ChildrenAreDestroyedBetweenTheParentsDestroyAndNcDestroy) {
    std::vector<std::pair<char, UINT>> log;
    Handler parentHandler = [&](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_DESTROY || m == WM_NCDESTROY) log.emplace_back('p', m);
        return DefWindowProcW(h, m, w, l);
    };
    Handler childHandler = [&](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_DESTROY || m == WM_NCDESTROY) log.emplace_back('c', m);
        return DefWindowProcW(h, m, w, l);
    };
    HWND parent = MakeWindow(&parentHandler);
    HWND child = MakeWindow(&childHandler, parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(child, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(parent));
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
    const std::vector<std::pair<char, UINT>> expected = {
        {'p', WM_DESTROY}, {'c', WM_DESTROY}, {'c', WM_NCDESTROY}, {'p', WM_NCDESTROY}};
    EXPECT_EQ(log, expected);
}

// What reaches a window while it is being destroyed goes with it: no message
// for the dead handle stays queued and no timer of it goes on firing.
TEST(Windows, PostsAndTimersMadeDuringDestructionGoWithTheWindow) {
    vltest::FakeClock clock;
    for (UINT during : {WM_DESTROY, WM_NCDESTROY}) {
        Handler handler = [during](HWND h, UINT m, WPARAM w, LPARAM l) {
            if (m == during) {
                PostMessageW(h, WM_APP, 0, 0);
                SetTimer(h, 1, USER_TIMER_MINIMUM, nullptr);
            }
            return DefWindowProcW(h, m, w, l);
        };
        HWND hwnd = MakeWindow(&handler);
        ASSERT_TRUE(DestroyWindow(hwnd));
        clock.Advance(100);
        MSG msg{};
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            << "message " << msg.message << " left from " << during;
    }
}

TEST(Windows, HandlesAre31BitAndNotReusedSoon) {
    Handler handler;
    std::set<HWND> seen;
    for (int i = 0; i < 500; ++i) {
        HWND hwnd = MakeWindow(&handler);
        ASSERT_NE(hwnd, nullptr);
        const auto value = reinterpret_cast<std::uintptr_t>(hwnd);
        EXPECT_LT(value, 0x80000000u);
        EXPECT_TRUE(seen.insert(hwnd).second) << "handle " << value << " came back";
        DestroyWindow(hwnd);
    }
}

TEST(Windows, ClassRegistryRules) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RegistryRules";
    const ATOM atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);
    wc.lpszClassName = u"REGISTRYrules";
    SetLastError(0);
    EXPECT_EQ(RegisterClassExW(&wc), 0) << "class names ignore case";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    HWND byAtom = CreateWindowExW(0, MAKEINTATOM(atom), u"t", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(byAtom, nullptr);
    WCHAR name[8];
    EXPECT_EQ(GetClassNameW(byAtom, name, 8), 7);
    EXPECT_EQ(std::u16string(name), u"Registr");
    SetLastError(0);
    EXPECT_FALSE(UnregisterClassW(u"RegistryRules", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(byAtom);
    EXPECT_TRUE(UnregisterClassW(u"registryrules", nullptr));
    EXPECT_FALSE(UnregisterClassW(u"RegistryRules", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    EXPECT_EQ(CreateWindowExW(0, u"RegistryRules", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST(Windows, LongPtrFieldsAndExtraBytes) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = u"WithExtraBytes";
    static const ATOM atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);
    HWND hwnd = CreateWindowExW(0, u"WithExtraBytes", u"", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, nullptr, nullptr);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0x1234), 0);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, -5), 0x1234);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), -5);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, sizeof(LONG_PTR), 77), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, sizeof(LONG_PTR)), 77);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 0), 0);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), static_cast<DWORD>(WS_POPUP));
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 2 * sizeof(LONG_PTR)), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    DestroyWindow(hwnd);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Windows, FindMessageOnlyWindowsByClassAndTitle) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"Findable";
    static const ATOM atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);
    auto make = [](HWND parent, LPCWSTR title) {
        return CreateWindowExW(0, u"Findable", title, 0, 0, 0, 0, 0, parent, nullptr, nullptr,
                               nullptr);
    };
    HWND first = make(HWND_MESSAGE, u"one");
    HWND second = make(HWND_MESSAGE, u"two");
    HWND topLevel = make(nullptr, u"one");
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, u"findable", nullptr), first);
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, first, u"Findable", nullptr), second);
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, second, u"Findable", nullptr), nullptr);
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, u"Findable", u"two"), second);
    EXPECT_EQ(FindWindowExW(nullptr, nullptr, u"Findable", u"one"), topLevel);
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, u"NoSuchClass", nullptr), nullptr);
    WCHAR title[8] = {};
    EXPECT_TRUE(SendMessageW(second, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"renamed")));
    EXPECT_EQ(SendMessageW(second, WM_GETTEXTLENGTH, 0, 0), 7);
    EXPECT_EQ(SendMessageW(second, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(title)), 3);
    EXPECT_EQ(std::u16string(title), u"ren");
    for (HWND hwnd : {first, second, topLevel}) DestroyWindow(hwnd);
}

TEST(Windows, OwnerAndProcessFromAnyThread) {
    LoopThread owner;
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(owner.hwnd(), &pid), owner.tid());
    EXPECT_EQ(pid, GetCurrentProcessId());
    EXPECT_TRUE(IsWindow(owner.hwnd()));
}

}  // namespace
