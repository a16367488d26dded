// Update regions, WM_PAINT, window DCs, window regions and the default
// painting, cursor and move/size behaviour of DefWindowProc.
#include <algorithm>
#include <unordered_map>

#include "core.h"
#include "gdi/gdi_core.h"

using namespace plat::core;
namespace gdi = plat::gdi;

namespace {

// Position of a window's rectangle in its root window's coordinates.
POINT OffsetInRoot(const Window& w) {
    if (!w.IsChild()) return POINT{0, 0};
    const Window* parent = LookupWindow(w.parent);
    if (!parent) return POINT{w.rect.left, w.rect.top};
    const POINT p = OffsetInRoot(*parent);
    return POINT{p.x + parent->client.left + w.rect.left, p.y + parent->client.top + w.rect.top};
}

Region WindowArea(const Window& w) {
    const POINT o = OffsetInRoot(w);
    Region area(RECT{o.x, o.y, o.x + w.Width(), o.y + w.Height()});
    if (w.shape && w.IsChild()) {
        Region shape = *w.shape;
        shape.Offset(o.x, o.y);
        area.Intersect(shape);
    }
    return area;
}

// What of a window shows on its root's surface (root coordinates), clipped
// by its ancestors, by siblings above it where WS_CLIPSIBLINGS asks, and by
// its children where WS_CLIPCHILDREN asks.
Region VisibleRegion(const Window& w, bool clientOnly) {
    if (!ReallyVisible(w)) return Region();
    const POINT o = OffsetInRoot(w);
    Region vis = clientOnly ? Region(RECT{o.x + w.client.left, o.y + w.client.top,
                                          o.x + w.client.right, o.y + w.client.bottom})
                            : WindowArea(w);
    const Window* node = &w;
    while (node->IsChild()) {
        const Window* parent = LookupWindow(node->parent);
        if (!parent) break;
        const POINT po = OffsetInRoot(*parent);
        vis.Intersect(Region(RECT{po.x + parent->client.left, po.y + parent->client.top,
                                  po.x + parent->client.right, po.y + parent->client.bottom}));
        if (node->style & WS_CLIPSIBLINGS) {
            const HWND self = ToHwnd(node->handle);
            for (HWND sib : parent->children) {
                if (sib == self) break;
                const Window* s = LookupWindow(sib);
                if (s && (s->style & WS_VISIBLE)) vis.Subtract(WindowArea(*s));
            }
        }
        node = parent;
    }
    if (node->shape) vis.Intersect(*node->shape);
    if (w.style & WS_CLIPCHILDREN) {
        for (HWND c : w.children) {
            const Window* cw = LookupWindow(c);
            if (cw && (cw->style & WS_VISIBLE)) vis.Subtract(WindowArea(*cw));
        }
    }
    return vis;
}

HWND RootHwnd(const Window& w) {
    const Window* node = &w;
    while (node->IsChild()) {
        const Window* p = LookupWindow(node->parent);
        if (!p) break;
        node = p;
    }
    return ToHwnd(node->handle);
}

struct DCPlan {
    HWND root = nullptr;
    int width = 0, height = 0;
    POINT origin{0, 0};
    Region visible;
};

// Under the lock: where a DC of `w` draws.
DCPlan PlanDC(const Window& w, bool clientOnly) {
    DCPlan plan;
    plan.root = RootHwnd(w);
    const Window* root = LookupWindow(plan.root);
    plan.width = root ? std::max(root->Width(), 1) : 1;
    plan.height = root ? std::max(root->Height(), 1) : 1;
    const POINT o = OffsetInRoot(w);
    plan.origin = clientOnly ? POINT{o.x + w.client.left, o.y + w.client.top} : o;
    plan.visible = VisibleRegion(w, clientOnly);
    return plan;
}

HDC MakeDC(HWND hwnd, const DCPlan& plan, bool paint) {
    cairo_surface_t* surface = gdi::WindowSurface(plan.root, plan.width, plan.height);
    return gdi::NewWindowDC(hwnd, surface, plan.origin, plan.visible, paint);
}

void InvalidateTree(Window& w, const Region& area, bool erase, bool children) {
    if (!(w.style & WS_VISIBLE) || w.MessageOnly()) return;
    Region part(RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top});
    part.Intersect(area);
    if (part.Empty()) return;
    w.update.Union(part);
    w.erase = w.erase || erase;
    w.owner->Wake();
    if (!children) return;
    for (HWND c : w.children) {
        Window* cw = LookupWindow(c);
        if (!cw) continue;
        Region sub(part);
        sub.Offset(-(cw->rect.left + cw->client.left), -(cw->rect.top + cw->client.top));
        InvalidateTree(*cw, sub, erase, true);
    }
}

