// The window model: message order for create, show, move, size, activate,
// focus, capture and destroy; z-order; update regions; input.
#include <gtest/gtest.h>
#include <platform/windows.h>
#include <testing/FakeClock.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// One recorded message: which window (by the test's name for it), what.
struct Rec {
    std::string who;
    UINT msg;
    bool operator==(const Rec&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << r.who << ":0x" << std::hex << r.msg << std::dec;
}

// Windows of the test classes record the messages the window model is
// about into one log; a per-window hook may answer first.
struct Log {
    std::vector<Rec> recs;
    std::map<HWND, std::string> names;
    std::map<HWND, std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)>> hooks;
    bool on = true;
    void Clear() { recs.clear(); }
};
Log* g_log = nullptr;

bool Recorded(UINT m) {
    switch (m) {
        case WM_GETMINMAXINFO: case WM_NCCREATE: case WM_NCCALCSIZE: case WM_CREATE:
        case WM_SIZE: case WM_MOVE: case WM_SHOWWINDOW: case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED: case WM_ACTIVATEAPP: case WM_NCACTIVATE: case WM_ACTIVATE:
        case WM_SETFOCUS: case WM_KILLFOCUS: case WM_DESTROY: case WM_NCDESTROY:
        case WM_CAPTURECHANGED: case WM_ENABLE: case WM_PAINT: case WM_ERASEBKGND:
        case WM_MOUSEACTIVATE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
        case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_SYSKEYDOWN: case WM_MOUSELEAVE:
        case WM_NCLBUTTONDOWN: case WM_ENTERSIZEMOVE: case WM_EXITSIZEMOVE: case WM_TIMER:
        case WM_MOUSEMOVE: case WM_USER:
            return true;
        default: return false;
    }
}

LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (g_log) {
        if (g_log->on && Recorded(m)) {
            auto it = g_log->names.find(h);
            g_log->recs.push_back({it == g_log->names.end() ? "?" : it->second, m});
        }
        auto hook = g_log->hooks.find(h);
        if (hook != g_log->hooks.end()) {
            if (auto answer = hook->second(m, w, l)) return *answer;
        }
    }
    return DefWindowProcW(h, m, w, l);
}

void Register(const char16_t* name, UINT style) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = name;
    wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
    RegisterClassExW(&wc);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class WindowModel : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = &log;
        Register(u"ModelPlain", 0);
        Register(u"ModelDbl", CS_DBLCLKS);
    }
    void TearDown() override {
        log.on = false;
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if (IsWindow(*it)) DestroyWindow(*it);
        }
        Pump();
        g_log = nullptr;
    }
    HWND Make(const std::string& name, DWORD style, RECT r, HWND parent = nullptr,
              const char16_t* cls = u"ModelPlain", DWORD exStyle = 0) {
        // The name must be known before WM_NCCREATE: record under "?" until then.
        HWND h = CreateWindowExW(exStyle, cls, u"", style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, parent, nullptr, nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        log.names[h] = name;
        for (Rec& rec : log.recs) {
            if (rec.who == "?") rec.who = name;
        }
        made.push_back(h);
        return h;
    }
    std::vector<Rec> Take() {
        auto out = log.recs;
        log.Clear();
        return out;
    }
    Log log;
    std::vector<HWND> made;
};

