// Clipboard, window classes, the debug console and the UI switches.
#include <Bedrock/OMSystem.h>
#include <Bedrock/OMWarn.h>

#include <platform/kernel.h>
#include <platform/user.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<double> g_zoom{1.0};
std::atomic<bool> g_zoomEnabled{false};
std::atomic<bool> g_modernFont{false};

}  // namespace

namespace OM {

// The platform has no clipboard yet: the clipboard cannot be opened, which
// is this function's documented failure.
bool CopyUnicodeTextToClipboard(const WCHAR* text) {
    OM_WARN();
    return false;
}

bool IsWndClassRegistered(HINSTANCE instance, const WCHAR* name) {
    if (!name || !*name) {
        OM_WARN();
        return false;
    }
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    return GetClassInfoExW(instance, name, &info) != FALSE;
}

bool RegisterWndClass(HINSTANCE instance, const WCHAR* name, OMWndProc proc) {
    if (!name || !*name || !proc) {
        OM_WARN();
        return false;
    }
    if (IsWndClassRegistered(instance, name)) return true;
    constexpr UINT kHorizontalRedraw = 0x0002, kVerticalRedraw = 0x0001;
    constexpr INT_PTR kWindowColourBrush = 5 + 1;  // the system window colour, as a class brush
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = kHorizontalRedraw | kVerticalRedraw;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = nullptr;  // the arrow, which is what a class without a cursor shows
    wc.hbrBackground = reinterpret_cast<HBRUSH>(kWindowColourBrush);
    wc.lpszClassName = name;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        OM_WARN();
        return false;
    }
    return true;
}

bool OpenConsole() {
    // A process here always has its standard streams; make output immediate.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return true;
}

void SetAppZoomX(double factor) { g_zoom.store(factor, std::memory_order_relaxed); }
double GetAppZoomX() { return g_zoom.load(std::memory_order_relaxed); }
void EnableAppZoom(bool enable) { g_zoomEnabled.store(enable, std::memory_order_relaxed); }
bool IsEnableAppZoom() { return g_zoomEnabled.load(std::memory_order_relaxed); }
void SetMordenFont(bool modern) { g_modernFont.store(modern, std::memory_order_relaxed); }
bool IsMordenFont() { return g_modernFont.load(std::memory_order_relaxed); }

}  // namespace OM
