// Window classes and headless windows.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core.h"

namespace plat::core {
void InsertNewWindow(Window& window, HWND parent);
void ApplyMinMax(const Window& window, MINMAXINFO* info);
void WindowGoing(HWND hwnd);
void DefaultPaint(HWND hwnd);
LRESULT DefaultEraseBackground(HWND hwnd, HDC dc);
LRESULT DefaultSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam);
void SizeMoveLoop(HWND hwnd, int hit, POINT origin);

namespace {

// Window handles: even values below 2^31, handed out in rising order and
// wrapping to the start, so a handle returns only after about a billion
// other windows were created.
constexpr DWORD kFirstWindow = 0x00010010;
constexpr DWORD kLastWindow = 0x7FFFFFFE;

DWORD NewWindowHandle() {
    State& g = G();
    for (;;) {
        if (g.nextWindow < kFirstWindow || g.nextWindow > kLastWindow) g.nextWindow = kFirstWindow;
        const DWORD candidate = g.nextWindow;
        g.nextWindow += 2;
        if (!g.windows.contains(candidate)) return candidate;
    }
}

bool IsAtom(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) < 0x10000; }

// Class names compare without regard to ASCII case.
bool SameName(const std::u16string& a, LPCWSTR b) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    size_t i = 0;
    for (; i < a.size(); ++i) {
        if (b[i] == 0 || fold(a[i]) != fold(b[i])) return false;
    }
    return b[i] == 0;
}

std::shared_ptr<WndClass> LookupClass(LPCWSTR name) {
    if (name == nullptr) return nullptr;
    for (auto& cls : G().classes) {
        if (IsAtom(name) ? cls->atom == reinterpret_cast<ULONG_PTR>(name) : SameName(cls->name, name)) {
            return cls;
        }
    }
    return nullptr;
}

// Removes a window for good after WM_NCDESTROY, with its timers and queued
// posts. Done in the same step that makes the handle invalid, so nothing
// posted or set while the window was being destroyed outlives it.
void Unlink(HWND hwnd) {
    Lock lock(G().mutex);
    auto window = LookupWindow(hwnd);
    if (!window) return;
    ThreadState& owner = *window->owner;
    DropWindowTimers(owner, hwnd);
    std::erase_if(owner.posted, [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
    window->cls->windows--;
    DetachFromTree(*window);
    G().windows.erase(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hwnd)));
}

// Class extra bytes hold pointer-sized values at any byte offset.
bool InExtra(const Window& window, int index) {
    return index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= window.extra.size();
}

LONG_PTR* Field(Window& window, int index) {
    switch (index) {
        case GWLP_USERDATA: return &window.userData;
        case GWLP_ID: return &window.id;
        default: return nullptr;
    }
}

}  // namespace

Window* LookupWindow(HWND hwnd) {
    const auto value = reinterpret_cast<std::uintptr_t>(hwnd);
    if (value == 0 || value > kLastWindow) return nullptr;
    auto it = G().windows.find(static_cast<DWORD>(value));
    return it == G().windows.end() ? nullptr : it->second.get();
}

Window* WindowOrError(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

}  // namespace plat::core

using namespace plat::core;