TEST_F(WindowModel, CreateShowMoveSizeDestroySequences) {
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, {10, 20, 210, 170});
    EXPECT_EQ(Take(), (std::vector<Rec>{
                          {"top", WM_GETMINMAXINFO}, {"top", WM_NCCREATE}, {"top", WM_NCCALCSIZE},
                          {"top", WM_CREATE}, {"top", WM_SIZE}, {"top", WM_MOVE},
                          {"top", WM_SHOWWINDOW}, {"top", WM_WINDOWPOSCHANGING},
                          {"top", WM_ACTIVATEAPP}, {"top", WM_NCACTIVATE}, {"top", WM_ACTIVATE},
                          {"top", WM_SETFOCUS}, {"top", WM_WINDOWPOSCHANGED}}));
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(GetFocus(), top);

    HWND child = Make("child", WS_CHILD | WS_VISIBLE, {5, 6, 55, 46}, top);
    EXPECT_EQ(Take(), (std::vector<Rec>{{"child", WM_NCCREATE}, {"child", WM_NCCALCSIZE},
                                        {"child", WM_CREATE}, {"child", WM_SIZE},
                                        {"child", WM_MOVE}, {"child", WM_SHOWWINDOW},
                                        {"child", WM_WINDOWPOSCHANGING},
                                        {"child", WM_WINDOWPOSCHANGED}}));

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<Rec> expected;
    };
    const std::vector<Step> steps = {
        {"move and size", [&] { MoveWindow(child, 8, 9, 60, 50, TRUE); },
         {{"child", WM_WINDOWPOSCHANGING}, {"child", WM_NCCALCSIZE},
          {"child", WM_WINDOWPOSCHANGED}, {"child", WM_MOVE}, {"child", WM_SIZE}}},
        {"move only", [&] { MoveWindow(child, 1, 2, 60, 50, TRUE); },
         {{"child", WM_WINDOWPOSCHANGING}, {"child", WM_WINDOWPOSCHANGED}, {"child", WM_MOVE}}},
        {"same place", [&] { MoveWindow(child, 1, 2, 60, 50, TRUE); },
         {{"child", WM_WINDOWPOSCHANGING}, {"child", WM_WINDOWPOSCHANGED}}},
        {"top-level size asks for limits",
         [&] { SetWindowPos(top, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER); },
         {{"top", WM_WINDOWPOSCHANGING}, {"top", WM_GETMINMAXINFO}, {"top", WM_NCCALCSIZE},
          {"top", WM_WINDOWPOSCHANGED}, {"top", WM_SIZE}}},
        {"hide child", [&] { ShowWindow(child, SW_HIDE); },
         {{"child", WM_SHOWWINDOW}, {"child", WM_WINDOWPOSCHANGING},
          {"child", WM_WINDOWPOSCHANGED}}},
        {"hide hidden child", [&] { ShowWindow(child, SW_HIDE); }, {}},
        {"disable", [&] { EnableWindow(child, FALSE); }, {{"child", WM_ENABLE}}},
        {"destroy the active top-level",
         [&] { DestroyWindow(top); },
         {{"top", WM_WINDOWPOSCHANGING}, {"top", WM_WINDOWPOSCHANGED}, {"top", WM_NCACTIVATE},
          {"top", WM_ACTIVATE}, {"top", WM_ACTIVATEAPP}, {"top", WM_KILLFOCUS},
          {"top", WM_DESTROY}, {"child", WM_DESTROY}, {"child", WM_NCDESTROY},
          {"top", WM_NCDESTROY}}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Take(), step.expected) << step.what;
    }
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowModel, GeometryFollowsParentsAndDefWindowProcReportsClientValues) {
    HWND top = Make("top", WS_POPUP, {100, 50, 400, 350});
    // A frame of 4 pixels all round, made by the window's own WM_NCCALCSIZE.
    HWND framed = nullptr;
    log.hooks[nullptr] = nullptr;
    framed = CreateWindowExW(0, u"ModelPlain", u"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr,
                             nullptr);
    made.push_back(framed);
    log.names[framed] = "framed";
    log.hooks[framed] = [](UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        if (m != WM_NCCALCSIZE) return std::nullopt;
        RECT* r = w ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0] : reinterpret_cast<RECT*>(l);
        InflateRect(r, -4, -4);
        return 0;
    };
    std::vector<LPARAM> sizes, moves;
    log.hooks[framed] = [hook = log.hooks[framed], &sizes, &moves](UINT m, WPARAM w, LPARAM l) {
        if (m == WM_SIZE) sizes.push_back(l);
        if (m == WM_MOVE) moves.push_back(l);
        return hook(m, w, l);
    };
    SetWindowPos(framed, nullptr, 20, 30, 108, 58, SWP_NOZORDER);
    RECT rc;
    GetWindowRect(framed, &rc);
    EXPECT_EQ((std::vector<LONG>{rc.left, rc.top, rc.right, rc.bottom}),
              (std::vector<LONG>{120, 80, 228, 138}));
    GetClientRect(framed, &rc);
    EXPECT_EQ(rc.right, 100);
    EXPECT_EQ(rc.bottom, 50);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), MAKELPARAM(100, 50));
    EXPECT_EQ(moves.back(), MAKELPARAM(24, 34)) << "WM_MOVE gives the client origin in the parent";
    POINT p{0, 0};
    ClientToScreen(framed, &p);
    EXPECT_EQ(p.x, 124);
    EXPECT_EQ(p.y, 84);
    POINT q{124, 84};
    MapWindowPoints(nullptr, top, &q, 1);
    EXPECT_EQ(q.x, 24);

    // WM_WINDOWPOSCHANGING may change the request; min-max info bounds it.
    log.hooks[top] = [](UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_GETMINMAXINFO) {
            reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{150, 120};
            return 0;
        }
        return std::nullopt;
    };
    SetWindowPos(top, nullptr, 0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(top, &rc);
    EXPECT_EQ(rc.right - rc.left, 150);
    EXPECT_EQ(rc.bottom - rc.top, 120);
}

