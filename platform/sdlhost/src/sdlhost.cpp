// The SDL2 desktop host: the virtual screen composed into a desktop window,
// desktop input fed into the window system's input path, the text
// clipboard mirrored both ways, and the window system's cursor shown.
// The window system's headers come first: X11's, pulled in by SDL_syswm.h,
// define macros (None, Status, Bool) that would rename their members.
#include <platform/sdlhost.h>
#include <platform/text.h>
#include <platform/windows.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <string>

namespace plat {
namespace {

UINT VkFor(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<UINT>(VK_F1 + (key - SDLK_F1));
    switch (key) {
        case SDLK_RETURN: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT: return VK_MENU;
        default: return 0;
    }
}

std::u16string Utf16(const char* utf8) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        char32_t c;
        int extra;
        if (*p < 0x80) {
            c = *p;
            extra = 0;
        } else if ((*p >> 5) == 6) {
            c = *p & 0x1F;
            extra = 1;
        } else if ((*p >> 4) == 14) {
            c = *p & 0x0F;
            extra = 2;
        } else if ((*p >> 3) == 30) {
            c = *p & 0x07;
            extra = 3;
        } else {
            ++p;
            out.push_back(0xFFFD);
            continue;
        }
        ++p;
        for (int i = 0; i < extra; ++i) {
            if ((*p >> 6) != 2) {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

class SdlHost final : public Host {
public:
    SdlHost(SDL_Window* window, int w, int h) : m_window(window), m_w(w), m_h(h) {
        m_wake = SDL_RegisterEvents(1);
        SDL_StartTextInput();
    }
    ~SdlHost() override {
        for (SDL_Cursor* c : m_cursors) {
            if (c) SDL_FreeCursor(c);
        }
        SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool WaitEvents(DWORD milliseconds) override {
        // The client's own changes happen between waits: they go out to the
        // desktop before the host blocks again.
        MirrorClipboardOut();
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, static_cast<int>(milliseconds))) return false;
        do {
            Handle(e);
        } while (SDL_PollEvent(&e));
        ShowCursor();
        MirrorClipboardOut();
        return true;
    }

    void Wake() override {
        SDL_Event e{};
        e.type = m_wake;
        SDL_PushEvent(&e);
    }

    void Present(const RECT&) override {
        SDL_Surface* target = SDL_GetWindowSurface(m_window);
        if (!target) return;
        HDC screen = GetDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), m_w, -m_h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC mem = CreateCompatibleDC(nullptr);
        HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, m_w, m_h, screen, 0, 0, SRCCOPY);
        ReleaseDC(nullptr, screen);
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(bits, m_w, m_h, 32, m_w * 4,
                                                                SDL_PIXELFORMAT_ARGB8888);
        if (frame) {
            SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(frame, nullptr, target, nullptr);
            SDL_FreeSurface(frame);
            SDL_UpdateWindowSurface(m_window);
        }
        SelectObject(mem, old);
        DeleteObject(dib);
        DeleteDC(mem);
    }

