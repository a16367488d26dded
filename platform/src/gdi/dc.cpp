// Device contexts, bitmaps and GDI drawing over Cairo. Every call holds the
// object table's lock for its whole length, so an object cannot vanish
// under a drawing; GDI is aliased and works in whole pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi_core.h"

namespace plat::gdi {
COLORREF SysColor(int index);
}

using namespace plat::gdi;
using plat::core::Region;

namespace {

using Guard = std::lock_guard<std::mutex>;

DCObj* DC(HDC dc) { return As<DCObj>(dc, Kind::DC); }

void SetTarget(DCObj& dc, cairo_surface_t* surface) {
    if (dc.cr) cairo_destroy(dc.cr);
    dc.cr = nullptr;
    if (dc.target) cairo_surface_destroy(dc.target);
    dc.target = surface ? cairo_surface_reference(surface) : nullptr;
}

void SetColor(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The clip in target pixels: what the window shows of the DC, cut by the
// DC's own clip region. None: the whole target.
std::optional<Region> DeviceClip(const DCObj& dc) {
    std::optional<Region> clip = dc.visible;
    if (dc.state.clip) {
        Region user = *dc.state.clip;
        user.Offset(dc.origin.x, dc.origin.y);
        if (clip) clip->Intersect(user);
        else clip = user;
    }
    return clip;
}

// A drawing scope: the DC's Cairo context with its clip and the logical
// origin applied, restored on exit.
class Draw {
public:
    explicit Draw(HDC handle) : m_lock(TableMutex()) {
        m_dc = DC(handle);
        if (!m_dc || !m_dc->target) {
            m_dc = nullptr;
            return;
        }
        if (!m_dc->cr) m_dc->cr = cairo_create(m_dc->target);
        m_cr = m_dc->cr;
        cairo_save(m_cr);
        if (auto clip = DeviceClip(*m_dc)) {
            for (const RECT& r : clip->Rects()) {
                cairo_rectangle(m_cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
            }
            if (clip->Empty()) cairo_rectangle(m_cr, 0, 0, 0, 0);
            cairo_clip(m_cr);
        }
        cairo_translate(m_cr, m_dc->origin.x + m_dc->state.viewport.x,
                        m_dc->origin.y + m_dc->state.viewport.y);
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    }
    ~Draw() {
        if (m_cr) {
            cairo_restore(m_cr);
            cairo_surface_flush(m_dc->target);
        }
    }
    explicit operator bool() const { return m_dc != nullptr; }
    cairo_t* cr() const { return m_cr; }
    DCObj& dc() const { return *m_dc; }

    // Brush colour, or nothing for a hollow brush or a bad handle.
    std::optional<COLORREF> BrushColor(HGDIOBJ brush) const {
        const auto value = reinterpret_cast<ULONG_PTR>(brush);
        if (value >= 1 && value <= 31) return SysColor(static_cast<int>(value) - 1);
        auto* b = As<BrushObj>(brush, Kind::Brush);
        if (!b || b->hollow) return std::nullopt;
        return b->dcBrush ? m_dc->state.dcBrush : b->color;
    }
    const PenObj* Pen() const {
        auto* p = As<PenObj>(m_dc->state.pen, Kind::Pen);
        return p && p->style != PS_NULL ? p : nullptr;
    }
    COLORREF PenColor(const PenObj& p) const { return p.dcPen ? m_dc->state.dcPen : p.color; }
    // Strokes the current path with the pen, if any.
    void Stroke(bool keepPath = false) {
        const PenObj* p = Pen();
        if (!p) {
            cairo_new_path(m_cr);
            return;
        }
        SetColor(m_cr, PenColor(*p));
        cairo_set_line_width(m_cr, p->width);
        static const double dash[] = {18, 6};
        static const double dot[] = {3, 3};
        if (p->style == PS_DASH) cairo_set_dash(m_cr, dash, 2, 0);
        else if (p->style == PS_DOT) cairo_set_dash(m_cr, dot, 2, 0);
        else cairo_set_dash(m_cr, nullptr, 0, 0);
        if (keepPath) cairo_stroke_preserve(m_cr);
        else cairo_stroke(m_cr);
    }

private:
    Guard m_lock;
    DCObj* m_dc = nullptr;
    cairo_t* m_cr = nullptr;
};

HDC AddDC(std::unique_ptr<DCObj> dc) { return static_cast<HDC>(Add(std::move(dc))); }

}  // namespace

namespace plat::gdi {

HDC NewWindowDC(HWND hwnd, cairo_surface_t* surface, POINT origin, const Region& visible,
                bool paint) {
    auto dc = std::make_unique<DCObj>();
    InitDCState(dc->state);
    dc->hwnd = hwnd;
    dc->paint = paint;
    dc->origin = origin;
    dc->visible = visible;
    SetTarget(*dc, surface);
    return AddDC(std::move(dc));
}

}  // namespace plat::gdi

HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_unique<DCObj>();
    InitDCState(dc->state);
    dc->memory = true;
    dc->state.bitmap = DefaultBitmap();
    {
        Guard lock(TableMutex());
        SetTarget(*dc, As<BitmapObj>(dc->state.bitmap, Kind::Bitmap)->surface);
    }
    return AddDC(std::move(dc));
}

BOOL DeleteDC(HDC handle) {
    std::unique_ptr<Object> gone;
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return FALSE;
    if (auto* b = As<BitmapObj>(dc->state.bitmap, Kind::Bitmap)) b->selectedIn--;
    for (auto& s : dc->saved) {
        if (auto* b = As<BitmapObj>(s.bitmap, Kind::Bitmap)) b->selectedIn--;
    }
    if (dc->cr) cairo_destroy(dc->cr);
    dc->cr = nullptr;
    gone = Take(handle);
    return TRUE;
}

namespace {
HBITMAP NewBitmap(int width, int height, bool dib, void** bits) {
    const int rows = std::abs(height);
    if (width <= 0 || rows == 0 || width > 32767 || rows > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_unique<BitmapObj>();
    const int stride = width * 4;
    bitmap->storage.reset(new (std::nothrow) unsigned char[static_cast<size_t>(stride) * rows]());
    if (!bitmap->storage) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bitmap->bits = bitmap->storage.get();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->dib = dib;
    const bool bottomUp = dib && height > 0;
    unsigned char* first = bottomUp ? bitmap->bits + static_cast<size_t>(stride) * (rows - 1)
                                    : bitmap->bits;
    bitmap->surface = cairo_image_surface_create_for_data(first, CAIRO_FORMAT_ARGB32, width, rows,
                                                          bottomUp ? -stride : stride);
    if (cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (bits) *bits = bitmap->bits;
    return static_cast<HBITMAP>(Add(std::move(bitmap)));
}
}  // namespace

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    return NewBitmap(width, std::abs(height), false, nullptr);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
    if (bits) *bits = nullptr;
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        info->bmiHeader.biBitCount != 32 ||
        (info->bmiHeader.biCompression != BI_RGB && info->bmiHeader.biCompression != BI_BITFIELDS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NewBitmap(info->bmiHeader.biWidth, info->bmiHeader.biHeight, true, bits);
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    if (GetObjectType(object) == OBJ_REGION) {
        return reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(
            SelectClipRgn(handle, static_cast<HRGN>(object))));
    }
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    Object* o = Lookup(object, Kind::Count);
    if (!dc || !o) return nullptr;
    DCState& s = dc->state;
    HGDIOBJ previous = nullptr;
    switch (o->kind) {
        case Kind::Pen: previous = s.pen; s.pen = object; break;
        case Kind::Brush: previous = s.brush; s.brush = object; break;
        case Kind::Font: previous = s.font; s.font = object; break;
        case Kind::Bitmap: {
            auto* b = static_cast<BitmapObj*>(o);
            // A bitmap is selected in one memory DC at a time; the 1x1 stock
            // bitmap every memory DC starts with is shared.
            if (!dc->memory || (!b->stock && b->selectedIn > 0 && s.bitmap != object)) {
                return nullptr;
            }
            previous = s.bitmap;
            if (auto* old = As<BitmapObj>(previous, Kind::Bitmap)) old->selectedIn--;
            b->selectedIn++;
            s.bitmap = object;
            SetTarget(*dc, b->surface);
            break;
        }
        default: return nullptr;
    }
    return previous;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_PEN: return dc->state.pen;
        case OBJ_BRUSH: return dc->state.brush;
        case OBJ_FONT: return dc->state.font;
        case OBJ_BITMAP: return dc->state.bitmap;
        default: return nullptr;
    }
}

int SaveDC(HDC handle) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return 0;
    dc->saved.push_back(dc->state);
    if (auto* b = As<BitmapObj>(dc->state.bitmap, Kind::Bitmap)) b->selectedIn++;
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int saved) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return FALSE;
    const int depth = static_cast<int>(dc->saved.size());
    const int level = saved < 0 ? depth + saved + 1 : saved;
    if (level < 1 || level > depth) return FALSE;
    while (static_cast<int>(dc->saved.size()) > level) {
        if (auto* b = As<BitmapObj>(dc->saved.back().bitmap, Kind::Bitmap)) b->selectedIn--;
        dc->saved.pop_back();
    }
    DCState state = dc->saved.back();
    dc->saved.pop_back();
    if (auto* b = As<BitmapObj>(dc->state.bitmap, Kind::Bitmap)) b->selectedIn--;
    const bool bitmapChanged = state.bitmap != dc->state.bitmap;
    dc->state = state;
    if (bitmapChanged && dc->memory) {
        auto* b = As<BitmapObj>(state.bitmap, Kind::Bitmap);
        SetTarget(*dc, b ? b->surface : nullptr);
    }
    return TRUE;
}