TEST_F(WindowModel, ZOrderTopmostBandAndChildrenInCreationOrder) {
    HWND a = Make("a", WS_POPUP, {0, 0, 10, 10});
    HWND b = Make("b", WS_POPUP, {0, 0, 10, 10});
    HWND c = Make("c", WS_POPUP, {0, 0, 10, 10});
    auto order = [] {
        std::vector<HWND> out;
        EnumWindows([](HWND h, LPARAM l) {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return TRUE;
        }, reinterpret_cast<LPARAM>(&out));
        return out;
    };
    EXPECT_EQ(order(), (std::vector<HWND>{c, b, a}));
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND>{a, c, b}));
    EXPECT_TRUE(GetWindowLongPtrW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // An ordinary window brought to the top stays under the topmost band.
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND>{a, b, c}));
    SetWindowPos(b, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND>{a, c, b}));
    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND>{a, c, b}));
    EXPECT_FALSE(GetWindowLongPtrW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);

    HWND k1 = Make("k1", WS_CHILD, {0, 0, 5, 5}, a);
    HWND k2 = Make("k2", WS_CHILD, {0, 0, 5, 5}, a);
    EXPECT_EQ(GetWindow(a, GW_CHILD), k1);
    EXPECT_EQ(GetWindow(k1, GW_HWNDNEXT), k2);
    EXPECT_EQ(GetParent(k2), a);
    EXPECT_EQ(GetAncestor(k2, GA_ROOT), a);
    // A top-level window made with a parent is owned by it, not its child.
    HWND owned = Make("owned", WS_POPUP, {0, 0, 5, 5}, k1);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), a);
    EXPECT_FALSE(IsChild(a, owned));
    EXPECT_TRUE(IsChild(a, k2));
}

