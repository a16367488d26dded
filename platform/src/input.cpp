// The input path: mouse and keys from the host reach windows through
// capture, hit testing, mouse activation, double clicks, cursors, key state
// and focus, as posted messages of the target window's thread.
#include <algorithm>
#include <deque>

#include "core.h"

namespace plat::core {
HWND ActivateWindow(HWND hwnd, WORD how);
}

using namespace plat::core;

namespace {

constexpr UINT kDoubleClickMs = 500;

// The character each key-down typed, worked out from the shift state when
// the key went down: TranslateMessage runs later, when the keys may have
// moved on. Under the window lock; bounded, since not every key-down is
// translated.
struct TypedKey {
    HWND hwnd;
    UINT vk;
    char16_t c;
};
std::deque<TypedKey>& Typed() {
    static auto* typed = new std::deque<TypedKey>;
    return *typed;
}
constexpr size_t kMaxTyped = 256;

// The character a key types with the given key state; 0 for none.
char16_t CharFor(UINT vk, const BYTE* k) {
    const bool shift = (k[VK_SHIFT] & 0x80) != 0;
    const bool caps = (k[0x14] & 0x01) != 0;
    const bool ctrl = (k[VK_CONTROL] & 0x80) != 0;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return static_cast<char16_t>(vk - 'A' + 1);
        return static_cast<char16_t>((shift != caps) ? vk : vk + 32);
    }
    if (vk >= '0' && vk <= '9') {
        static const char16_t shifted[] = u")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : static_cast<char16_t>(vk);
    }
    switch (vk) {
        case VK_SPACE: return u' ';
        case VK_RETURN: return u'\r';
        case VK_BACK: return 8;
        case VK_TAB: return 9;
        case VK_ESCAPE: return 27;
        default: return 0;
    }
}

// Posts an input message carrying its screen position in `pt`. A mouse move
// replaces one still waiting for the same window, so a slow reader sees the
// latest position rather than a backlog.
void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT pt,
               bool front = false) {
    Lock lock(G().mutex);
    Window* w = LookupWindow(hwnd);
    if (!w) return;
    ThreadState& owner = *w->owner;
    MSG msg{hwnd, message, wParam, lParam, static_cast<DWORD>(CoarseNowMs()), pt};
    if (message == WM_MOUSEMOVE && !owner.posted.empty() &&
        owner.posted.back().message == WM_MOUSEMOVE && owner.posted.back().hwnd == hwnd) {
        owner.posted.back() = msg;
    } else if (front) {
        owner.posted.push_front(msg);
    } else {
        owner.posted.push_back(msg);
    }
    owner.Wake();
}

WPARAM MouseKeys() {
    const BYTE* k = G().input.keys;
    WPARAM flags = 0;
    if (k[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
    if (k[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
    if (k[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
    return flags;
}

LPARAM PackPoint(POINT p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x)), static_cast<WORD>(static_cast<SHORT>(p.y)));
}

struct Target {
    HWND hwnd = nullptr;
    int hit = HTNOWHERE;
    bool captured = false;
};

// The window a mouse event at `screen` goes to, with its hit-test code.
Target FindTarget(POINT screen) {
    Target t;
    HWND skip = nullptr;
    {
        Lock lock(G().mutex);
        G().input.cursorPos = screen;
        if (G().input.capture) {
            t.hwnd = G().input.capture;
            t.hit = HTCLIENT;
            t.captured = true;
            return t;
        }
        t.hwnd = WindowAt(screen);
    }
    // A window answering HTTRANSPARENT lets the event through to what lies
    // under it: its parent, or the next top-level window.
    for (int guard = 0; t.hwnd && guard < 64; ++guard) {
        t.hit = static_cast<int>(SendMessageW(t.hwnd, WM_NCHITTEST, 0, PackPoint(screen)));
        if (t.hit != HTTRANSPARENT) break;
        Lock lock(G().mutex);
        Window* w = LookupWindow(t.hwnd);
        if (w && w->IsChild()) {
            t.hwnd = w->parent;
        } else {
            skip = t.hwnd;
            t.hwnd = WindowAt(screen, skip);
        }
    }
    if (t.hit == HTTRANSPARENT) t.hwnd = nullptr;
    return t;
}

void UpdateLeave(HWND now) {
    HWND leaving = nullptr;
    {
        Lock lock(G().mutex);
        InputState& in = G().input;
        in.lastUnder = now;
        if (in.tracking && in.tracking != now) {
            leaving = in.tracking;
            in.tracking = nullptr;
        }
    }
    if (leaving) PostInput(leaving, WM_MOUSELEAVE, 0, 0, POINT{});
}

POINT ToClient(HWND hwnd, POINT screen) {
    ScreenToClient(hwnd, &screen);
    return screen;
}

}  // namespace

void plat::InputMouseMove(POINT screen) {
    const Target t = FindTarget(screen);
    UpdateLeave(t.hwnd);
    if (!t.hwnd) return;
    if (!t.captured) {
        SendMessageW(t.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(t.hwnd),
                     MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(t.hit)), WM_MOUSEMOVE));
    }
    WPARAM keys;
    {
        Lock lock(G().mutex);
        keys = MouseKeys();
    }
    if (t.hit == HTCLIENT) {
        PostInput(t.hwnd, WM_MOUSEMOVE, keys, PackPoint(ToClient(t.hwnd, screen)), screen);
    } else {
        PostInput(t.hwnd, WM_NCMOUSEMOVE, static_cast<WPARAM>(t.hit), PackPoint(screen), screen);
    }
}