namespace {
int ClipResult(const std::optional<Region>& r) {
    if (!r) return SIMPLEREGION;
    if (r->Empty()) return NULLREGION;
    return r->Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The DC's clip in device coordinates, or all of its surface when it has none.
Region CurrentClip(const DCObj& dc) {
    if (dc.state.clip) return *dc.state.clip;
    const int w = cairo_image_surface_get_width(dc.target);
    const int h = cairo_image_surface_get_height(dc.target);
    return Region(RECT{-dc.origin.x, -dc.origin.y, w - dc.origin.x, h - dc.origin.y});
}
}  // namespace

int ExtSelectClipRgn(HDC handle, HRGN region, int mode) {
    std::optional<Region> given;
    if (region) {
        given = plat::gdi::RegionOf(region);
        if (!given) return ERROR;
    }
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return ERROR;
    if (!given) {
        if (mode != RGN_COPY) return ERROR;
        dc->state.clip.reset();
        return ClipResult(DeviceClip(*dc));
    }
    if (mode == RGN_COPY) {
        dc->state.clip = *given;
    } else {
        Region current = CurrentClip(*dc);
        switch (mode) {
            case RGN_AND: current.Intersect(*given); break;
            case RGN_OR: current.Union(*given); break;
            case RGN_XOR: current.Xor(*given); break;
            case RGN_DIFF: current.Subtract(*given); break;
            default: return ERROR;
        }
        dc->state.clip = current;
    }
    return ClipResult(DeviceClip(*dc));
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return ERROR;
    const POINT v = dc->state.viewport;
    Region current = CurrentClip(*dc);
    current.Intersect(Region(RECT{left + v.x, top + v.y, right + v.x, bottom + v.y}));
    dc->state.clip = current;
    return ClipResult(DeviceClip(*dc));
}

int ExcludeClipRect(HDC handle, int left, int top, int right, int bottom) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return ERROR;
    const POINT v = dc->state.viewport;
    Region current = CurrentClip(*dc);
    current.Subtract(Region(RECT{left + v.x, top + v.y, right + v.x, bottom + v.y}));
    dc->state.clip = current;
    return ClipResult(DeviceClip(*dc));
}