TEST_F(WindowModel, FocusActivationAndCaptureOrder) {
    HWND one = Make("one", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    HWND two = Make("two", WS_POPUP | WS_VISIBLE, {200, 0, 300, 100});
    HWND c1 = Make("c1", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, one);
    HWND c2 = Make("c2", WS_CHILD | WS_VISIBLE, {20, 0, 30, 10}, one);
    Take();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<Rec> expected;
    };
    std::vector<Step> steps = {
        {"focus into the inactive window activates it first",
         [&] { SetFocus(c1); },
         {{"two", WM_NCACTIVATE}, {"two", WM_ACTIVATE}, {"one", WM_NCACTIVATE},
          {"one", WM_ACTIVATE}, {"two", WM_KILLFOCUS}, {"one", WM_SETFOCUS},
          {"one", WM_KILLFOCUS}, {"c1", WM_SETFOCUS}}},
        {"kill before set", [&] { SetFocus(c2); }, {{"c1", WM_KILLFOCUS}, {"c2", WM_SETFOCUS}}},
        {"a disabled window refuses the focus", [&] {
             EnableWindow(c1, FALSE);
             EXPECT_EQ(SetFocus(c1), nullptr);
         },
         {{"c1", WM_ENABLE}}},
        {"hiding the focus hands it to the parent", [&] { ShowWindow(c2, SW_HIDE); },
         {{"c2", WM_SHOWWINDOW}, {"c2", WM_WINDOWPOSCHANGING}, {"c2", WM_WINDOWPOSCHANGED},
          {"c2", WM_KILLFOCUS}, {"one", WM_SETFOCUS}}},
        {"capture moves with notice", [&] {
             SetCapture(one);
             SetCapture(two);
             ReleaseCapture();
         },
         {{"one", WM_CAPTURECHANGED}, {"two", WM_CAPTURECHANGED}}},
        {"activating the other window", [&] { SetActiveWindow(two); },
         {{"one", WM_NCACTIVATE}, {"one", WM_ACTIVATE}, {"two", WM_NCACTIVATE},
          {"two", WM_ACTIVATE}, {"one", WM_KILLFOCUS}, {"two", WM_SETFOCUS}}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Take(), step.expected) << step.what;
    }
    EXPECT_EQ(GetActiveWindow(), two);
    EXPECT_EQ(GetForegroundWindow(), two);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowModel, UpdateRegionsPaintAfterPostsBeforeTimersParentsFirst) {
    vltest::FakeClock clock;
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, {0, 0, 100, 80});
    HWND kid = Make("kid", WS_CHILD | WS_VISIBLE, {10, 10, 40, 40}, top);
    Pump();
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE)) << "painted by the pump";
    Take();
    std::vector<RECT> painted;
    log.hooks[top] = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        BeginPaint(top, &ps);
        painted.push_back(ps.rcPaint);
        EndPaint(top, &ps);
        return 0;
    };
    SetTimer(top, 1, 10, nullptr);
    clock.Advance(20);
    RECT r1{0, 0, 5, 5}, r2{50, 60, 70, 70};
    InvalidateRect(top, &r1, FALSE);
    InvalidateRect(top, &r2, TRUE);  // reaches no child
    PostMessageW(top, WM_USER, 0, 0);
    Pump();
    KillTimer(top, 1);
    EXPECT_EQ(Take(), (std::vector<Rec>{{"top", WM_USER}, {"top", WM_PAINT},
                                        {"top", WM_ERASEBKGND}, {"top", WM_TIMER}}));
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ((std::vector<LONG>{painted[0].left, painted[0].top, painted[0].right,
                                 painted[0].bottom}),
              (std::vector<LONG>{0, 0, 70, 70}));

    // Without WS_CLIPCHILDREN the children under the area are invalid too,
    // and they paint after their parent; with it, they are left alone.
    RECT over{0, 0, 20, 20};
    InvalidateRect(top, &over, FALSE);
    RECT kr;
    EXPECT_TRUE(GetUpdateRect(kid, &kr, FALSE));
    EXPECT_EQ((std::vector<LONG>{kr.left, kr.top, kr.right, kr.bottom}),
              (std::vector<LONG>{0, 0, 10, 10}));
    Pump();
    EXPECT_EQ(Take(), (std::vector<Rec>{{"top", WM_PAINT}, {"kid", WM_PAINT}}));
    SetWindowLongPtrW(top, GWL_STYLE, GetWindowLongPtrW(top, GWL_STYLE) | WS_CLIPCHILDREN);
    InvalidateRect(top, &over, FALSE);
    EXPECT_FALSE(GetUpdateRect(kid, nullptr, FALSE));
    ValidateRect(top, nullptr);
    Pump();
    EXPECT_EQ(Take(), std::vector<Rec>{}) << "validated: nothing to paint";
    // A hidden window keeps no update region.
    ShowWindow(kid, SW_HIDE);
    InvalidateRect(kid, nullptr, TRUE);
    EXPECT_FALSE(GetUpdateRect(kid, nullptr, FALSE));
}