void ValidateTree(Window& w, const Region& area, bool children) {
    w.update.Subtract(area);
    if (w.update.Empty()) w.erase = false;
    if (!children) return;
    for (HWND c : w.children) {
        Window* cw = LookupWindow(c);
        if (!cw) continue;
        Region sub(area);
        sub.Offset(-(cw->rect.left + cw->client.left), -(cw->rect.top + cw->client.top));
        ValidateTree(*cw, sub, true);
    }
}

HWND FindIn(ThreadState& self, HWND hwnd, HWND filter) {
    Window* w = LookupWindow(hwnd);
    if (!w || !(w->style & WS_VISIBLE)) return nullptr;
    const bool mine = w->owner.get() == &self;
    if (mine && (!w->update.Empty() || w->internalPaint) &&
        (filter == nullptr || filter == hwnd)) {
        return hwnd;
    }
    for (HWND c : w->children) {
        if (HWND found = FindIn(self, c, filter)) return found;
    }
    return nullptr;
}

}  // namespace

namespace plat::core {

HWND FindPaintWindow(ThreadState& self, HWND filter) {
    for (HWND h : G().topLevels) {
        if (HWND found = FindIn(self, h, filter)) return found;
    }
    return nullptr;
}

void DefaultPaint(HWND hwnd) {
    PAINTSTRUCT ps;
    if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
}

LRESULT DefaultEraseBackground(HWND hwnd, HDC dc) {
    HBRUSH brush = nullptr;
    {
        Lock lock(G().mutex);
        Window* w = LookupWindow(hwnd);
        if (!w) return 0;
        brush = w->cls->info.hbrBackground;
    }
    if (!brush || !dc) return 0;
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, brush);
    return 1;
}

}  // namespace plat::core

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    std::optional<Region> area;
    if (region) {
        area = gdi::RegionOf(region);
        if (!area) return FALSE;
    }
    std::vector<HWND> targets;
    {
        Lock lock(G().mutex);
        if (hwnd) {
            if (!WindowOrError(hwnd)) return FALSE;
            targets.push_back(hwnd);
        } else {
            targets = G().topLevels;
        }
        for (HWND h : targets) {
            Window* w = LookupWindow(h);
            if (!w) continue;
            Region part = area ? *area
                               : rect ? Region(*rect)
                                      : Region(RECT{0, 0, w->client.right - w->client.left,
                                                    w->client.bottom - w->client.top});
            // Neither flag: the children follow unless the window clips them.
            const bool children = (flags & RDW_ALLCHILDREN) ||
                                  (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
            if (flags & RDW_INVALIDATE) InvalidateTree(*w, part, (flags & RDW_ERASE) != 0, children);
            if (flags & RDW_VALIDATE) ValidateTree(*w, part, children);
            if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
            if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
            if (flags & RDW_NOERASE) w->erase = false;
        }
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        for (HWND h : targets) UpdateWindow(h);
    }
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    return RedrawWindow(hwnd, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
    return RedrawWindow(hwnd, nullptr, region, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL UpdateWindow(HWND hwnd) {
    // Sends WM_PAINT at once to the window and then to its children that
    // still need painting, without going through the queue.
    std::vector<HWND> order;
    {
        Lock lock(G().mutex);
        Window* w = WindowOrError(hwnd);
        if (!w) return FALSE;
        std::vector<HWND> stack{hwnd};
        while (!stack.empty()) {
            HWND h = stack.front();
            stack.erase(stack.begin());
            Window* cw = LookupWindow(h);
            if (!cw || !(cw->style & WS_VISIBLE)) continue;
            order.push_back(h);
            stack.insert(stack.end(), cw->children.begin(), cw->children.end());
        }
    }
    for (HWND h : order) {
        bool due;
        {
            Lock lock(G().mutex);
            Window* w = LookupWindow(h);
            due = w && (!w->update.Empty() || w->internalPaint);
        }
        if (due) SendMessageW(h, WM_PAINT, 0, 0);
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    Lock lock(G().mutex);
    Window* w = WindowOrError(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->update.Bounds();
    return w->update.Empty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
    Region copy;
    {
        Lock lock(G().mutex);
        Window* w = WindowOrError(hwnd);
        if (!w) return ERROR;
        copy = w->update;
    }
    if (!gdi::StoreRegion(region, copy)) return ERROR;
    if (copy.Empty()) return NULLREGION;
    return copy.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    if (!paint) return nullptr;
    *paint = PAINTSTRUCT{};
    DCPlan plan;
    Region area;
    bool erase;
    {
        Lock lock(G().mutex);
        Window* w = WindowOrError(hwnd);
        if (!w) return nullptr;
        area = w->update;
        erase = w->erase;
        w->update.Clear();
        w->erase = false;
        w->internalPaint = false;
        plan = PlanDC(*w, true);
        Region inRoot(area);
        inRoot.Offset(plan.origin.x, plan.origin.y);
        plan.visible.Intersect(inRoot);
    }
    HDC dc = MakeDC(hwnd, plan, true);
    paint->hdc = dc;
    paint->rcPaint = area.Bounds();
    paint->fErase = TRUE;
    if (erase) paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    ReleaseDC(hwnd, paint->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd) {
        HDC screen = CreateCompatibleDC(nullptr);
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        HBITMAP shot = CreateCompatibleBitmap(screen, w, h);
        SelectObject(screen, shot);
        plat::core::ComposeScreenInto(screen);
        return screen;
    }
    DCPlan plan;
    {
        Lock lock(G().mutex);
        Window* w = WindowOrError(hwnd);
        if (!w) return nullptr;
        plan = PlanDC(*w, true);
    }
    return MakeDC(hwnd, plan, false);
}

HDC GetWindowDC(HWND hwnd) {
    if (!hwnd) return GetDC(nullptr);
    DCPlan plan;
    {
        Lock lock(G().mutex);
        Window* w = WindowOrError(hwnd);
        if (!w) return nullptr;
        plan = PlanDC(*w, false);
    }
    return MakeDC(hwnd, plan, false);
}

int ReleaseDC(HWND, HDC dc) {
    const DWORD type = GetObjectType(dc);
    if (type == OBJ_DC) return DeleteDC(dc) ? 1 : 0;
    if (type == OBJ_MEMDC) {
        // The screen DC of GetDC(NULL) owns its snapshot.
        HGDIOBJ shot = GetCurrentObject(dc, OBJ_BITMAP);
        DeleteDC(dc);
        DeleteObject(shot);
        return 1;
    }
    return 0;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    std::optional<Region> shape;
    if (region) {
        shape = gdi::RegionOf(region);
        if (!shape) return 0;
    }
    {
        Lock lock(G().mutex);
        Window* w = WindowOrError(hwnd);
        if (!w) return 0;
        w->shape = shape ? std::make_unique<Region>(*shape) : nullptr;
    }
    if (region) DeleteObject(region);
    if (redraw) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
    Region copy;
    {
        Lock lock(G().mutex);
        Window* w = WindowOrError(hwnd);
        if (!w || !w->shape) return ERROR;
        copy = *w->shape;
    }
    if (!gdi::StoreRegion(region, copy)) return ERROR;
    if (copy.Empty()) return NULLREGION;
    return copy.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Window surfaces.

namespace {
struct Surfaces {
    std::unordered_map<HWND, cairo_surface_t*> byRoot;
};
Surfaces& S() {
    static Surfaces* s = new Surfaces;
    return *s;
}
}  // namespace

namespace plat::gdi {

cairo_surface_t* WindowSurface(HWND root, int width, int height) {
    std::lock_guard lock(TableMutex());
    cairo_surface_t*& slot = S().byRoot[root];
    if (slot && cairo_image_surface_get_width(slot) == width &&
        cairo_image_surface_get_height(slot) == height) {
        return slot;
    }
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (slot) {
        // What was drawn stays where it was until the window paints again.
        cairo_t* cr = cairo_create(fresh);
        cairo_set_source_surface(cr, slot, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(slot);
    }
    slot = fresh;
    return slot;
}

void DropWindowSurface(HWND root) {
    std::lock_guard lock(TableMutex());
    auto it = S().byRoot.find(root);
    if (it == S().byRoot.end()) return;
    cairo_surface_destroy(it->second);
    S().byRoot.erase(it);
}

// A reference to a root window's surface, or null (under TableMutex).
cairo_surface_t* PeekWindowSurface(HWND root) {
    auto it = S().byRoot.find(root);
    return it == S().byRoot.end() ? nullptr : it->second;
}

}  // namespace plat::gdi
