// The desktop host over SDL2: one desktop window shows the virtual screen.
// The process's own surfaces carry per-pixel alpha; the desktop window is
// opaque (layered windows are composed over the virtual desktop, with no
// shadow onto the real one).
#pragma once

#include <platform/host.h>
#include <vlsdlhost/vlsdlhostExport.h>

#include <memory>

namespace plat {

// Null when no desktop can be opened (no display).
VLSDLHOST_EXPORT std::unique_ptr<Host> CreateDesktopHost(int width, int height);
// The desktop window's native X11 window id, for tests that look at the X
// server (0 when not on X11).
VLSDLHOST_TEST_EXPORT unsigned long DesktopWindowIdForTesting(Host* host);

}  // namespace plat
