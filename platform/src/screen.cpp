// The virtual screen: composition of the top-level windows (z-order, window
// regions, constant and per-pixel alpha, colour keys), PNG dumps, system
// metrics, monitors and rectangle helpers.
#include <algorithm>
#include <cstring>

#include "core.h"
#include "gdi/gdi_core.h"

namespace plat::gdi {
cairo_surface_t* PeekWindowSurface(HWND root);
}

using namespace plat::core;
namespace gdi = plat::gdi;

namespace {

struct Layer {
    HWND hwnd;
    RECT rect;
    std::optional<Region> shape;
    DWORD layeredFlags;
    BYTE alpha;
    COLORREF key;
    bool perPixel;
};

std::vector<Layer> VisibleLayers() {
    std::vector<Layer> layers;
    Lock lock(G().mutex);
    for (auto it = G().topLevels.rbegin(); it != G().topLevels.rend(); ++it) {
        Window* w = LookupWindow(*it);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        Layer layer{*it, w->rect, std::nullopt, 0, 255, 0, false};
        if (w->shape) layer.shape = *w->shape;
        if (w->exStyle & WS_EX_LAYERED) {
            layer.layeredFlags = w->layeredFlags;
            layer.alpha = w->layeredAlpha;
            layer.key = w->colorKey;
            layer.perPixel = w->perPixelAlpha;
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

// Paints one window's surface at its place (surface coordinates of `cr`,
// whose origin is the screen's `origin`).
void PaintLayer(cairo_t* cr, const Layer& layer, POINT origin) {
    cairo_surface_t* surface = gdi::PeekWindowSurface(layer.hwnd);
    if (!surface) return;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    cairo_surface_t* source = nullptr;
    if (layer.layeredFlags & LWA_COLORKEY) {
        // A copy with the key colour cleared.
        source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        const unsigned char* from = cairo_image_surface_get_data(surface);
        unsigned char* to = cairo_image_surface_get_data(source);
        const int fs = cairo_image_surface_get_stride(surface), ts = cairo_image_surface_get_stride(source);
        const uint32_t key = (GetRValue(layer.key) << 16) | (GetGValue(layer.key) << 8) | GetBValue(layer.key);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint32_t v;
                std::memcpy(&v, from + static_cast<ptrdiff_t>(y) * fs + x * 4, 4);
                v = (v & 0xFFFFFF) == key ? 0 : (layer.perPixel ? v : v | 0xFF000000u);
                std::memcpy(to + static_cast<ptrdiff_t>(y) * ts + x * 4, &v, 4);
            }
        }
        cairo_surface_mark_dirty(source);
    } else if (layer.perPixel) {
        source = cairo_surface_reference(surface);
    } else {
        // An ordinary window is opaque whatever its surface's alpha holds.
        source = cairo_image_surface_create_for_data(cairo_image_surface_get_data(surface),
                                                     CAIRO_FORMAT_RGB24, w, h,
                                                     cairo_image_surface_get_stride(surface));
    }
    const double x = layer.rect.left - origin.x, y = layer.rect.top - origin.y;
    cairo_save(cr);
    if (layer.shape) {
        for (const RECT& r : layer.shape->Rects()) {
            cairo_rectangle(cr, x + r.left, y + r.top, r.right - r.left, r.bottom - r.top);
        }
        if (layer.shape->Empty()) cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
    }
    cairo_rectangle(cr, x, y, std::min(w, int(layer.rect.right - layer.rect.left)),
                    std::min(h, int(layer.rect.bottom - layer.rect.top)));
    cairo_clip(cr);
    cairo_set_source_surface(cr, source, x, y);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const bool constant = (layer.layeredFlags & LWA_ALPHA) && layer.alpha < 255;
    if (constant) cairo_paint_with_alpha(cr, layer.alpha / 255.0);
    else cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(source);
}

}  // namespace

namespace plat::core {

void ComposeScreenInto(HDC dc) {
    const auto layers = VisibleLayers();
    std::lock_guard lock(gdi::TableMutex());
    auto* target = gdi::As<gdi::DCObj>(dc, gdi::Kind::DC);
    if (!target || !target->target) return;
    cairo_t* cr = cairo_create(target->target);
    // The desktop behind every window.
    cairo_set_source_rgb(cr, 0.23, 0.43, 0.65);
    cairo_paint(cr);
    for (const Layer& layer : layers) PaintLayer(cr, layer, POINT{0, 0});
    cairo_destroy(cr);
    cairo_surface_flush(target->target);
}

}  // namespace plat::core

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
    Lock lock(G().mutex);
    Window* w = WindowOrError(hwnd);
    if (!w) return FALSE;
    if (!(w->exStyle & WS_EX_LAYERED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    w->layeredFlags = flags & (LWA_ALPHA | LWA_COLORKEY);
    w->layeredAlpha = alpha;
    w->colorKey = key & 0xFFFFFF;
    w->perPixelAlpha = false;
    return TRUE;
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* position, SIZE* size, HDC source,
                         POINT* sourcePoint, COLORREF key, const BLENDFUNCTION* blend,
                         DWORD flags) {
    {
        Lock lock(G().mutex);
        Window* w = WindowOrError(hwnd);
        if (!w) return FALSE;
        if (!(w->exStyle & WS_EX_LAYERED)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    if (position || size) {
        RECT rc;
        GetWindowRect(hwnd, &rc);
        const POINT p = position ? *position : POINT{rc.left, rc.top};
        const SIZE s = size ? *size : SIZE{rc.right - rc.left, rc.bottom - rc.top};
        SetWindowPos(hwnd, nullptr, p.x, p.y, s.cx, s.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    RECT rc;
    GetWindowRect(hwnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    {
        Lock lock(G().mutex);
        Window* win = LookupWindow(hwnd);
        if (!win) return FALSE;
        win->perPixelAlpha = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
        win->layeredFlags = 0;
        if (flags & ULW_COLORKEY) {
            win->layeredFlags |= LWA_COLORKEY;
            win->colorKey = key & 0xFFFFFF;
        }
        if ((flags & ULW_ALPHA) && blend) {
            win->layeredFlags |= LWA_ALPHA;
            win->layeredAlpha = blend->SourceConstantAlpha;
        }
    }
    if (!source || w <= 0 || h <= 0) return TRUE;
    // The window's picture is the source's pixels, copied as they are.
    HWND root = hwnd;
    cairo_surface_t* surface = gdi::WindowSurface(root, w, h);
    std::lock_guard lock(gdi::TableMutex());
    auto* src = gdi::As<gdi::DCObj>(source, gdi::Kind::DC);
    if (!src || !src->target) return FALSE;
    const POINT from = sourcePoint ? *sourcePoint : POINT{0, 0};
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, src->target, -(from.x + src->origin.x + src->state.viewport.x),
                             -(from.y + src->origin.y + src->state.viewport.y));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return TRUE;
}

bool plat::DumpPngForTesting(HWND hwnd, const char* path) {
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (hwnd && !GetWindowRect(hwnd, &area)) {
        ReleaseDC(nullptr, screen);
        return false;
    }
    bool ok = false;
    {
        std::lock_guard lock(gdi::TableMutex());
        auto* dc = gdi::As<gdi::DCObj>(screen, gdi::Kind::DC);
        if (dc && dc->target) {
            const int w = std::max<int>(area.right - area.left, 1);
            const int h = std::max<int>(area.bottom - area.top, 1);
            cairo_surface_t* cut = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_t* cr = cairo_create(cut);
            cairo_set_source_surface(cr, dc->target, -area.left, -area.top);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_destroy(cr);
            ok = cairo_surface_write_to_png(cut, path) == CAIRO_STATUS_SUCCESS;
            cairo_surface_destroy(cut);
        }
    }
    ReleaseDC(nullptr, screen);
    return ok;
}

// System metrics and monitors.

namespace {
const HMONITOR kPrimary = reinterpret_cast<HMONITOR>(static_cast<ULONG_PTR>(0x00010001));
constexpr int kTaskBar = 40;
}  // namespace

int GetSystemMetrics(int index) {
    int width, height;
    {
        Lock lock(G().mutex);
        width = G().input.screenWidth;
        height = G().input.screenHeight;
    }
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXVIRTUALSCREEN: return width;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN: return height;
        case SM_XVIRTUALSCREEN:
        case SM_YVIRTUALSCREEN: return 0;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL: return 17;
        case SM_CYCAPTION: return 23;
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR: return 32;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK: return 4;
        case SM_CXDRAG:
        case SM_CYDRAG: return 4;
        case SM_CMONITORS: return 1;
        default: return 0;
    }
}

void plat::SetScreenSize(int width, int height) {
    Lock lock(G().mutex);
    G().input.screenWidth = std::max(width, 1);
    G().input.screenHeight = std::max(height, 1);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT rc;
    if (!GetWindowRect(hwnd, &rc)) return flags == MONITOR_DEFAULTTONULL ? nullptr : kPrimary;
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT overlap;
    if (!IntersectRect(&overlap, &rc, &screen) && flags == MONITOR_DEFAULTTONULL) return nullptr;
    return kPrimary;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!PtInRect(&screen, point) && flags == MONITOR_DEFAULTTONULL) return nullptr;
    return kPrimary;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    if (monitor != kPrimary || !info || info->cbSize < sizeof(MONITORINFO)) return FALSE;
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    info->rcMonitor = RECT{0, 0, w, h};
    info->rcWork = RECT{0, 0, w, std::max(h - kTaskBar, 1)};
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID value, UINT) {
    if (action == SPI_GETWORKAREA && value) {
        *static_cast<RECT*>(value) = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN),
                                          std::max(GetSystemMetrics(SM_CYSCREEN) - kTaskBar, 1)};
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Rectangles.

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL IsRectEmpty(const RECT* rect) {
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

BOOL PtInRect(const RECT* rect, POINT p) {
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom
               ? TRUE
               : FALSE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (r.right <= r.left || r.bottom <= r.top) {
        *out = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    if (IsRectEmpty(a)) {
        *out = *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    if (IsRectEmpty(out)) {
        *out = RECT{0, 0, 0, 0};
        return FALSE;
    }
    return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
                   a->bottom == b->bottom
               ? TRUE
               : FALSE;
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const long long product = static_cast<long long>(number) * numerator;
    // Rounds half away from zero, as Windows does.
    long long q = product / denominator;
    const long long r = product % denominator;
    if (2 * (r < 0 ? -r : r) >= (denominator < 0 ? -static_cast<long long>(denominator) : denominator)) {
        q += ((product < 0) != (denominator < 0)) ? -1 : 1;
    }
    if (q > 0x7FFFFFFFLL || q < -0x80000000LL) return -1;
    return static_cast<int>(q);
}
