// Graphics objects: one table of typed objects whose addresses are the
// handles. Every handle is checked against the table before use; live
// counts per kind let tests see that pools stay warm.
#pragma once

#include <cairo.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "../core.h"

namespace plat::gdi {

enum class Kind : int { DC = 1, Region, Bitmap, Brush, Pen, Font, Count };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;  // never freed; DeleteObject succeeds and does nothing
};

struct RegionObj : Object {
    RegionObj() : Object(Kind::Region) {}
    core::Region rgn;
};

// The table's lock. Taken after the window lock when both are needed, never
// the other way round.
std::mutex& TableMutex();
HGDIOBJ Add(std::unique_ptr<Object> object);
// Under TableMutex: the object when `handle` is live and of kind `kind`.
Object* Lookup(HGDIOBJ handle, Kind kind);
template <class T>
T* As(HGDIOBJ handle, Kind kind) {
    return static_cast<T*>(Lookup(handle, kind));
}
// Removes and returns the object (null when not live).
std::unique_ptr<Object> Take(HGDIOBJ handle);

// A copy of a region handle's pixels; nullopt when the handle is not a live region.
std::optional<core::Region> RegionOf(HRGN region);
// Replaces the pixels of a live region; false when it is not one.
bool StoreRegion(HRGN region, const core::Region& pixels);

}  // namespace plat::gdi

namespace plat::gdi {

struct BrushObj : Object {
    BrushObj() : Object(Kind::Brush) {}
    COLORREF color = 0;
    bool hollow = false;
    bool dcBrush = false;  // DC_BRUSH: the DC's own colour
};

struct PenObj : Object {
    PenObj() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool dcPen = false;
};

// Pixels of a bitmap: premultiplied ARGB32 in a Cairo image surface. A
// bottom-up DIB's surface starts at the last row with a negative stride, so
// the caller's bits keep their Windows order.
struct BitmapObj : Object {
    BitmapObj() : Object(Kind::Bitmap) {}
    ~BitmapObj() override;
    cairo_surface_t* surface = nullptr;
    unsigned char* bits = nullptr;  // the caller's view (DIB sections)
    std::unique_ptr<unsigned char[]> storage;
    int width = 0;
    int height = 0;        // as created: negative for top-down DIBs
    bool dib = false;
    int selectedIn = 0;    // DCs holding it (one at most)
};

// A logical font; its Pango description is made on first use (text.cpp).
struct FontObj : Object {
    FontObj() : Object(Kind::Font) {}
    ~FontObj() override;
    LOGFONTW lf{};
    void* desc = nullptr;  // PangoFontDescription*
};
HGDIOBJ NewFont(const LOGFONTW& lf, bool stock);

// What SaveDC keeps.
struct DCState {
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr;
    std::optional<core::Region> clip;  // device coordinates
    POINT viewport{0, 0};
    POINT current{0, 0};
    COLORREF text = 0;
    COLORREF bk = 0xFFFFFF;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    COLORREF dcBrush = 0xFFFFFF;
    COLORREF dcPen = 0;
};

struct DCObj : Object {
    DCObj() : Object(Kind::DC) {}
    ~DCObj() override;
    bool memory = false;
    HWND hwnd = nullptr;           // window DCs
    bool paint = false;            // from BeginPaint
    cairo_surface_t* target = nullptr;  // owned reference
    cairo_t* cr = nullptr;              // made on first drawing, for `target`
    POINT origin{0, 0};            // device position of logical (0,0) before the viewport
    std::optional<core::Region> visible;  // device coordinates; none: the whole target
    DCState state;
    std::vector<DCState> saved;
};

// The window surfaces: one per top-level window, sized like it.
cairo_surface_t* WindowSurface(HWND root, int width, int height);
void DropWindowSurface(HWND root);
// A new DC drawing into a window's surface with `visible` (root-window
// coordinates) as its clip and `origin` as the position of the DC's (0,0).
HDC NewWindowDC(HWND hwnd, cairo_surface_t* surface, POINT origin, const core::Region& visible,
                bool paint);
// The 1x1 bitmap every memory DC starts with (a stock object).
HGDIOBJ DefaultBitmap();
// Default objects of a new DC.
void InitDCState(DCState& state);

}  // namespace plat::gdi

namespace plat::gdi {
// Text helpers shared with GDI+ (text.cpp; table lock held).
std::string Utf8(const char16_t* text, size_t count);
// Whether fontconfig has the face itself or a face our configuration maps it
// to (takes the table lock).
bool FaceInstalled(const char16_t* face);
// The shared Pango layout of the smooth or aliased context, reset to a
// plain single-paragraph state with the given family and pixel size.
void* PlainLayout(bool smooth, const char* family, double pixels, int weight, bool italic,
                  bool underline, bool strikeout);
}  // namespace plat::gdi