    SDL_Window* window() const { return m_window; }

private:
    void Handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_MOUSEMOTION: InputMouseMove(POINT{e.motion.x, e.motion.y}); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const MouseButton b = e.button.button == SDL_BUTTON_LEFT    ? MouseButton::Left
                                      : e.button.button == SDL_BUTTON_RIGHT ? MouseButton::Right
                                                                            : MouseButton::Middle;
                InputMouseButton(POINT{e.button.x, e.button.y}, b, e.type == SDL_MOUSEBUTTONDOWN);
                break;
            }
            case SDL_MOUSEWHEEL: {
                POINT p;
                GetCursorPos(&p);
                InputMouseWheel(p, e.wheel.y * WHEEL_DELTA);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (const UINT vk = VkFor(e.key.keysym.sym)) InputKey(vk, e.type == SDL_KEYDOWN);
                break;
            case SDL_TEXTINPUT: {
                // Plain ASCII comes through key-downs and TranslateMessage;
                // input-method text comes here.
                const std::u16string text = Utf16(e.text.text);
                bool ascii = true;
                for (char16_t c : text) ascii = ascii && c < 0x80;
                if (!ascii) InputText(text.c_str());
                break;
            }
            case SDL_CLIPBOARDUPDATE: MirrorClipboardIn(); break;
            default: break;
        }
    }

    void MirrorClipboardIn() {
        char* text = SDL_GetClipboardText();
        if (!text) return;
        // Our own text coming back from the desktop is no news.
        const bool echo = m_lastOut == text;
        const std::u16string wide = Utf16(text);
        SDL_free(text);
        if (echo) return;
        if (!OpenClipboard(nullptr)) return;
        EmptyClipboard();
        const size_t bytes = (wide.size() + 1) * sizeof(char16_t);
        HANDLE block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (block) {
            if (void* p = GlobalLock(block)) {
                std::memcpy(p, wide.c_str(), bytes);
                GlobalUnlock(block);
            }
            if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
        }
        m_clipboardSeen = GetClipboardSequenceNumber();
        CloseClipboard();
    }

    // Text the client put on its clipboard since the last look goes to the
    // desktop's. Another thread holding the clipboard open only delays it.
    void MirrorClipboardOut() {
        const DWORD sequence = GetClipboardSequenceNumber();
        if (sequence == m_clipboardSeen) return;
        if (!OpenClipboard(nullptr)) return;
        std::string utf8;
        bool haveText = false;
        if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
            const auto* wide = static_cast<const WCHAR*>(GlobalLock(block));
            if (wide) {
                const SIZE_T units = GlobalSize(block) / sizeof(WCHAR);
                int length = 0;
                while (static_cast<SIZE_T>(length) < units && wide[length]) ++length;
                const int bytes =
                    length ? WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr) : 0;
                utf8.resize(static_cast<size_t>(bytes));
                if (bytes) WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), bytes, nullptr, nullptr);
                GlobalUnlock(block);
                haveText = true;
            }
        }
        m_clipboardSeen = GetClipboardSequenceNumber();
        CloseClipboard();
        if (!haveText) return;  // only text crosses to the desktop
        m_lastOut = utf8;
        SDL_SetClipboardText(utf8.c_str());
    }

    void ShowCursor() {
        struct Map {
            LPCWSTR id;
            SDL_SystemCursor sdl;
        };
        static const Map map[] = {{IDC_ARROW, SDL_SYSTEM_CURSOR_ARROW},   {IDC_HAND, SDL_SYSTEM_CURSOR_HAND},
                                  {IDC_IBEAM, SDL_SYSTEM_CURSOR_IBEAM},   {IDC_SIZEWE, SDL_SYSTEM_CURSOR_SIZEWE},
                                  {IDC_SIZENS, SDL_SYSTEM_CURSOR_SIZENS}, {IDC_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENWSE},
                                  {IDC_SIZENESW, SDL_SYSTEM_CURSOR_SIZENESW}, {IDC_NO, SDL_SYSTEM_CURSOR_NO},
                                  {IDC_WAIT, SDL_SYSTEM_CURSOR_WAIT},     {IDC_SIZEALL, SDL_SYSTEM_CURSOR_SIZEALL}};
        const HCURSOR current = GetCursor();
        if (current == m_shown) return;
        m_shown = current;
        for (size_t i = 0; i < std::size(map); ++i) {
            if (LoadCursorW(nullptr, map[i].id) != current) continue;
            if (!m_cursors[i]) m_cursors[i] = SDL_CreateSystemCursor(map[i].sdl);
            if (m_cursors[i]) SDL_SetCursor(m_cursors[i]);
            return;
        }
    }

    SDL_Window* m_window;
    int m_w, m_h;
    Uint32 m_wake = 0;
    HCURSOR m_shown = nullptr;
    DWORD m_clipboardSeen = GetClipboardSequenceNumber();
    std::string m_lastOut;  // the text last given to the desktop
    SDL_Cursor* m_cursors[10] = {};
};

}  // namespace

std::unique_ptr<Host> CreateDesktopHost(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    // A click that activates a window also acts on it, as the window
    // system's own activation rules expect (WM_MOUSEACTIVATE decides, not
    // the desktop); SDL would otherwise drop clicks just after a focus change.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The virtual screen is composed on the CPU already: the desktop's own
    // framebuffer (shared memory on X11) takes it without a GPU renderer,
    // which would also replace the desktop window on first use.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    SDL_Window* window = SDL_CreateWindow("vlclient", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, SDL_WINDOW_SHOWN);
    if (!window) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SetScreenSize(width, height);
    return std::make_unique<SdlHost>(window, width, height);
}

unsigned long DesktopWindowIdForTesting(Host* host) {
    auto* sdl = dynamic_cast<SdlHost*>(host);
    if (!sdl) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl->window(), &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

}  // namespace plat