void plat::InputMouseButton(POINT screen, MouseButton button, bool down) {
    if (button == MouseButton::NoButton) return InputMouseMove(screen);
    const int vk = button == MouseButton::Left ? VK_LBUTTON
                   : button == MouseButton::Right ? VK_RBUTTON
                                                  : VK_MBUTTON;
    const UINT base = button == MouseButton::Left ? WM_LBUTTONDOWN
                      : button == MouseButton::Right ? WM_RBUTTONDOWN
                                                     : WM_MBUTTONDOWN;
    {
        Lock lock(G().mutex);
        BYTE& state = G().input.keys[vk];
        state = down ? static_cast<BYTE>((state ^ 1) | 0x80) : static_cast<BYTE>(state & 1);
    }
    const Target t = FindTarget(screen);
    UpdateLeave(t.hwnd);
    if (!t.hwnd) return;
    UINT message = down ? base : base + 1;
    if (down && !t.captured) {
        // Mouse activation of an inactive top-level window.
        HWND root = GetAncestor(t.hwnd, GA_ROOT);
        bool noActivate;
        {
            Lock lock(G().mutex);
            Window* r = LookupWindow(root);
            noActivate = !r || (r->exStyle & WS_EX_NOACTIVATE) || G().input.active == root;
        }
        if (!noActivate) {
            const LRESULT how = SendMessageW(
                t.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(t.hit)), message));
            if (how == MA_ACTIVATE || how == MA_ACTIVATEANDEAT) ActivateWindow(root, WA_CLICKACTIVE);
            if (how == MA_ACTIVATEANDEAT || how == MA_NOACTIVATEANDEAT) return;
        }
        SendMessageW(t.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(t.hwnd),
                     MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(t.hit)), message));
        if (!IsWindow(t.hwnd)) return;
    }
    if (down) {
        // Two presses of one button on one window of a CS_DBLCLKS class,
        // close in time and place, make a double click.
        Lock lock(G().mutex);
        InputState& in = G().input;
        Window* w = LookupWindow(t.hwnd);
        const ULONGLONG now = NowMs();
        const bool dbl = w && (w->cls->info.style & CS_DBLCLKS) && in.clickWnd == t.hwnd &&
                         in.clickMsg == message && now - in.clickTime <= kDoubleClickMs &&
                         std::abs(screen.x - in.clickPos.x) <= 2 &&
                         std::abs(screen.y - in.clickPos.y) <= 2;
        if (dbl) {
            message = base + 2;
            in.clickWnd = nullptr;
        } else {
            in.clickWnd = t.hwnd;
            in.clickMsg = message;
            in.clickTime = now;
            in.clickPos = screen;
        }
    }
    WPARAM keys;
    {
        Lock lock(G().mutex);
        keys = MouseKeys();
    }
    if (t.hit == HTCLIENT) {
        PostInput(t.hwnd, message, keys, PackPoint(ToClient(t.hwnd, screen)), screen);
    } else {
        PostInput(t.hwnd, message - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(t.hit),
                  PackPoint(screen), screen);
    }
}

void plat::InputMouseWheel(POINT screen, int delta) {
    HWND target;
    WPARAM keys;
    {
        Lock lock(G().mutex);
        G().input.cursorPos = screen;
        target = G().input.focus ? G().input.focus : WindowAt(screen);
        keys = MouseKeys();
    }
    if (!target) return;
    PostInput(target, WM_MOUSEWHEEL,
              MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(static_cast<SHORT>(delta))),
              PackPoint(screen), screen);
}

void plat::InputKey(UINT vk, bool down) {
    if (vk == 0 || vk > 0xFE) return;
    HWND target;
    bool alt, wasDown;
    POINT pt;
    {
        Lock lock(G().mutex);
        InputState& in = G().input;
        BYTE& state = in.keys[vk];
        wasDown = (state & 0x80) != 0;
        state = down ? static_cast<BYTE>((wasDown ? state : state ^ 1) | 0x80)
                     : static_cast<BYTE>(state & 1);
        alt = (in.keys[VK_MENU] & 0x80) != 0;
        target = in.focus ? in.focus : in.active;
        if (down && target) {
            if (const char16_t c = CharFor(vk, in.keys)) {
                if (Typed().size() >= kMaxTyped) Typed().pop_front();
                Typed().push_back(TypedKey{target, vk, c});
            }
        }
        pt = in.cursorPos;
        if (!in.focus) alt = true;  // with no focus, keys go to the active window as system keys
    }
    if (!target) return;
    const bool sys = alt || vk == VK_F10 || vk == VK_MENU;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM l = 1;
    if (alt && vk != VK_MENU) l |= 1 << 29;
    if (wasDown) l |= 1 << 30;
    if (!down) l |= static_cast<LPARAM>(1u << 31) | (1 << 30);
    PostInput(target, message, vk, static_cast<LPARAM>(static_cast<DWORD>(l)), pt);
}

