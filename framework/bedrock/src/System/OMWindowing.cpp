// Clipboard, window classes, the debug console and the UI switches.
#include <Bedrock/OMSystem.h>
#include <Bedrock/OMWarn.h>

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

// The platform has no window classes yet: nothing is registered, and a
// registration fails.
bool IsWndClassRegistered(HINSTANCE instance, const WCHAR* name) { return false; }

bool RegisterWndClass(HINSTANCE instance, const WCHAR* name, OMWndProc proc) {
    OM_WARN();
    return false;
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