int GetClipBox(HDC handle, LPRECT rect) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc || !rect) return ERROR;
    Region clip = CurrentClip(*dc);
    if (dc->visible) {
        Region vis = *dc->visible;
        vis.Offset(-dc->origin.x, -dc->origin.y);
        clip.Intersect(vis);
    }
    clip.Offset(-dc->state.viewport.x, -dc->state.viewport.y);
    *rect = clip.Bounds();
    return ClipResult(clip);
}

BOOL SetViewportOrgEx(HDC handle, int x, int y, LPPOINT previous) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return FALSE;
    if (previous) *previous = dc->state.viewport;
    dc->state.viewport = POINT{x, y};
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC handle, int dx, int dy, LPPOINT previous) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return FALSE;
    if (previous) *previous = dc->state.viewport;
    dc->state.viewport.x += dx;
    dc->state.viewport.y += dy;
    return TRUE;
}

BOOL GetViewportOrgEx(HDC handle, LPPOINT origin) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc || !origin) return FALSE;
    *origin = dc->state.viewport;
    return TRUE;
}

int GetDeviceCaps(HDC handle, int index) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return 0;
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
        case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
        default: return 0;
    }
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return CLR_INVALID;
    std::swap(dc->state.text, color);
    return color;
}

COLORREF GetTextColor(HDC handle) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    return dc ? dc->state.text : CLR_INVALID;
}