void plat::InputText(const char16_t* text) {
    if (!text) return;
    HWND target;
    {
        Lock lock(G().mutex);
        target = G().input.focus ? G().input.focus : G().input.active;
    }
    if (!target) return;
    for (const char16_t* c = text; *c; ++c) PostInput(target, WM_CHAR, *c, 1, POINT{});
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    const UINT vk = static_cast<UINT>(msg->wParam);
    char16_t c = 0;
    {
        Lock lock(G().mutex);
        auto& typed = Typed();
        auto it = std::find_if(typed.begin(), typed.end(),
                               [&](const TypedKey& t) { return t.hwnd == msg->hwnd && t.vk == vk; });
        if (it != typed.end()) {
            c = it->c;
            typed.erase(it);
        } else {
            c = CharFor(vk, G().input.keys);
        }
    }
    if (c == 0) return TRUE;
    PostInput(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, c, msg->lParam,
              msg->pt, true);
    return TRUE;
}

SHORT GetKeyState(int key) {
    if (key < 0 || key > 255) return 0;
    Lock lock(G().mutex);
    const BYTE state = G().input.keys[key];
    return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 1));
}

SHORT GetAsyncKeyState(int key) {
    if (key < 0 || key > 255) return 0;
    Lock lock(G().mutex);
    return (G().input.keys[key] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

UINT GetDoubleClickTime() { return kDoubleClickMs; }

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    Lock lock(G().mutex);
    *point = G().input.cursorPos;
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    Lock lock(G().mutex);
    HCURSOR previous = G().input.cursor;
    G().input.cursor = cursor;
    return previous;
}

HCURSOR GetCursor() {
    Lock lock(G().mutex);
    return G().input.cursor;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool leaveNow = false;
    {
        Lock lock(G().mutex);
        InputState& in = G().input;
        if (track->dwFlags & TME_CANCEL) {
            if (in.tracking == track->hwndTrack) in.tracking = nullptr;
            return TRUE;
        }
        if (!WindowOrError(track->hwndTrack)) return FALSE;
        if (track->dwFlags & TME_LEAVE) {
            // Asked while the mouse is elsewhere: the leave comes at once.
            if (in.lastUnder != track->hwndTrack && in.capture != track->hwndTrack) leaveNow = true;
            else in.tracking = track->hwndTrack;
        }
    }
    if (leaveNow) PostInput(track->hwndTrack, WM_MOUSELEAVE, 0, 0, POINT{});
    return TRUE;
}

namespace plat::core {

LRESULT DefaultSetCursor(HWND hwnd, WPARAM, LPARAM lParam) {
    const int hit = static_cast<SHORT>(LOWORD(lParam));
    HWND parent = nullptr;
    HCURSOR classCursor = nullptr;
    {
        Lock lock(G().mutex);
        Window* w = LookupWindow(hwnd);
        if (!w) return FALSE;
        if (w->IsChild()) parent = w->parent;
        classCursor = w->cls->info.hCursor;
    }
    // The parent may set the cursor for its children.
    if (parent && SendMessageW(parent, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), lParam)) {
        return TRUE;
    }
    LPCWSTR shape = IDC_ARROW;
    switch (hit) {
        case HTCLIENT:
            if (classCursor) {
                SetCursor(classCursor);
                return FALSE;
            }
            break;
        case HTLEFT:
        case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP:
        case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
        default: break;
    }
    SetCursor(LoadCursorW(nullptr, shape));
    return FALSE;
}

// The modal move or size loop of a window dragged by its caption or edges:
// runs until the button goes up (or Escape puts the window back).
void SizeMoveLoop(HWND hwnd, int hit, POINT origin) {
    RECT start;
    if (!GetWindowRect(hwnd, &start)) return;
    HWND parent = nullptr;
    {
        Lock lock(G().mutex);
        Window* w = LookupWindow(hwnd);
        if (w && w->IsChild()) parent = w->parent;
    }
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&start), 2);
    SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(hwnd);
    MSG msg;
    for (;;) {
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (GetCapture() != hwnd) {
            DispatchMessageW(&msg);
            break;
        }
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == hwnd) {
            const int dx = msg.pt.x - origin.x, dy = msg.pt.y - origin.y;
            RECT r = start;
            if (hit == HTCAPTION) {
                OffsetRect(&r, dx, dy);
                SendMessageW(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
            } else {
                if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left += dx;
                if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right += dx;
                if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top += dy;
                if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom += dy;
                SendMessageW(hwnd, WM_SIZING, static_cast<WPARAM>(hit - HTLEFT + 1),
                             reinterpret_cast<LPARAM>(&r));
            }
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (msg.message == WM_LBUTTONUP) {
            break;
        } else if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            SetWindowPos(hwnd, nullptr, start.left, start.top, start.right - start.left,
                         start.bottom - start.top, SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        } else {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (GetCapture() == hwnd) ReleaseCapture();
    SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace plat::core
