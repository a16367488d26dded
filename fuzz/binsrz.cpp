// Drives the binary reader with a recipe taken from the input's head: the
// first byte holds the byte-order flag and the number of steps, the next
// bytes pick a step each (value kind, prefix width, target capacity), and
// the rest is the stream the steps read.
#include <Bedrock/OMBinSrz.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Step(OMBinDeSrz& r, std::uint8_t op) {
    static const std::uint8_t kWidths[] = {0, 1, 2, 4, 3};
    const std::uint8_t width = kWidths[(op >> 4) % 5];
    const std::uint32_t capacity = 1u + ((op >> 4) * 7u);
    std::int64_t i64 = 0;
    char narrow[128];
    WCHAR wide[128];
    switch (op & 0x0F) {
        case 0: {
            bool v;
            r >> v;
            break;
        }
        case 1: {
            char v;
            r >> v;
            break;
        }
        case 2: {
            short v;
            r >> v;
            break;
        }
        case 3: {
            int v;
            r >> v;
            break;
        }
        case 4:
            r >> i64;
            break;
        case 5: {
            float v;
            r >> v;
            break;
        }
        case 6: {
            double v;
            r >> v;
            break;
        }
        case 7:
            r >> OMDeSrzBuf(narrow, capacity, width);
            break;
        case 8:
            r >> OMDeSrzStr_A(narrow, capacity, width);
            break;
        case 9:
            r >> OMDeSrzStr_W(wide, capacity, width);
            break;
        case 10:
            r >> OMDeSrzStr_T(wide, capacity, width);
            break;
        case 11:
            r.MoveDeSrzPos(r.GetDeSrzPos() + (op >> 4));
            break;
        default: {
            unsigned short v;
            r >> v;
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool swap = data[0] & 0x80;
    const std::size_t steps = data[0] & 0x1F;
    if (size < 1 + steps) return 0;
    const std::uint8_t* recipe = data + 1;
    // A copy of exactly the stream's bytes, so any over-read is caught.
    std::vector<char> stream(data + 1 + steps, data + size);
    OMBinDeSrz r(stream.empty() ? nullptr : stream.data(), static_cast<unsigned>(stream.size()),
                 swap);
    bool wasOK = r.IsOK();
    for (std::size_t i = 0; i < steps; ++i) {
        Step(r, recipe[i]);
        if (r.GetDeSrzPos() > stream.size() || (!wasOK && r.IsOK())) std::abort();
        wasOK = r.IsOK();
    }
    return 0;
}
