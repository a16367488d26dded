// Image decoders behind Bitmap: every size and count is checked against the
// data and against fixed limits before anything is allocated, so a damaged
// file is refused with a result, never read past its end.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace plat::codecs {

// The largest image accepted: 16384 pixels a side, 64 megapixels in all.
constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 64ll * 1024 * 1024;

enum class Result { Ok, Unknown, Damaged, NoMemory };

// A frame of an animation: its whole picture and how long it shows.
struct Frame {
    std::shared_ptr<cairo_surface_t> surface;
    unsigned delayCentiseconds = 0;
};

std::shared_ptr<cairo_surface_t> Own(cairo_surface_t* surface);

struct Decoded {
    cairo_surface_t* surface = nullptr;  // ARGB32, premultiplied: the first frame
    std::vector<Frame> frames;           // every frame (one for still images)
    ~Decoded() {
        if (surface) cairo_surface_destroy(surface);
    }
    cairo_surface_t* TakeSurface() {
        cairo_surface_t* s = surface;
        surface = nullptr;
        return s;
    }
};

// An animation holds at most this many frames and this many pixels over
// all its frames.
constexpr size_t kMaxFrames = 1024;
constexpr long long kMaxFramePixels = 64ll * 1024 * 1024;

Result Decode(const unsigned char* data, size_t size, Decoded* out);
// Reads a whole file given by a path with '\' or '/' separators.
bool ReadFile(const char16_t* path, std::vector<unsigned char>* out);
// The same path in UTF-8 with '/' separators.
std::string Utf8Path(const char16_t* path);

enum class Format { Png, Jpeg, Bmp, Gif };
// Encodes an ARGB32 surface; `quality` (0..100) is JPEG's.
Result Encode(cairo_surface_t* surface, Format format, int quality, std::vector<unsigned char>* out);
// Writes a whole file through a temporary name and a rename.
bool WriteFileReplacing(const char16_t* path, const std::vector<unsigned char>& bytes);

}  // namespace plat::codecs
