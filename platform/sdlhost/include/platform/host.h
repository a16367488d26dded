// A host shows the virtual screen somewhere and feeds input into the
// window system (plat::Input*). The narrow interface every host has.
#pragma once

#include <platform/types.h>

namespace plat {

class Host {
public:
    virtual ~Host() = default;
    // Waits up to `milliseconds` of real time for events from the desktop
    // and delivers them; whether any arrived.
    virtual bool WaitEvents(DWORD milliseconds) = 0;
    // Ends a WaitEvents early (from any thread).
    virtual void Wake() = 0;
    // Shows what changed on the virtual screen (screen coordinates).
    virtual void Present(const RECT& damage) = 0;
};

}  // namespace plat
