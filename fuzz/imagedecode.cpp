// Image files from skins and servers: whatever the bytes, decoding ends in
// a bitmap or a status, never a crash or a read past the data.
#include <platform/gdiplus.h>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Skins hand images over as streams: decode through the stream path.
    IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
    if (!stream) return 0;
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
    stream->Release();
    if (bitmap->GetLastStatus() == Gdiplus::Ok && bitmap->GetWidth() > 0) {
        Gdiplus::Color c;
        bitmap->GetPixel(static_cast<INT>(bitmap->GetWidth() - 1),
                         static_cast<INT>(bitmap->GetHeight() - 1), &c);
    }
    return 0;
}