TEST_F(WindowModel, ClicksActivateHitTestAndMakeDoubleClicks) {
    vltest::FakeClock clock;
    HWND other = Make("other", WS_POPUP | WS_VISIBLE, {300, 300, 400, 400});
    HWND win = Make("win", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100}, nullptr, u"ModelDbl");
    HWND plain = Make("plain", WS_CHILD | WS_VISIBLE, {50, 50, 90, 90}, win);
    SetActiveWindow(other);
    Pump();
    Take();
    std::vector<LPARAM> points;
    log.hooks[win] = [&](UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) points.push_back(l);
        return std::nullopt;
    };
    auto click = [](POINT p) {
        plat::InputMouseButton(p, plat::MouseButton::Left, true);
        plat::InputMouseButton(p, plat::MouseButton::Left, false);
    };
    click(POINT{10, 20});
    Pump();
    EXPECT_EQ(Take(), (std::vector<Rec>{{"win", WM_MOUSEACTIVATE}, {"other", WM_NCACTIVATE},
                                        {"other", WM_ACTIVATE}, {"win", WM_NCACTIVATE},
                                        {"win", WM_ACTIVATE}, {"other", WM_KILLFOCUS},
                                        {"win", WM_SETFOCUS}, {"win", WM_LBUTTONDOWN},
                                        {"win", WM_LBUTTONUP}}));
    EXPECT_EQ(GetActiveWindow(), win);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND)) << "class cursor over the client";
    clock.Advance(100);
    click(POINT{11, 20});
    clock.Advance(100);
    click(POINT{60, 60});  // the child's class has no CS_DBLCLKS
    clock.Advance(100);
    click(POINT{60, 60});
    Pump();
    EXPECT_EQ(Take(), (std::vector<Rec>{{"win", WM_LBUTTONDBLCLK}, {"win", WM_LBUTTONUP},
                                        {"plain", WM_LBUTTONDOWN}, {"plain", WM_LBUTTONUP},
                                        {"plain", WM_LBUTTONDOWN}, {"plain", WM_LBUTTONUP}}));
    EXPECT_EQ(points, (std::vector<LPARAM>{MAKELPARAM(10, 20), MAKELPARAM(11, 20)}));
    // Too slow for a double click.
    clock.Advance(100);
    click(POINT{10, 10});
    clock.Advance(GetDoubleClickTime() + 1);
    click(POINT{10, 10});
    Pump();
    EXPECT_EQ(Take(), (std::vector<Rec>{{"win", WM_LBUTTONDOWN}, {"win", WM_LBUTTONUP},
                                        {"win", WM_LBUTTONDOWN}, {"win", WM_LBUTTONUP}}));

    // A captured mouse reports to the capture window in its client
    // coordinates, negative ones too.
    SetCapture(plain);
    Take();
    std::vector<LPARAM> moves;
    log.hooks[plain] = [&](UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_MOUSEMOVE) moves.push_back(l);
        return std::nullopt;
    };
    plat::InputMouseMove(POINT{310, 310});
    plat::InputMouseMove(POINT{5, 6});  // replaces the move still waiting
    Pump();
    ReleaseCapture();
    EXPECT_EQ(moves, (std::vector<LPARAM>{MAKELPARAM(-45, -44)}));
}