COLORREF SetBkColor(HDC handle, COLORREF color) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return CLR_INVALID;
    std::swap(dc->state.bk, color);
    return color;
}

int SetBkMode(HDC handle, int mode) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    std::swap(dc->state.bkMode, mode);
    return mode;
}

int SetStretchBltMode(HDC handle, int mode) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    std::swap(dc->state.stretchMode, mode);
    return mode;
}

COLORREF SetDCBrushColor(HDC handle, COLORREF color) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return CLR_INVALID;
    std::swap(dc->state.dcBrush, color);
    return color;
}

COLORREF SetDCPenColor(HDC handle, COLORREF color) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return CLR_INVALID;
    std::swap(dc->state.dcPen, color);
    return color;
}

// Drawing.

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    Draw d(dc);
    if (!d) return 0;
    auto color = d.BrushColor(brush);
    if (!color) return 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    SetColor(d.cr(), *color);
    cairo_rectangle(d.cr(), rect->left, rect->top, rect->right - rect->left,
                    rect->bottom - rect->top);
    cairo_fill(d.cr());
    return 1;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    auto pixels = plat::gdi::RegionOf(region);
    if (!pixels) return FALSE;
    Draw d(dc);
    if (!d) return FALSE;
    auto color = d.BrushColor(brush);
    if (!color) return FALSE;
    SetColor(d.cr(), *color);
    for (const RECT& r : pixels->Rects()) {
        cairo_rectangle(d.cr(), r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    cairo_fill(d.cr());
    return TRUE;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    Draw d(dc);
    if (!d) return 0;
    auto color = d.BrushColor(brush);
    if (!color) return 0;
    const RECT& r = *rect;
    if (r.right <= r.left || r.bottom <= r.top) return 1;
    SetColor(d.cr(), *color);
    // One pixel inside the rectangle, on all four sides.
    cairo_rectangle(d.cr(), r.left, r.top, r.right - r.left, 1);
    cairo_rectangle(d.cr(), r.left, r.bottom - 1, r.right - r.left, 1);
    cairo_rectangle(d.cr(), r.left, r.top, 1, r.bottom - r.top);
    cairo_rectangle(d.cr(), r.right - 1, r.top, 1, r.bottom - r.top);
    cairo_fill(d.cr());
    return 1;
}

namespace {

// Applies a raster operation pixel by pixel where Cairo has no operator for
// it. `src` may be null for operations without a source.
void RopPixels(DCObj& dst, RECT area, const DCObj* src, POINT srcAt, COLORREF pattern, DWORD rop) {
    cairo_surface_t* ds = dst.target;
    cairo_surface_flush(ds);
    unsigned char* dd = cairo_image_surface_get_data(ds);
    const int dstride = cairo_image_surface_get_stride(ds);
    const int dw = cairo_image_surface_get_width(ds), dh = cairo_image_surface_get_height(ds);
    const unsigned char* sd = nullptr;
    int sstride = 0, sw = 0, sh = 0;
    if (src) {
        cairo_surface_flush(src->target);
        sd = cairo_image_surface_get_data(src->target);
        sstride = cairo_image_surface_get_stride(src->target);
        sw = cairo_image_surface_get_width(src->target);
        sh = cairo_image_surface_get_height(src->target);
    }
    const auto clip = DeviceClip(dst);
    const uint32_t pat = 0xFF000000u | (GetRValue(pattern) << 16) | (GetGValue(pattern) << 8) |
                         GetBValue(pattern);
    for (int y = area.top; y < area.bottom; ++y) {
        if (y < 0 || y >= dh) continue;
        for (int x = area.left; x < area.right; ++x) {
            if (x < 0 || x >= dw || (clip && !clip->Contains(x, y))) continue;
            uint32_t s = 0;
            if (src) {
                const int sx = srcAt.x + (x - area.left), sy = srcAt.y + (y - area.top);
                if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
                std::memcpy(&s, sd + static_cast<ptrdiff_t>(sy) * sstride + sx * 4, 4);
            }
            auto* p = reinterpret_cast<uint32_t*>(dd + static_cast<ptrdiff_t>(y) * dstride + x * 4);
            uint32_t v = *p;
            switch (rop) {
                case SRCPAINT: v = v | s; break;
                case SRCAND: v = v & s; break;
                case SRCINVERT: v = (v ^ s) | 0xFF000000u; break;
                case DSTINVERT: v = ~v | 0xFF000000u; break;
                case PATINVERT: v = (v ^ pat) | 0xFF000000u; break;
                case BLACKNESS: v = 0xFF000000u; break;
                case WHITENESS: v = 0xFFFFFFFFu; break;
                case PATCOPY: v = pat; break;
                default: v = s; break;
            }
            *p = v;
        }
    }
    cairo_surface_mark_dirty(ds);
}

RECT DeviceRect(const DCObj& dc, int x, int y, int w, int h) {
    const int ox = dc.origin.x + dc.state.viewport.x, oy = dc.origin.y + dc.state.viewport.y;
    return RECT{x + ox, y + oy, x + w + ox, y + h + oy};
}

}  // namespace

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    Draw d(dc);
    if (!d) return FALSE;
    if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS) {
        std::optional<COLORREF> color = rop == BLACKNESS   ? RGB(0, 0, 0)
                                        : rop == WHITENESS ? RGB(255, 255, 255)
                                                           : d.BrushColor(d.dc().state.brush);
        if (!color) return TRUE;
        SetColor(d.cr(), *color);
        cairo_rectangle(d.cr(), x, y, width, height);
        cairo_fill(d.cr());
        return TRUE;
    }
    if (rop != PATINVERT && rop != DSTINVERT) return FALSE;
    auto color = d.BrushColor(d.dc().state.brush);
    RopPixels(d.dc(), DeviceRect(d.dc(), x, y, width, height), nullptr, POINT{},
              color.value_or(0), rop);
    return TRUE;
}

