// Image decoders behind Bitmap: every size and count is checked against the
// data and against fixed limits before anything is allocated, so a damaged
// file is refused with a result, never read past its end.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <vector>

namespace plat::codecs {

// The largest image accepted: 16384 pixels a side, 64 megapixels in all.
constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 64ll * 1024 * 1024;

enum class Result { Ok, Unknown, Damaged, NoMemory };

struct Frame {
    unsigned delayCentiseconds = 0;
};

struct Decoded {
    cairo_surface_t* surface = nullptr;  // ARGB32, premultiplied
    std::vector<Frame> frames;
    ~Decoded() {
        if (surface) cairo_surface_destroy(surface);
    }
    cairo_surface_t* TakeSurface() {
        cairo_surface_t* s = surface;
        surface = nullptr;
        return s;
    }
};

Result Decode(const unsigned char* data, size_t size, Decoded* out);
// Reads a whole file given by a path with '\' or '/' separators.
bool ReadFile(const char16_t* path, std::vector<unsigned char>* out);

}  // namespace plat::codecs
