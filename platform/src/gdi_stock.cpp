// Stock cursors: fixed handle values, the same in every process, that a
// class or a window keeps and hands back. System-colour brushes are stock
// graphics objects (gdi/objects.cpp).
#include <iterator>

#include "core.h"

namespace {

constexpr WORD kStockCursors[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                  32644, 32645, 32646, 32648, 32649, 32650, 32651};
// Handle values of the stock objects: far from the system colour indexes plus
// one (1..31), which a class background may also hold.
constexpr ULONG_PTR kCursorBase = 0x00010003;

}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (instance == nullptr && IS_INTRESOURCE(name)) {
        const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
        for (size_t i = 0; i < std::size(kStockCursors); ++i) {
            if (kStockCursors[i] == id) return reinterpret_cast<HCURSOR>(kCursorBase + 2 * i);
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}