namespace {

// Paints `src`'s pixels (logical rectangle sx, sy, sw, sh) into the
// destination's logical rectangle with `op`, scaled as needed.
bool Blit(Draw& d, const DCObj& src, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
          cairo_operator_t op, double alpha, bool ignoreAlpha, bool smooth) {
    cairo_surface_t* source = src.target;
    cairo_surface_t* opaque = nullptr;
    if (ignoreAlpha) {
        cairo_surface_flush(source);
        opaque = cairo_image_surface_create_for_data(
            cairo_image_surface_get_data(source), CAIRO_FORMAT_RGB24,
            cairo_image_surface_get_width(source), cairo_image_surface_get_height(source),
            cairo_image_surface_get_stride(source));
        source = opaque;
    }
    const double srcX = sx + src.origin.x + src.state.viewport.x;
    const double srcY = sy + src.origin.y + src.state.viewport.y;
    cairo_t* cr = d.cr();
    cairo_save(cr);
    cairo_rectangle(cr, std::min(x, x + w), std::min(y, y + h), std::abs(w), std::abs(h));
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, static_cast<double>(w) / sw, static_cast<double>(h) / sh);
    cairo_set_source_surface(cr, source, -srcX, -srcY);
    cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, op);
    if (alpha < 1.0) cairo_paint_with_alpha(cr, alpha);
    else cairo_paint(cr);
    cairo_restore(cr);
    if (opaque) cairo_surface_destroy(opaque);
    return true;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
    if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == PATINVERT ||
        rop == DSTINVERT) {
        return PatBlt(dest, x, y, width, height, rop);
    }
    return StretchBlt(dest, x, y, width, height, src, sx, sy, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw,
                int sh, DWORD rop) {
    if (width == 0 || height == 0 || sw == 0 || sh == 0) return TRUE;
    Draw d(dest);
    if (!d) return FALSE;
    DCObj* s = DC(src);
    if (!s || !s->target) return FALSE;
    // A blit within one surface reads a copy of the source.
    const bool same = s->target == d.dc().target;
    DCObj copy;
    if (same) {
        cairo_surface_t* t = s->target;
        cairo_surface_flush(t);
        const int w = cairo_image_surface_get_width(t), h = cairo_image_surface_get_height(t);
        cairo_surface_t* dup = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* c = cairo_create(dup);
        cairo_set_source_surface(c, t, 0, 0);
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_paint(c);
        cairo_destroy(c);
        copy.target = dup;
        copy.origin = s->origin;
        copy.state.viewport = s->state.viewport;
        s = &copy;
    }
    BOOL ok = TRUE;
    if (rop == SRCCOPY) {
        Blit(d, *s, x, y, width, height, sx, sy, sw, sh, CAIRO_OPERATOR_SOURCE, 1.0, false,
             d.dc().state.stretchMode == HALFTONE);
    } else if (width == sw && height == sh &&
               (rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT)) {
        RopPixels(d.dc(), DeviceRect(d.dc(), x, y, width, height), s,
                  POINT{sx + s->origin.x + s->state.viewport.x, sy + s->origin.y + s->state.viewport.y},
                  0, rop);
    } else {
        ok = FALSE;
    }
    return ok;
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw,
                int sh, BLENDFUNCTION blend) {
    if (width < 0 || height < 0 || sw < 0 || sh < 0 || blend.BlendOp != AC_SRC_OVER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Draw d(dest);
    if (!d) return FALSE;
    DCObj* s = DC(src);
    if (!s || !s->target) return FALSE;
    // The source rectangle must lie inside the source surface.
    const int ox = sx + s->origin.x + s->state.viewport.x, oy = sy + s->origin.y + s->state.viewport.y;
    if (ox < 0 || oy < 0 || ox + sw > cairo_image_surface_get_width(s->target) ||
        oy + sh > cairo_image_surface_get_height(s->target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (width == 0 || height == 0 || sw == 0 || sh == 0) return TRUE;
    // Stretching follows the DC's stretch mode: smooth only with HALFTONE.
    Blit(d, *s, x, y, width, height, sx, sy, sw, sh, CAIRO_OPERATOR_OVER,
         blend.SourceConstantAlpha / 255.0, !(blend.AlphaFormat & AC_SRC_ALPHA),
         d.dc().state.stretchMode == HALFTONE);
    return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy,
                    int sw, int sh, UINT transparent) {
    if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return FALSE;
    Draw d(dest);
    if (!d) return FALSE;
    DCObj* s = DC(src);
    if (!s || !s->target) return FALSE;
    DCObj& dc = d.dc();
    cairo_surface_flush(s->target);
    cairo_surface_flush(dc.target);
    const unsigned char* sd = cairo_image_surface_get_data(s->target);
    const int sstride = cairo_image_surface_get_stride(s->target);
    const int swidth = cairo_image_surface_get_width(s->target);
    const int sheight = cairo_image_surface_get_height(s->target);
    unsigned char* dd = cairo_image_surface_get_data(dc.target);
    const int dstride = cairo_image_surface_get_stride(dc.target);
    const int dw = cairo_image_surface_get_width(dc.target);
    const int dh = cairo_image_surface_get_height(dc.target);
    const RECT area = DeviceRect(dc, x, y, width, height);
    const auto clip = DeviceClip(dc);
    const int sox = sx + s->origin.x + s->state.viewport.x, soy = sy + s->origin.y + s->state.viewport.y;
    const uint32_t key = (GetRValue(transparent) << 16) | (GetGValue(transparent) << 8) |
                         GetBValue(transparent);
    for (int j = 0; j < height; ++j) {
        const int ty = area.top + j;
        const int fy = soy + static_cast<int>(static_cast<long long>(j) * sh / height);
        if (ty < 0 || ty >= dh || fy < 0 || fy >= sheight) continue;
        for (int i = 0; i < width; ++i) {
            const int tx = area.left + i;
            const int fx = sox + static_cast<int>(static_cast<long long>(i) * sw / width);
            if (tx < 0 || tx >= dw || fx < 0 || fx >= swidth) continue;
            if (clip && !clip->Contains(tx, ty)) continue;
            uint32_t v;
            std::memcpy(&v, sd + static_cast<ptrdiff_t>(fy) * sstride + fx * 4, 4);
            if ((v & 0xFFFFFF) == key) continue;
            std::memcpy(dd + static_cast<ptrdiff_t>(ty) * dstride + tx * 4, &v, 4);
        }
    }
    cairo_surface_mark_dirty(dc.target);
    return TRUE;
}

COLORREF GetPixel(HDC handle, int x, int y) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc || !dc->target) return CLR_INVALID;
    const int px = x + dc->origin.x + dc->state.viewport.x;
    const int py = y + dc->origin.y + dc->state.viewport.y;
    const auto clip = DeviceClip(*dc);
    if (px < 0 || py < 0 || px >= cairo_image_surface_get_width(dc->target) ||
        py >= cairo_image_surface_get_height(dc->target) || (clip && !clip->Contains(px, py))) {
        return CLR_INVALID;
    }
    cairo_surface_flush(dc->target);
    uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(dc->target) +
                        static_cast<ptrdiff_t>(py) * cairo_image_surface_get_stride(dc->target) +
                        px * 4,
                4);
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    Draw d(dc);
    if (!d) return CLR_INVALID;
    SetColor(d.cr(), color);
    cairo_rectangle(d.cr(), x, y, 1, 1);
    cairo_fill(d.cr());
    return color & 0xFFFFFF;
}