TEST_F(WindowModel, MouseActivationAnswersAndHitTransparency) {
    HWND active = Make("active", WS_POPUP | WS_VISIBLE, {300, 0, 400, 100});
    HWND win = Make("win", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    HWND glass = Make("glass", WS_CHILD | WS_VISIBLE, {0, 0, 50, 50}, win);
    struct Case {
        LRESULT answer;
        bool activates;
        bool clickArrives;
    };
    for (Case c : {Case{MA_NOACTIVATE, false, true}, Case{MA_NOACTIVATEANDEAT, false, false},
                   Case{MA_ACTIVATEANDEAT, true, false}}) {
        SetActiveWindow(active);
        Pump();
        Take();
        log.hooks[win] = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_MOUSEACTIVATE) return c.answer;
            return std::nullopt;
        };
        plat::InputMouseButton(POINT{70, 70}, plat::MouseButton::Left, true);
        Pump();
        plat::InputMouseButton(POINT{70, 70}, plat::MouseButton::Left, false);
        Pump();
        EXPECT_EQ(GetActiveWindow() == win, c.activates) << c.answer;
        bool arrived = false;
        for (const Rec& r : Take()) arrived = arrived || (r.who == "win" && r.msg == WM_LBUTTONDOWN);
        EXPECT_EQ(arrived, c.clickArrives) << c.answer;
    }
    // A child answering HTTRANSPARENT passes the click to its parent.
    log.hooks[glass] = [](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_NCHITTEST) return HTTRANSPARENT;
        return std::nullopt;
    };
    log.hooks[win] = nullptr;
    log.hooks.erase(win);
    Take();
    plat::InputMouseButton(POINT{10, 10}, plat::MouseButton::Left, true);
    plat::InputMouseButton(POINT{10, 10}, plat::MouseButton::Left, false);
    Pump();
    bool parentGot = false, glassGot = false;
    for (const Rec& r : Take()) {
        parentGot = parentGot || (r.who == "win" && r.msg == WM_LBUTTONDOWN);
        glassGot = glassGot || (r.who == "glass" && r.msg == WM_LBUTTONDOWN);
    }
    EXPECT_TRUE(parentGot);
    EXPECT_FALSE(glassGot);
}

TEST_F(WindowModel, KeysReachTheFocusAndTranslateIntoUtf16Characters) {
    HWND win = Make("win", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    HWND edit = Make("edit", WS_CHILD | WS_VISIBLE, {0, 0, 50, 20}, win);
    SetFocus(edit);
    Pump();
    Take();
    std::u16string typed;
    std::vector<std::pair<UINT, WPARAM>> keys;
    log.hooks[edit] = [&](UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CHAR) typed.push_back(static_cast<char16_t>(w));
        if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP) {
            keys.emplace_back(m, w);
        }
        return std::nullopt;
    };
    auto press = [](UINT vk) {
        plat::InputKey(vk, true);
        plat::InputKey(vk, false);
    };
    press('H');
    plat::InputKey(VK_SHIFT, true);
    EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
    press('I');
    press('1');
    plat::InputKey(VK_SHIFT, false);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
    plat::InputText(u"中文");
    Pump();
    EXPECT_EQ(typed, u"hI!中文");
    plat::InputKey(VK_MENU, true);
    press('F');
    plat::InputKey(VK_MENU, false);
    Pump();
    std::vector<UINT> kinds;
    for (auto& [m, w] : keys) {
        if (w == 'F') kinds.push_back(m);
    }
    EXPECT_EQ(kinds, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYUP}));
}