ATOM RegisterClassExW(const WNDCLASSEXW* wndClass) {
    if (!wndClass || wndClass->cbSize != sizeof(WNDCLASSEXW) || !wndClass->lpszClassName ||
        IsAtom(wndClass->lpszClassName) || !wndClass->lpfnWndProc || wndClass->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Lock lock(G().mutex);
    if (LookupClass(wndClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_shared<WndClass>();
    cls->name = wndClass->lpszClassName;
    cls->info = *wndClass;
    cls->info.lpszClassName = nullptr;
    cls->info.lpszMenuName = nullptr;
    cls->atom = G().nextAtom++;
    G().classes.push_back(cls);
    return cls->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    Lock lock(G().mutex);
    auto cls = LookupClass(className);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (cls->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    std::erase(G().classes, cls);
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wndClass) {
    Lock lock(G().mutex);
    auto cls = LookupClass(className);
    if (!cls || !wndClass) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wndClass = cls->info;
    wndClass->lpszClassName = className;
    return cls->atom;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    auto self = SelfShared();
    HWND hwnd = nullptr;
    bool onScreen = false, topLevel = false;
    {
        Lock lock(G().mutex);
        auto cls = LookupClass(className);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (parent != nullptr && parent != HWND_MESSAGE && !LookupWindow(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && parent == nullptr) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        EnsureQueue(*self);
        auto window = std::make_shared<Window>();
        window->handle = NewWindowHandle();
        window->cls = cls;
        window->owner = self;
        window->proc = cls->info.lpfnWndProc;
        // Visible comes after creation, through ShowWindow.
        window->style = style & ~static_cast<DWORD>(WS_VISIBLE);
        window->exStyle = exStyle;
        window->parent = parent;
        window->instance = instance;
        window->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
        if (windowName) window->title = windowName;
        window->extra.assign(static_cast<size_t>(cls->info.cbWndExtra), 0);
        onScreen = parent != HWND_MESSAGE;
        topLevel = onScreen && !(style & WS_CHILD);
        if (x == CW_USEDEFAULT) x = y = topLevel ? 100 : 0;
        if (width == CW_USEDEFAULT) {
            width = topLevel ? 800 : 0;
            height = topLevel ? 600 : 0;
        }
        width = std::max(width, 0);
        height = std::max(height, 0);
        cls->windows++;
        G().windows.emplace(window->handle, window);
        InsertNewWindow(*window, parent);
        hwnd = ToHwnd(window->handle);
        if (topLevel) {
            MINMAXINFO info;
            ApplyMinMax(*window, &info);
            lock.unlock();
            SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
            width = std::clamp<int>(width, info.ptMinTrackSize.x,
                                    std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
            height = std::clamp<int>(height, info.ptMinTrackSize.y,
                                     std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
            lock.lock();
        }
        if (Window* w = LookupWindow(hwnd)) {
            w->rect = RECT{x, y, x + width, y + height};
            w->client = RECT{0, 0, width, height};
        }
    }
    CREATESTRUCTW create{param, instance, menu,         parent,    height, width,
                         y,     x,        LONG(style), windowName, className, exStyle};
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
        Unlink(hwnd);
        return nullptr;
    }
    RECT client{x, y, x + width, y + height};
    SendMessageW(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
    {
        Lock lock(G().mutex);
        if (Window* w = LookupWindow(hwnd)) {
            w->client = RECT{client.left - x, client.top - y, std::max(client.right, client.left) - x,
                             std::max(client.bottom, client.top) - y};
        }
    }
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (onScreen && IsWindow(hwnd)) {
        RECT rc{};
        GetClientRect(hwnd, &rc);
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
        POINT origin{0, 0};
        {
            Lock lock(G().mutex);
            if (Window* w = LookupWindow(hwnd)) {
                origin = POINT{w->rect.left + w->client.left, w->rect.top + w->client.top};
            }
        }
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
        if ((style & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    ThreadState& self = Self();
    std::vector<HWND> children;
    {
        Lock lock(G().mutex);
        auto window = WindowOrError(hwnd);
        if (!window) return FALSE;
        if (window->owner.get() != &self) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (window->destroying) return TRUE;
        window->destroying = true;
    }
    // Owned windows go first, then the window leaves the screen and the
    // input, then WM_DESTROY.
    std::vector<HWND> owned;
    bool visible = false;
    {
        Lock lock(G().mutex);
        for (auto& [handle, window] : G().windows) {
            if (window->ownerWnd == hwnd && window->owner.get() == &self) {
                owned.push_back(ToHwnd(handle));
            }
        }
        std::sort(owned.begin(), owned.end());
        if (auto window = LookupWindow(hwnd)) visible = (window->style & WS_VISIBLE) != 0;
    }
    for (HWND w : owned) DestroyWindow(w);
    if (visible) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    WindowGoing(hwnd);
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    {
        Lock lock(G().mutex);
        for (auto& [handle, window] : G().windows) {
            if (window->parent == hwnd && window->owner.get() == &self) {
                children.push_back(ToHwnd(handle));
            }
        }
        std::sort(children.begin(), children.end());
    }
    for (HWND child : children) DestroyWindow(child);
    {
        // No WM_TIMER for it from here on, even while WM_NCDESTROY runs.
        Lock lock(G().mutex);
        DropWindowTimers(self, hwnd);
    }
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    Unlink(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    Lock lock(G().mutex);
    return LookupWindow(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    Lock lock(G().mutex);
    auto window = WindowOrError(hwnd);
    if (!window) return 0;
    if (processId) *processId = static_cast<DWORD>(getpid());
    return window->owner->tid;
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
    Lock lock(G().mutex);
    std::shared_ptr<WndClass> cls;
    if (className) {
        cls = LookupClass(className);
        if (!cls) return nullptr;
    }
    const auto after = reinterpret_cast<std::uintptr_t>(childAfter);
    DWORD best = 0;
    for (auto& [handle, window] : G().windows) {
        if (window->parent != parent || handle <= after || (best != 0 && handle >= best)) continue;
        if (cls && window->cls != cls) continue;
        if (windowName && window->title != windowName) continue;
        best = handle;
    }
    return best ? ToHwnd(best) : nullptr;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int capacity) {
    Lock lock(G().mutex);
    auto window = WindowOrError(hwnd);
    if (!window) return 0;
    if (!buffer || capacity <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const auto& name = window->cls->name;
    const size_t count = std::min(name.size(), static_cast<size_t>(capacity - 1));
    std::copy_n(name.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<int>(count);
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_NCACTIVATE: return TRUE;
        case WM_MOUSEACTIVATE: {
            // A child lets its parent decide first.
            HWND parent = nullptr;
            {
                Lock lock(G().mutex);
                auto window = LookupWindow(hwnd);
                if (window && window->IsChild()) parent = window->parent;
            }
            if (parent) {
                const LRESULT answer = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
                if (answer) return answer;
            }
            return MA_ACTIVATE;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus != hwnd && !IsChild(hwnd, focus)) SetFocus(hwnd);
            }
            return 0;
        case WM_WINDOWPOSCHANGING: {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
            bool topLevel = false;
            MINMAXINFO info{};
            {
                Lock lock(G().mutex);
                auto window = LookupWindow(hwnd);
                if (!window || !pos) return 0;
                topLevel = !window->IsChild() && !window->MessageOnly();
                if (topLevel) ApplyMinMax(*window, &info);
            }
            if (topLevel && !(pos->flags & SWP_NOSIZE)) {
                SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
                pos->cx = std::clamp<int>(pos->cx, info.ptMinTrackSize.x,
                                          std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
                pos->cy = std::clamp<int>(pos->cy, info.ptMinTrackSize.y,
                                          std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
            }
            return 0;
        }
        case WM_WINDOWPOSCHANGED: {
            auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!pos) return 0;
            RECT client{};
            POINT origin{};
            {
                Lock lock(G().mutex);
                auto window = LookupWindow(hwnd);
                if (!window) return 0;
                client = window->client;
                origin = POINT{window->rect.left + client.left, window->rect.top + client.top};
            }
            if (!(pos->flags & SWP_NOMOVE)) {
                SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
            }
            if (!(pos->flags & SWP_NOSIZE)) {
                SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
                             MAKELPARAM(client.right - client.left, client.bottom - client.top));
            }
            return 0;
        }
        case WM_NCHITTEST: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT rc{};
            if (!ScreenToClient(hwnd, &p) || !GetClientRect(hwnd, &rc)) return HTNOWHERE;
            return PtInRect(&rc, p) ? HTCLIENT : HTNOWHERE;
        }
        case WM_SETCURSOR: return DefaultSetCursor(hwnd, wParam, lParam);
        case WM_NCLBUTTONDOWN:
            if (wParam == HTCAPTION || (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)) {
                SizeMoveLoop(hwnd, static_cast<int>(wParam),
                             POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            }
            return 0;
        case WM_ERASEBKGND: return DefaultEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
        case WM_PAINT: DefaultPaint(hwnd); return 0;
        case WM_SETTEXT: {
            Lock lock(G().mutex);
            auto window = LookupWindow(hwnd);
            if (!window) return FALSE;
            auto text = reinterpret_cast<LPCWSTR>(lParam);
            window->title = text ? text : u"";
            return TRUE;
        }
        case WM_GETTEXTLENGTH:
        case WM_GETTEXT: {
            Lock lock(G().mutex);
            auto window = LookupWindow(hwnd);
            if (!window) return 0;
            if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(window->title.size());
            auto buffer = reinterpret_cast<LPWSTR>(lParam);
            if (!buffer || wParam == 0) return 0;
            const size_t count = std::min<size_t>(window->title.size(), wParam - 1);
            std::copy_n(window->title.data(), count, buffer);
            buffer[count] = 0;
            return static_cast<LRESULT>(count);
        }
        default: return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    Lock lock(G().mutex);
    auto window = WindowOrError(hwnd);
    if (!window) return 0;
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(window->instance);
        case GWLP_HWNDPARENT:
            return window->parent == HWND_MESSAGE ? 0 : reinterpret_cast<LONG_PTR>(window->parent);
        case GWL_STYLE: return static_cast<LONG>(window->style);
        case GWL_EXSTYLE: return static_cast<LONG>(window->exStyle);
        default: break;
    }
    if (LONG_PTR* field = Field(*window, index)) return *field;
    if (InExtra(*window, index)) {
        LONG_PTR value;
        std::memcpy(&value, window->extra.data() + index, sizeof value);
        return value;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    Lock lock(G().mutex);
    auto window = WindowOrError(hwnd);
    if (!window) return 0;
    LONG_PTR previous = 0;
    switch (index) {
        case GWLP_WNDPROC:
            if (value == 0) break;
            previous = reinterpret_cast<LONG_PTR>(window->proc);
            window->proc = reinterpret_cast<WNDPROC>(value);
            return previous;
        case GWL_STYLE:
            previous = static_cast<LONG>(window->style);
            window->style = static_cast<DWORD>(value);
            return previous;
        case GWL_EXSTYLE:
            previous = static_cast<LONG>(window->exStyle);
            window->exStyle = static_cast<DWORD>(value);
            return previous;
        default: break;
    }
    if (LONG_PTR* field = Field(*window, index)) {
        previous = *field;
        *field = value;
        return previous;
    }
    if (InExtra(*window, index)) {
        std::memcpy(&previous, window->extra.data() + index, sizeof previous);
        std::memcpy(window->extra.data() + index, &value, sizeof value);
        return previous;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}
