// The graphics object table, stock objects, brushes, pens and regions.
#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>

#include "gdi_core.h"

namespace plat::gdi {
namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<const void*, std::unique_ptr<Object>> objects;
    std::array<int, static_cast<size_t>(Kind::Count)> live{};
};

Table& T() {
    static Table* table = new Table;  // never destroyed: objects may outlive statics
    return *table;
}

}  // namespace

std::mutex& TableMutex() { return T().mutex; }

HGDIOBJ Add(std::unique_ptr<Object> object) {
    std::lock_guard lock(T().mutex);
    HGDIOBJ handle = object.get();
    if (!object->stock) T().live[static_cast<size_t>(object->kind)]++;
    T().objects.emplace(handle, std::move(object));
    return handle;
}

Object* Lookup(HGDIOBJ handle, Kind kind) {
    auto it = T().objects.find(handle);
    if (it == T().objects.end()) return nullptr;
    if (kind != Kind::Count && it->second->kind != kind) return nullptr;
    return it->second.get();
}

std::unique_ptr<Object> Take(HGDIOBJ handle) {
    auto it = T().objects.find(handle);
    if (it == T().objects.end()) return nullptr;
    auto object = std::move(it->second);
    T().objects.erase(it);
    if (!object->stock) T().live[static_cast<size_t>(object->kind)]--;
    return object;
}

std::optional<core::Region> RegionOf(HRGN region) {
    std::lock_guard lock(T().mutex);
    auto* r = As<RegionObj>(region, Kind::Region);
    if (!r) return std::nullopt;
    return r->rgn;
}

bool StoreRegion(HRGN region, const core::Region& pixels) {
    std::lock_guard lock(T().mutex);
    auto* r = As<RegionObj>(region, Kind::Region);
    if (!r) return false;
    r->rgn = pixels;
    return true;
}

BitmapObj::~BitmapObj() {
    if (surface) cairo_surface_destroy(surface);
}

DCObj::~DCObj() {
    if (target) cairo_surface_destroy(target);
}

namespace {

// System colours (the classic scheme's values).
constexpr COLORREF kSysColors[31] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240)};

struct Stock {
    HGDIOBJ bitmap = nullptr;
    HGDIOBJ objects[20] = {};
    HGDIOBJ sysBrushes[31] = {};
};

HGDIOBJ StockBrush(COLORREF color, bool hollow = false, bool dc = false) {
    auto brush = std::make_unique<BrushObj>();
    brush->stock = true;
    brush->color = color;
    brush->hollow = hollow;
    brush->dcBrush = dc;
    return Add(std::move(brush));
}

HGDIOBJ StockPen(COLORREF color, int style, bool dc = false) {
    auto pen = std::make_unique<PenObj>();
    pen->stock = true;
    pen->color = color;
    pen->style = style;
    pen->dcPen = dc;
    return Add(std::move(pen));
}

HGDIOBJ NewStockFont();

const Stock& Stocks() {
    static const Stock* stock = [] {
        auto* s = new Stock;
        auto bitmap = std::make_unique<BitmapObj>();
        bitmap->stock = true;
        bitmap->width = bitmap->height = 1;
        bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        s->bitmap = Add(std::move(bitmap));
        s->objects[WHITE_BRUSH] = StockBrush(RGB(255, 255, 255));
        s->objects[LTGRAY_BRUSH] = StockBrush(RGB(192, 192, 192));
        s->objects[GRAY_BRUSH] = StockBrush(RGB(128, 128, 128));
        s->objects[DKGRAY_BRUSH] = StockBrush(RGB(64, 64, 64));
        s->objects[BLACK_BRUSH] = StockBrush(RGB(0, 0, 0));
        s->objects[NULL_BRUSH] = StockBrush(0, true);
        s->objects[WHITE_PEN] = StockPen(RGB(255, 255, 255), PS_SOLID);
        s->objects[BLACK_PEN] = StockPen(RGB(0, 0, 0), PS_SOLID);
        s->objects[NULL_PEN] = StockPen(0, PS_NULL);
        s->objects[DEFAULT_GUI_FONT] = NewStockFont();
        s->objects[DC_BRUSH] = StockBrush(RGB(255, 255, 255), false, true);
        s->objects[DC_PEN] = StockPen(0, PS_SOLID, true);
        for (int i = 0; i < 31; ++i) {
            if (i != 25) s->sysBrushes[i] = StockBrush(kSysColors[i]);
        }
        return s;
    }();
    return *stock;
}

// The stock GUI font of a Chinese system: "SimSun" with a 12-pixel
// character height.
HGDIOBJ NewStockFont() {
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    const char16_t face[] = u"SimSun";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    return NewFont(lf, true);
}

}  // namespace

HGDIOBJ DefaultBitmap() { return Stocks().bitmap; }

void InitDCState(DCState& state) {
    state.pen = Stocks().objects[BLACK_PEN];
    state.brush = Stocks().objects[WHITE_BRUSH];
    state.font = Stocks().objects[DEFAULT_GUI_FONT];
}

COLORREF SysColor(int index) {
    return index >= 0 && index < 31 ? kSysColors[index] : 0;
}

}  // namespace plat::gdi

using namespace plat::gdi;
using plat::core::Region;

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index >= 20) return nullptr;
    return Stocks().objects[index];
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index > COLOR_MENUBAR || index == 25) return nullptr;
    return static_cast<HBRUSH>(Stocks().sysBrushes[index]);
}