BOOL MoveToEx(HDC handle, int x, int y, LPPOINT previous) {
    Guard lock(TableMutex());
    DCObj* dc = DC(handle);
    if (!dc) return FALSE;
    if (previous) *previous = dc->state.current;
    dc->state.current = POINT{x, y};
    return TRUE;
}

namespace {
// A GDI line from a to b: the first pixel drawn, the last one left out.
void LinePath(cairo_t* cr, POINT a, POINT b) {
    if (a.y == b.y) {
        const double y = a.y + 0.5;
        if (b.x >= a.x) {
            cairo_move_to(cr, a.x, y);
            cairo_line_to(cr, b.x, y);
        } else {
            cairo_move_to(cr, a.x + 1, y);
            cairo_line_to(cr, b.x + 1, y);
        }
    } else if (a.x == b.x) {
        const double x = a.x + 0.5;
        if (b.y >= a.y) {
            cairo_move_to(cr, x, a.y);
            cairo_line_to(cr, x, b.y);
        } else {
            cairo_move_to(cr, x, a.y + 1);
            cairo_line_to(cr, x, b.y + 1);
        }
    } else {
        cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
        cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
    }
}
}  // namespace

namespace {

// One-pixel solid lines written straight into the pixels, as GDI draws
// them: Bresenham steps from each point to the next, the last point of a
// run left out. Charts draw tens of thousands of points a frame, which a
// general stroker handles far more slowly. False when the pen or the clip
// needs the general path.
bool FastLines(Draw& d, const POINT* points, const DWORD* counts, DWORD runs) {
    const PenObj* pen = d.Pen();
    if (!pen || pen->width != 1 || pen->style != PS_SOLID) return false;
    DCObj& dc = d.dc();
    cairo_surface_t* target = dc.target;
    const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    RECT bounds{0, 0, w, h};
    if (const auto clip = DeviceClip(dc)) {
        const auto rects = clip->Rects();
        if (rects.empty()) return true;
        if (rects.size() != 1) return false;
        bounds = RECT{std::max<LONG>(0, rects[0].left), std::max<LONG>(0, rects[0].top),
                      std::min<LONG>(w, rects[0].right), std::min<LONG>(h, rects[0].bottom)};
    }
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    const COLORREF c = d.PenColor(*pen);
    const uint32_t pixel = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    const int ox = dc.origin.x + dc.state.viewport.x, oy = dc.origin.y + dc.state.viewport.y;
    auto plot = [&](int x, int y) {
        if (x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom) {
            std::memcpy(data + static_cast<ptrdiff_t>(y) * stride + x * 4, &pixel, 4);
        }
    };
    size_t at = 0;
    for (DWORD k = 0; k < runs; ++k) {
        for (DWORD i = 1; i < counts[k]; ++i) {
            int x0 = points[at + i - 1].x + ox, y0 = points[at + i - 1].y + oy;
            const int x1 = points[at + i].x + ox, y1 = points[at + i].y + oy;
            const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
            const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
            // A segment wholly outside the clip draws nothing.
            if ((x0 < bounds.left && x1 < bounds.left) || (x0 >= bounds.right && x1 >= bounds.right) ||
                (y0 < bounds.top && y1 < bounds.top) || (y0 >= bounds.bottom && y1 >= bounds.bottom)) {
                continue;
            }
            int err = dx + dy;
            while (x0 != x1 || y0 != y1) {
                plot(x0, y0);
                const int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x0 += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y0 += sy;
                }
            }
        }
        at += counts[k];
    }
    cairo_surface_mark_dirty(target);
    return true;
}

}  // namespace

