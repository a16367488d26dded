// The window tree: geometry, z-order, SetWindowPos, showing, enabling,
// activation, focus, capture and properties.
#include <algorithm>

#include "core.h"
#include "gdi/gdi_core.h"

namespace plat::core {

POINT ClientOrigin(const Window& window) {
    POINT p{window.rect.left + window.client.left, window.rect.top + window.client.top};
    if (window.IsChild()) {
        if (const Window* parent = LookupWindow(window.parent)) {
            const POINT o = ClientOrigin(*parent);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

bool ReallyVisible(const Window& window) {
    const Window* w = &window;
    while (w) {
        if (!(w->style & WS_VISIBLE) || w->MessageOnly()) return false;
        if (!w->IsChild()) return true;
        w = LookupWindow(w->parent);
    }
    return false;
}

void DetachFromTree(Window& window) {
    const HWND hwnd = ToHwnd(window.handle);
    if (window.IsChild()) {
        if (Window* parent = LookupWindow(window.parent)) std::erase(parent->children, hwnd);
    } else {
        std::erase(G().topLevels, hwnd);
    }
    InputState& in = G().input;
    for (HWND* slot : {&in.active, &in.focus, &in.capture, &in.foreground, &in.tracking,
                       &in.lastUnder, &in.clickWnd}) {
        if (*slot == hwnd) *slot = nullptr;
    }
}

}  // namespace plat::core

using namespace plat::core;

namespace {

std::vector<HWND>* Siblings(Window& window) {
    if (window.MessageOnly()) return nullptr;
    if (window.IsChild()) {
        Window* parent = LookupWindow(window.parent);
        return parent ? &parent->children : nullptr;
    }
    return &G().topLevels;
}

bool IsTopmost(HWND hwnd) {
    const Window* w = LookupWindow(hwnd);
    return w && (w->exStyle & WS_EX_TOPMOST);
}

// Places `hwnd` in its sibling list after `after` (HWND_TOP, HWND_BOTTOM or
// a sibling). Top-level windows keep the topmost ones ahead of the rest.
void PlaceInZOrder(Window& window, HWND after) {
    std::vector<HWND>* list = Siblings(window);
    if (!list) return;
    const HWND hwnd = ToHwnd(window.handle);
    std::erase(*list, hwnd);
    const bool topLevel = !window.IsChild();
    if (after == HWND_TOPMOST) {
        window.exStyle |= WS_EX_TOPMOST;
        after = HWND_TOP;
    } else if (after == HWND_NOTOPMOST) {
        window.exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        after = HWND_TOP;
    }
    size_t pos;
    if (after == HWND_TOP) {
        pos = 0;
        if (topLevel && !IsTopmost(hwnd)) {
            while (pos < list->size() && IsTopmost((*list)[pos])) ++pos;
        }
    } else if (after == HWND_BOTTOM) {
        pos = list->size();
        if (topLevel && IsTopmost(hwnd)) {
            pos = 0;
            while (pos < list->size() && IsTopmost((*list)[pos])) ++pos;
        }
    } else {
        auto it = std::find(list->begin(), list->end(), after);
        pos = it == list->end() ? 0 : static_cast<size_t>(it - list->begin()) + 1;
        // A window never lands outside its band.
        if (topLevel) {
            size_t first = 0;
            while (first < list->size() && IsTopmost((*list)[first])) ++first;
            if (IsTopmost(hwnd)) pos = std::min(pos, first);
            else pos = std::max(pos, first);
        }
    }
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(pos), hwnd);
}

HWND RootOf(HWND hwnd) {
    Window* w = LookupWindow(hwnd);
    while (w && w->IsChild()) {
        hwnd = w->parent;
        w = LookupWindow(hwnd);
    }
    return w ? hwnd : nullptr;
}

bool IsDescendant(HWND ancestor, HWND hwnd) {
    Window* w = LookupWindow(hwnd);
    while (w && w->IsChild()) {
        if (w->parent == ancestor) return true;
        w = LookupWindow(w->parent);
    }
    return false;
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(hwnd, msg, w, l); }

// Invalidates `area` (client coordinates of `hwnd`) of a window and, unless
// it clips its children, of the children it covers. Under the lock.
void InvalidateUnder(Window& window, const Region& area, bool erase, bool children) {
    if (!(window.style & WS_VISIBLE) || window.MessageOnly()) return;
    Region clip(RECT{0, 0, window.client.right - window.client.left,
                     window.client.bottom - window.client.top});
    clip.Intersect(area);
    if (clip.Empty()) return;
    window.update.Union(clip);
    window.erase = window.erase || erase;
    window.owner->Wake();
    if (!children) return;
    for (HWND child : window.children) {
        Window* c = LookupWindow(child);
        if (!c) continue;
        Region sub(clip);
        sub.Offset(-(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
        InvalidateUnder(*c, sub, erase, true);
    }
}

// Makes the area a window covered (parent client coordinates) paint again in
// what lies under it.
void ExposeUnder(Window& window, const RECT& oldRect) {
    if (!window.IsChild()) return;
    Window* parent = LookupWindow(window.parent);
    if (!parent) return;
    InvalidateUnder(*parent, Region(oldRect), true, true);
}

void FillMinMax(const Window& w, MINMAXINFO* info) {
    const InputState& in = G().input;
    *info = MINMAXINFO{};
    info->ptMaxSize = POINT{in.screenWidth, in.screenHeight - 40};
    info->ptMaxPosition = POINT{0, 0};
    info->ptMinTrackSize = POINT{0, 0};
    info->ptMaxTrackSize = POINT{in.screenWidth + 16, in.screenHeight + 16};
    (void)w;
}

// A window that can take activation when the active one goes away.
HWND NextToActivate(HWND leaving) {
    Window* w = LookupWindow(leaving);
    if (w && w->ownerWnd) {
        Window* o = LookupWindow(w->ownerWnd);
        if (o && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return w->ownerWnd;
    }
    for (HWND h : G().topLevels) {
        Window* c = LookupWindow(h);
        if (h != leaving && c && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) &&
            !(c->exStyle & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW))) {
            return h;
        }
    }
    return nullptr;
}

std::vector<HWND> TopLevelsOf(DWORD tid) {
    std::vector<HWND> out;
    for (HWND h : G().topLevels) {
        Window* w = LookupWindow(h);
        if (w && w->owner->tid == tid) out.push_back(h);
    }
    return out;
}

DWORD TidOf(HWND hwnd) {
    Window* w = LookupWindow(hwnd);
    return w ? w->owner->tid : 0;
}

// Moves the focus with WM_KILLFOCUS before WM_SETFOCUS.
HWND ChangeFocus(HWND to) {
    HWND from;
    {
        Lock lock(G().mutex);
        from = G().input.focus;
        if (from == to) return from;
        G().input.focus = to;
    }
    if (from && IsWindow(from)) Send(from, WM_KILLFOCUS, reinterpret_cast<WPARAM>(to));
    bool stillOurs;
    {
        Lock lock(G().mutex);
        stillOurs = G().input.focus == to;
    }
    if (to && stillOurs) Send(to, WM_SETFOCUS, reinterpret_cast<WPARAM>(from));
    return from;
}

// The activation sequence: the old window hears WM_NCACTIVATE and
// WM_ACTIVATE(WA_INACTIVE); threads that lose or gain the active window hear
// WM_ACTIVATEAPP on every top-level window; the new one hears WM_NCACTIVATE
// and WM_ACTIVATE, whose default sets the focus to it.
HWND Activate(HWND to, WORD how) {
    HWND from;
    std::vector<HWND> loseApp, gainApp;
    DWORD fromTid = 0, toTid = 0;
    {
        Lock lock(G().mutex);
        InputState& in = G().input;
        if (to) to = RootOf(to);
        from = in.active;
        if (from == to) return from;
        in.active = to;
        in.foreground = to;
        Window* t = LookupWindow(to);
        if (t) PlaceInZOrder(*t, HWND_TOP);
        fromTid = TidOf(from);
        toTid = TidOf(to);
        if (fromTid != toTid) {
            if (fromTid) loseApp = TopLevelsOf(fromTid);
            if (toTid) gainApp = TopLevelsOf(toTid);
        }
    }
    if (from && IsWindow(from)) {
        Send(from, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(to));
        Send(from, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(to));
    }
    for (HWND h : loseApp) Send(h, WM_ACTIVATEAPP, FALSE, toTid);
    for (HWND h : gainApp) Send(h, WM_ACTIVATEAPP, TRUE, fromTid);
    if (to && IsWindow(to)) {
        Send(to, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(from));
        Send(to, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(from));
    }
    // The focus never stays in a window that lost the activation.
    HWND focus;
    {
        Lock lock(G().mutex);
        focus = G().input.focus;
        if (focus && to && (focus == to || IsDescendant(to, focus))) focus = nullptr;
    }
    if (focus) ChangeFocus(nullptr);
    return from;
}

// Hiding, disabling or destroying takes the activation, focus and capture
// away from a window and what lies inside it. The activation moves first (it
// takes the focus along); a focus still inside goes to the parent when the
// window is hidden, to nobody when it is disabled.
void LeaveInput(HWND hwnd, bool activationToo, bool focusToParent) {
    HWND capture, active;
    {
        Lock lock(G().mutex);
        capture = G().input.capture;
        active = G().input.active;
    }
    if (capture && (capture == hwnd || IsChild(hwnd, capture))) ReleaseCapture();
    if (activationToo && active == hwnd) {
        HWND next;
        {
            Lock lock(G().mutex);
            next = NextToActivate(hwnd);
        }
        Activate(next, WA_ACTIVE);
    }
    HWND focus, parent = nullptr;
    {
        Lock lock(G().mutex);
        focus = G().input.focus;
        if (Window* w = LookupWindow(hwnd); w && w->IsChild()) parent = w->parent;
    }
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) {
        ChangeFocus(focusToParent ? parent : nullptr);
    }
}

}  // namespace

namespace plat::core {
HWND ActivateWindow(HWND hwnd, WORD how) { return Activate(hwnd, how); }

// Called by DestroyWindow before WM_DESTROY.
void WindowGoing(HWND hwnd) {
    LeaveInput(hwnd, true, false);
}
}  // namespace plat::core

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Lock lock(G().mutex);
    Window* w = WindowOrError(hwnd);
    if (!w || !rect) return FALSE;
    POINT o{0, 0};
    if (w->IsChild()) {
        if (Window* p = LookupWindow(w->parent)) o = ClientOrigin(*p);
    }
    *rect = RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Lock lock(G().mutex);
    Window* w = WindowOrError(hwnd);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    Lock lock(G().mutex);
    Window* w = WindowOrError(hwnd);
    if (!w || !point) return FALSE;
    const POINT o = ClientOrigin(*w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    Lock lock(G().mutex);
    Window* w = WindowOrError(hwnd);
    if (!w || !point) return FALSE;
    const POINT o = ClientOrigin(*w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    Lock lock(G().mutex);
    POINT a{0, 0}, b{0, 0};
    if (from) {
        Window* w = WindowOrError(from);
        if (!w) return 0;
        a = ClientOrigin(*w);
    }
    if (to) {
        Window* w = WindowOrError(to);
        if (!w) return 0;
        b = ClientOrigin(*w);
    }
    const int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WINDOWPOS pos{};
    RECT oldRect{};
    bool wasVisible = false, child = false;
    UINT classStyle = 0;
    {
        Lock lock(G().mutex);
        Window* w = WindowOrError(hwnd);
        if (!w) return FALSE;
        if (w->MessageOnly()) return TRUE;
        oldRect = w->rect;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        child = w->IsChild();
        classStyle = w->cls->info.style;
        if (flags & SWP_NOMOVE) {
            x = oldRect.left;
            y = oldRect.top;
        }
        if (flags & SWP_NOSIZE) {
            cx = w->Width();
            cy = w->Height();
        }
        cx = std::max(cx, 0);
        cy = std::max(cy, 0);
        if (x == oldRect.left && y == oldRect.top) flags |= SWP_NOMOVE;
        if (cx == w->Width() && cy == w->Height()) flags |= SWP_NOSIZE;
        if (wasVisible) flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
        else flags &= ~static_cast<UINT>(SWP_HIDEWINDOW);
        if (child) flags |= SWP_NOACTIVATE;
        pos = WINDOWPOS{hwnd, insertAfter, x, y, cx, cy, flags};
    }
    if (!(pos.flags & SWP_NOSENDCHANGING)) {
        Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    }
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);
    const RECT newRect{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    const bool sized = newRect.right - newRect.left != oldRect.right - oldRect.left ||
                       newRect.bottom - newRect.top != oldRect.bottom - oldRect.top;
    const bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    if (!sized) pos.flags |= SWP_NOSIZE;
    if (!moved) pos.flags |= SWP_NOMOVE;
    RECT client{0, 0, pos.cx, pos.cy};
    bool clientKnown = false;
    if (sized || (pos.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS params{};
        params.rgrc[0] = newRect;
        params.rgrc[1] = oldRect;
        params.lppos = &pos;
        Send(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        client = RECT{params.rgrc[0].left - newRect.left, params.rgrc[0].top - newRect.top,
                      params.rgrc[0].right - newRect.left, params.rgrc[0].bottom - newRect.top};
        clientKnown = true;
    }
    const bool show = (pos.flags & SWP_SHOWWINDOW) != 0;
    const bool hide = (pos.flags & SWP_HIDEWINDOW) != 0;
    {
        Lock lock(G().mutex);
        Window* w = LookupWindow(hwnd);
        if (!w) return FALSE;
        const RECT oldClient = w->client;
        w->rect = newRect;
        if (clientKnown) w->client = client;
        if (!(pos.flags & SWP_NOZORDER)) PlaceInZOrder(*w, pos.hwndInsertAfter);
        if (show) w->style |= WS_VISIBLE;
        if (hide) {
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
            w->update.Clear();
        }
        if (!(pos.flags & SWP_NOREDRAW)) {
            if (hide || moved || sized) ExposeUnder(*w, oldRect);
            const int cw = w->client.right - w->client.left, ch = w->client.bottom - w->client.top;
            const RECT whole{0, 0, cw, ch};
            if (show || (w->style & WS_VISIBLE && clientKnown &&
                         (classStyle & (CS_HREDRAW | CS_VREDRAW)))) {
                InvalidateUnder(*w, Region(whole), true, true);
            } else if (w->style & WS_VISIBLE && sized) {
                // Only what the larger size uncovers needs painting.
                Region grown(whole);
                grown.Subtract(Region(RECT{0, 0, oldClient.right - oldClient.left,
                                           oldClient.bottom - oldClient.top}));
                InvalidateUnder(*w, grown, true, true);
            }
        }
    }
    if (show && !(pos.flags & SWP_NOACTIVATE)) {
        bool activatable;
        {
            Lock lock(G().mutex);
            Window* w = LookupWindow(hwnd);
            activatable = w && !(w->exStyle & WS_EX_NOACTIVATE);
        }
        if (activatable) Activate(hwnd, WA_ACTIVE);
    } else if (!(pos.flags & SWP_NOACTIVATE) && !child && !hide) {
        Activate(hwnd, WA_ACTIVE);
    }
    Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (hide) LeaveInput(hwnd, true, true);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

HWND GetParent(HWND hwnd) {
    Lock lock(G().mutex);
    Window* w = WindowOrError(hwnd);
    if (!w) return nullptr;
    if (w->IsChild()) return w->parent;
    return w->ownerWnd;
}

HWND SetParent(HWND hwnd, HWND newParent) {
    Lock lock(G().mutex);
    Window* w = WindowOrError(hwnd);
    if (!w) return nullptr;
    if (newParent && !WindowOrError(newParent)) return nullptr;
    if (newParent == hwnd || (newParent && IsDescendant(hwnd, newParent))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const HWND old = w->IsChild() ? w->parent : GetDesktopWindow();
    if (w->IsChild()) {
        if (Window* p = LookupWindow(w->parent)) std::erase(p->children, hwnd);
    } else {
        std::erase(G().topLevels, hwnd);
    }
    w->parent = newParent;
    if (newParent) {
        w->style |= WS_CHILD;
        w->style &= ~static_cast<DWORD>(WS_POPUP);
    } else {
        w->style &= ~static_cast<DWORD>(WS_CHILD);
    }
    PlaceInZOrder(*w, HWND_TOP);
    return old;
}

HWND GetDesktopWindow() {
    // A fixed handle below the first window handle: never a live window.
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x00010010 - 2));
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Lock lock(G().mutex);
    Window* w = WindowOrError(hwnd);
    if (!w) return nullptr;
    switch (flags) {
        case GA_PARENT: return w->IsChild() ? w->parent : GetDesktopWindow();
        case GA_ROOT: return RootOf(hwnd);
        case GA_ROOTOWNER: {
            HWND root = RootOf(hwnd);
            for (Window* r = LookupWindow(root); r && r->ownerWnd; r = LookupWindow(root)) {
                root = r->ownerWnd;
            }
            return root;
        }
        default: return nullptr;
    }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    Lock lock(G().mutex);
    Window* w = WindowOrError(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER) return w->IsChild() ? nullptr : w->ownerWnd;
    std::vector<HWND>* list = Siblings(*w);
    if (!list || list->empty()) return nullptr;
    auto it = std::find(list->begin(), list->end(), hwnd);
    switch (cmd) {
        case GW_HWNDFIRST: return list->front();
        case GW_HWNDLAST: return list->back();
        case GW_HWNDNEXT:
            return it == list->end() || it + 1 == list->end() ? nullptr : *(it + 1);
        case GW_HWNDPREV: return it == list->end() || it == list->begin() ? nullptr : *(it - 1);
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Lock lock(G().mutex);
    return IsDescendant(parent, hwnd) ? TRUE : FALSE;
}

namespace {
void CollectChildren(HWND parent, std::vector<HWND>& out) {
    Window* w = LookupWindow(parent);
    if (!w) return;
    for (HWND c : w->children) {
        out.push_back(c);
        CollectChildren(c, out);
    }
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    std::vector<HWND> list;
    {
        Lock lock(G().mutex);
        if (parent) CollectChildren(parent, list);
        else list = G().topLevels;
    }
    for (HWND h : list) {
        if (IsWindow(h) && !proc(h, lParam)) break;
    }
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    std::vector<HWND> list;
    {
        Lock lock(G().mutex);
        list = G().topLevels;
    }
    for (HWND h : list) {
        if (IsWindow(h) && !proc(h, lParam)) return FALSE;
    }
    return TRUE;
}

namespace {
bool HitsShape(const Window& w, POINT inWindow) {
    return !w.shape || w.shape->Contains(inWindow.x, inWindow.y);
}

// The deepest visible, enabled-or-not window under a point given in the
// client coordinates of `parent` (children only).
HWND DeepestChild(HWND parent, POINT p) {
    Window* w = LookupWindow(parent);
    if (!w) return parent;
    for (HWND c : w->children) {
        Window* cw = LookupWindow(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        if (p.x < cw->rect.left || p.x >= cw->rect.right || p.y < cw->rect.top ||
            p.y >= cw->rect.bottom) {
            continue;
        }
        const POINT inWindow{p.x - cw->rect.left, p.y - cw->rect.top};
        if (!HitsShape(*cw, inWindow)) continue;
        if (cw->exStyle & WS_EX_TRANSPARENT) continue;
        if (cw->style & WS_DISABLED) return c;
        return DeepestChild(c, POINT{inWindow.x - cw->client.left, inWindow.y - cw->client.top});
    }
    return parent;
}
}  // namespace

namespace plat::core {
// The top-level window under a screen point, then its deepest child.
HWND WindowAt(POINT screen, HWND skip) {
    for (HWND h : G().topLevels) {
        Window* w = LookupWindow(h);
        if (!w || h == skip || !(w->style & WS_VISIBLE)) continue;
        if (screen.x < w->rect.left || screen.x >= w->rect.right || screen.y < w->rect.top ||
            screen.y >= w->rect.bottom) {
            continue;
        }
        const POINT inWindow{screen.x - w->rect.left, screen.y - w->rect.top};
        if (!HitsShape(*w, inWindow)) continue;
        if ((w->exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) ==
            (WS_EX_LAYERED | WS_EX_TRANSPARENT)) {
            continue;
        }
        return DeepestChild(h, POINT{inWindow.x - w->client.left, inWindow.y - w->client.top});
    }
    return nullptr;
}
}  // namespace plat::core

HWND WindowFromPoint(POINT point) {
    Lock lock(G().mutex);
    return WindowAt(point);
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
    Lock lock(G().mutex);
    Window* w = WindowOrError(parent);
    if (!w) return nullptr;
    if (point.x < 0 || point.y < 0 || point.x >= w->client.right - w->client.left ||
        point.y >= w->client.bottom - w->client.top) {
        return nullptr;
    }
    for (HWND c : w->children) {
        Window* cw = LookupWindow(c);
        if (cw && point.x >= cw->rect.left && point.x < cw->rect.right &&
            point.y >= cw->rect.top && point.y < cw->rect.bottom) {
            return c;
        }
    }
    return parent;
}

BOOL ShowWindow(HWND hwnd, int command) {
    bool wasVisible, child;
    {
        Lock lock(G().mutex);
        Window* w = WindowOrError(hwnd);
        if (!w) return FALSE;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        child = w->IsChild();
    }
    const bool show = command != SW_HIDE && command != SW_MINIMIZE;
    if (show == wasVisible) {
        if (show && !child && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
            command != SW_SHOWMINNOACTIVE) {
            Activate(hwnd, WA_ACTIVE);
        }
        return wasVisible ? TRUE : FALSE;
    }
    Send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    if (!show || command == SW_SHOWNA || command == SW_SHOWNOACTIVATE ||
        command == SW_SHOWMINNOACTIVE) {
        flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    }
    if (child) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, flags);
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    Lock lock(G().mutex);
    Window* w = LookupWindow(hwnd);
    return w && ReallyVisible(*w) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled;
    {
        Lock lock(G().mutex);
        Window* w = WindowOrError(hwnd);
        if (!w) return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
        if (enable) w->style &= ~static_cast<DWORD>(WS_DISABLED);
        else w->style |= WS_DISABLED;
    }
    if (!enable) LeaveInput(hwnd, false, false);
    Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Lock lock(G().mutex);
    Window* w = LookupWindow(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND SetActiveWindow(HWND hwnd) {
    {
        Lock lock(G().mutex);
        if (hwnd) {
            Window* w = WindowOrError(hwnd);
            if (!w || w->MessageOnly()) return nullptr;
            if (w->style & WS_DISABLED) return nullptr;
        }
    }
    return Activate(hwnd, WA_ACTIVE);
}

HWND GetActiveWindow() {
    Lock lock(G().mutex);
    return G().input.active;
}

BOOL SetForegroundWindow(HWND hwnd) {
    {
        Lock lock(G().mutex);
        if (!WindowOrError(hwnd)) return FALSE;
    }
    Activate(hwnd, WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow() {
    Lock lock(G().mutex);
    return G().input.foreground;
}

HWND SetFocus(HWND hwnd) {
    HWND root = nullptr, previous;
    bool needActivate = false;
    {
        Lock lock(G().mutex);
        previous = G().input.focus;
        if (hwnd) {
            Window* w = WindowOrError(hwnd);
            if (!w) return nullptr;
            if (w->MessageOnly()) return nullptr;
            // A disabled window or one inside a disabled parent cannot take it.
            for (Window* a = w; a; a = a->IsChild() ? LookupWindow(a->parent) : nullptr) {
                if (a->style & WS_DISABLED) return nullptr;
            }
            root = RootOf(hwnd);
            needActivate = G().input.active != root;
        }
    }
    if (needActivate) Activate(root, WA_ACTIVE);
    ChangeFocus(hwnd);
    return previous;
}

HWND GetFocus() {
    Lock lock(G().mutex);
    return G().input.focus;
}

HWND SetCapture(HWND hwnd) {
    HWND previous;
    {
        Lock lock(G().mutex);
        if (!WindowOrError(hwnd)) return nullptr;
        previous = G().input.capture;
        G().input.capture = hwnd;
    }
    if (previous && previous != hwnd) {
        Send(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    return previous;
}

BOOL ReleaseCapture() {
    HWND previous;
    {
        Lock lock(G().mutex);
        previous = G().input.capture;
        G().input.capture = nullptr;
    }
    if (previous) Send(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    Lock lock(G().mutex);
    return G().input.capture;
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
    if (!name) return FALSE;
    Lock lock(G().mutex);
    Window* w = WindowOrError(hwnd);
    if (!w) return FALSE;
    for (auto& [key, value] : w->props) {
        if (key == name) {
            value = data;
            return TRUE;
        }
    }
    w->props.emplace_back(name, data);
    return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
    if (!name) return nullptr;
    Lock lock(G().mutex);
    Window* w = LookupWindow(hwnd);
    if (!w) return nullptr;
    for (auto& [key, value] : w->props) {
        if (key == name) return value;
    }
    return nullptr;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
    if (!name) return nullptr;
    Lock lock(G().mutex);
    Window* w = LookupWindow(hwnd);
    if (!w) return nullptr;
    for (auto it = w->props.begin(); it != w->props.end(); ++it) {
        if (it->first == name) {
            HANDLE value = it->second;
            w->props.erase(it);
            return value;
        }
    }
    return nullptr;
}

namespace plat::core {
// Places a new window in the tree (under the lock, from CreateWindowExW).
void InsertNewWindow(Window& window, HWND parent) {
    if (parent && parent != HWND_MESSAGE && !(window.style & WS_CHILD)) {
        // A top-level window created with a parent is owned by that
        // parent's root window.
        window.ownerWnd = RootOf(parent);
        window.parent = nullptr;
    }
    // Children line up in creation order (the tab order); a new top-level
    // window comes to the top.
    if (!window.MessageOnly()) PlaceInZOrder(window, window.IsChild() ? HWND_BOTTOM : HWND_TOP);
}

// Geometry and default messages of a newly created window.
void ApplyMinMax(const Window& window, MINMAXINFO* info) { FillMinMax(window, info); }
}  // namespace plat::core