DWORD GetSysColor(int index) { return SysColor(index); }

DWORD GetObjectType(HGDIOBJ object) {
    std::lock_guard lock(TableMutex());
    Object* o = Lookup(object, Kind::Count);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (o->kind) {
        case Kind::Pen: return OBJ_PEN;
        case Kind::Brush: return OBJ_BRUSH;
        case Kind::DC: return static_cast<DCObj*>(o)->memory ? OBJ_MEMDC : OBJ_DC;
        case Kind::Region: return OBJ_REGION;
        case Kind::Bitmap: return OBJ_BITMAP;
        case Kind::Font: return OBJ_FONT;
        default: return 0;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    std::unique_ptr<Object> gone;
    std::lock_guard lock(TableMutex());
    Object* o = Lookup(object, Kind::Count);
    if (!o || o->kind == Kind::DC) return FALSE;
    if (o->stock) return TRUE;
    if (o->kind == Kind::Bitmap && static_cast<BitmapObj*>(o)->selectedIn > 0) return FALSE;
    gone = Take(object);
    return TRUE;
}

int plat::LiveGdiObjectsForTesting(DWORD objType) {
    Kind kind;
    switch (objType) {
        case OBJ_PEN: kind = Kind::Pen; break;
        case OBJ_BRUSH: kind = Kind::Brush; break;
        case OBJ_DC:
        case OBJ_MEMDC: kind = Kind::DC; break;
        case OBJ_REGION: kind = Kind::Region; break;
        case OBJ_BITMAP: kind = Kind::Bitmap; break;
        case OBJ_FONT: kind = Kind::Font; break;
        default: return 0;
    }
    std::lock_guard lock(TableMutex());
    return T().live[static_cast<size_t>(kind)];
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = std::make_unique<BrushObj>();
    brush->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(Add(std::move(brush)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    auto pen = std::make_unique<PenObj>();
    pen->style = style & 0xF;
    pen->width = std::max(width, 1);
    pen->color = color & 0xFFFFFF;
    return static_cast<HPEN>(Add(std::move(pen)));
}

int GetObjectW(HGDIOBJ object, int size, LPVOID out) {
    std::lock_guard lock(TableMutex());
    Object* o = Lookup(object, Kind::Count);
    if (!o) return 0;
    if (o->kind == Kind::Bitmap) {
        if (!out) return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        auto* b = static_cast<BitmapObj*>(o);
        BITMAP info{0, b->width, b->height < 0 ? -b->height : b->height, b->width * 4, 1, 32,
                    b->dib ? b->bits : nullptr};
        *static_cast<BITMAP*>(out) = info;
        return sizeof(BITMAP);
    }
    if (o->kind == Kind::Font) {
        if (!out) return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
        *static_cast<LOGFONTW*>(out) = static_cast<FontObj*>(o)->lf;
        return sizeof(LOGFONTW);
    }
    return 0;
}

// Regions.

namespace {
int Complexity(const Region& r) {
    if (r.Empty()) return NULLREGION;
    return r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto region = std::make_unique<RegionObj>();
    // Windows orders the corners itself.
    region->rgn = Region(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                              std::max(top, bottom)});
    return static_cast<HRGN>(Add(std::move(region)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    return StoreRegion(region, Region(RECT{std::min(left, right), std::min(top, bottom),
                                           std::max(left, right), std::max(top, bottom)}))
               ? TRUE
               : FALSE;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    std::lock_guard lock(TableMutex());
    auto* d = As<RegionObj>(dest, Kind::Region);
    auto* ra = As<RegionObj>(a, Kind::Region);
    auto* rb = mode == RGN_COPY ? ra : As<RegionObj>(b, Kind::Region);
    if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    Region out = ra->rgn;
    switch (mode) {
        case RGN_AND: out.Intersect(rb->rgn); break;
        case RGN_OR: out.Union(rb->rgn); break;
        case RGN_XOR: out.Xor(rb->rgn); break;
        case RGN_DIFF: out.Subtract(rb->rgn); break;
        default: break;
    }
    d->rgn = out;
    return Complexity(out);
}

BOOL PtInRegion(HRGN region, int x, int y) {
    std::lock_guard lock(TableMutex());
    auto* r = As<RegionObj>(region, Kind::Region);
    return r && r->rgn.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
    if (!rect) return FALSE;
    std::lock_guard lock(TableMutex());
    auto* r = As<RegionObj>(region, Kind::Region);
    if (!r) return FALSE;
    Region overlap(*rect);
    overlap.Intersect(r->rgn);
    return overlap.Empty() ? FALSE : TRUE;
}

int GetRgnBox(HRGN region, LPRECT rect) {
    std::lock_guard lock(TableMutex());
    auto* r = As<RegionObj>(region, Kind::Region);
    if (!r || !rect) return ERROR;
    *rect = r->rgn.Bounds();
    return Complexity(r->rgn);
}

int OffsetRgn(HRGN region, int dx, int dy) {
    std::lock_guard lock(TableMutex());
    auto* r = As<RegionObj>(region, Kind::Region);
    if (!r) return ERROR;
    r->rgn.Offset(dx, dy);
    return Complexity(r->rgn);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    std::lock_guard lock(TableMutex());
    auto* ra = As<RegionObj>(a, Kind::Region);
    auto* rb = As<RegionObj>(b, Kind::Region);
    return ra && rb && ra->rgn == rb->rgn ? TRUE : FALSE;
}