TEST_F(WindowModel, FramelessWindowMovesByItsOwnCaptionAndReportsLeave) {
    HWND win = Make("win", WS_POPUP | WS_VISIBLE, {100, 100, 300, 250});
    HWND other = Make("other", WS_POPUP | WS_VISIBLE, {500, 500, 600, 600});
    log.hooks[win] = [](UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_NCHITTEST) {
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            return p.y < 120 ? HTCAPTION : p.x > 290 ? HTRIGHT : HTCLIENT;
        }
        return std::nullopt;
    };
    SetActiveWindow(win);
    Pump();
    Take();
    // The user drags while the loop runs: another thread plays the hand.
    auto drag = [win](POINT from, POINT to) {
        plat::InputMouseButton(from, plat::MouseButton::Left, true);
        std::thread hand([&] {
            for (int i = 0; i < 5000 && GetCapture() != win; ++i) Sleep(1);
            plat::InputMouseMove(to);
            plat::InputMouseButton(to, plat::MouseButton::Left, false);
        });
        Pump();
        hand.join();
        Pump();
    };
    drag(POINT{150, 110}, POINT{170, 140});
    RECT rc;
    GetWindowRect(win, &rc);
    EXPECT_EQ((std::vector<LONG>{rc.left, rc.top, rc.right, rc.bottom}),
              (std::vector<LONG>{120, 130, 320, 280}));
    auto recs = Take();
    EXPECT_NE(std::find(recs.begin(), recs.end(), Rec{"win", WM_ENTERSIZEMOVE}), recs.end());
    EXPECT_NE(std::find(recs.begin(), recs.end(), Rec{"win", WM_EXITSIZEMOVE}), recs.end());
    EXPECT_EQ(GetCapture(), nullptr);

    // Sizing by the right edge.
    drag(POINT{315, 200}, POINT{345, 200});
    GetWindowRect(win, &rc);
    EXPECT_EQ(rc.right - rc.left, 230);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));

    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, win, 0};
    plat::InputMouseMove(POINT{200, 200});
    EXPECT_TRUE(TrackMouseEvent(&track));
    Pump();
    Take();
    plat::InputMouseMove(POINT{550, 550});
    Pump();
    auto after = Take();
    EXPECT_NE(std::find(after.begin(), after.end(), Rec{"win", WM_MOUSELEAVE}), after.end());
    plat::InputMouseMove(POINT{560, 560});
    Pump();
    after = Take();
    EXPECT_EQ(std::count(after.begin(), after.end(), Rec{"win", WM_MOUSELEAVE}), 0)
        << "one leave per request";
    (void)other;
}

TEST_F(WindowModel, PropertiesSubclassingAndSystemFacts) {
    HWND win = Make("win", WS_POPUP, {0, 0, 10, 10});
    int token = 0;
    EXPECT_TRUE(SetPropW(win, u"FScrollBar", &token));
    EXPECT_EQ(GetPropW(win, u"FScrollBar"), &token);
    EXPECT_EQ(RemovePropW(win, u"FScrollBar"), &token);
    EXPECT_EQ(GetPropW(win, u"FScrollBar"), nullptr);

    static std::vector<UINT> seen;
    static WNDPROC previous = nullptr;
    seen.clear();
    WNDPROC sub = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        seen.push_back(m);
        return CallWindowProcW(previous, h, m, w, l);
    };
    previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(win, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub)));
    EXPECT_EQ(previous, RecordingProc);
    Take();
    SendMessageW(win, WM_USER, 0, 0);
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER});
    EXPECT_EQ(Take(), (std::vector<Rec>{{"win", WM_USER}})) << "the old procedure still runs";

    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    MONITORINFO mi{sizeof mi, {}, {}, 0};
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(win, MONITOR_DEFAULTTONEAREST), &mi));
    EXPECT_EQ(mi.rcWork.bottom, 1040);
    EXPECT_EQ(mi.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
    struct M {
        int n, a, b, want;
    };
    for (M m : {M{10, 3, 4, 8}, M{-10, 3, 4, -8}, M{9, 1, 2, 5}, M{-9, 1, 2, -5}, M{1, 1, 0, -1},
                M{0x40000000, 4, 1, -1}}) {
        EXPECT_EQ(MulDiv(m.n, m.a, m.b), m.want) << m.n << "*" << m.a << "/" << m.b;
    }
}

}  // namespace
