// Clipboard, window classes, the debug console and the UI switches.
#include <Bedrock/OMSystem.h>
#include <Bedrock/OMWarn.h>

#include <platform/kernel.h>
#include <platform/user.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::atomic<double> g_zoom{1.0};
std::atomic<bool> g_zoomEnabled{false};
std::atomic<bool> g_modernFont{false};

}  // namespace

namespace OM {

bool CopyUnicodeTextToClipboard(const WCHAR* text) {
    if (!text) {
        OM_WARN();
        return false;
    }
    if (!OpenClipboard(GetForegroundWindow())) {
        OM_WARN();
        return false;
    }
    if (!EmptyClipboard()) OM_WARN();
    const std::size_t bytes = (std::char_traits<WCHAR>::length(text) + 1) * sizeof(WCHAR);
    bool set = false;
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* data = GlobalLock(memory)) {
            std::memcpy(data, text, bytes);
            GlobalUnlock(memory);
            set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        // A block the clipboard did not take is still ours.
        if (!set) GlobalFree(memory);
    }
    if (!set) OM_WARN();
    if (!CloseClipboard()) OM_WARN();
    return set;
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
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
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