BOOL LineTo(HDC dc, int x, int y) {
    Draw d(dc);
    if (!d) return FALSE;
    const POINT from = d.dc().state.current;
    d.dc().state.current = POINT{x, y};
    const POINT run[2] = {from, POINT{x, y}};
    const DWORD two = 2;
    if (FastLines(d, run, &two, 1)) return TRUE;
    cairo_set_line_cap(d.cr(), CAIRO_LINE_CAP_BUTT);
    LinePath(d.cr(), from, POINT{x, y});
    d.Stroke();
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    Draw d(dc);
    if (!d) return FALSE;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (auto color = d.BrushColor(d.dc().state.brush)) {
        SetColor(d.cr(), *color);
        cairo_rectangle(d.cr(), left, top, right - left, bottom - top);
        cairo_fill(d.cr());
    }
    if (d.Pen() && right - left > 1 && bottom - top > 1) {
        cairo_rectangle(d.cr(), left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
        cairo_set_line_join(d.cr(), CAIRO_LINE_JOIN_MITER);
        d.Stroke();
    }
    return TRUE;
}

namespace {
void EllipsePath(cairo_t* cr, double l, double t, double r, double b) {
    if (r - l <= 0 || b - t <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, (l + r) / 2, (t + b) / 2);
    cairo_scale(cr, (r - l) / 2, (b - t) / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double rx, double ry) {
    rx = std::min(rx, (r - l) / 2);
    ry = std::min(ry, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    auto corner = [&](double cx, double cy, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    corner(r - rx, t + ry, -M_PI / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    cairo_close_path(cr);
}
}  // namespace

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    Draw d(dc);
    if (!d) return FALSE;
    if (auto color = d.BrushColor(d.dc().state.brush)) {
        SetColor(d.cr(), *color);
        EllipsePath(d.cr(), left, top, right, bottom);
        cairo_fill(d.cr());
    }
    if (d.Pen()) {
        EllipsePath(d.cr(), left + 0.5, top + 0.5, right - 0.5, bottom - 0.5);
        d.Stroke();
    }
    return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    Draw d(dc);
    if (!d) return FALSE;
    if (auto color = d.BrushColor(d.dc().state.brush)) {
        SetColor(d.cr(), *color);
        RoundRectPath(d.cr(), left, top, right, bottom, width / 2.0, height / 2.0);
        cairo_fill(d.cr());
    }
    if (d.Pen()) {
        RoundRectPath(d.cr(), left + 0.5, top + 0.5, right - 0.5, bottom - 0.5, width / 2.0,
                      height / 2.0);
        d.Stroke();
    }
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
    if (!points || count < 2) return FALSE;
    Draw d(dc);
    if (!d) return FALSE;
    cairo_t* cr = d.cr();
    if (auto color = d.BrushColor(d.dc().state.brush)) {
        SetColor(cr, *color);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
        for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    if (d.Pen()) {
        cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
        for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        cairo_close_path(cr);
        d.Stroke();
    }
    return TRUE;
}

BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines) {
    if (!points || !counts) return FALSE;
    Draw d(dc);
    if (!d) return FALSE;
    if (FastLines(d, points, counts, polylines)) return TRUE;
    cairo_t* cr = d.cr();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    size_t at = 0;
    for (DWORD k = 0; k < polylines; ++k) {
        const DWORD n = counts[k];
        if (n >= 2) {
            cairo_move_to(cr, points[at].x + 0.5, points[at].y + 0.5);
            for (DWORD i = 1; i < n; ++i) {
                cairo_line_to(cr, points[at + i].x + 0.5, points[at + i].y + 0.5);
            }
        }
        at += n;
    }
    d.Stroke();
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    if (count < 0) return FALSE;
    const DWORD n = static_cast<DWORD>(count);
    return PolyPolyline(dc, points, &n, 1);
}
