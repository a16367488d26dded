// Kernel events over the platform's events; waits follow the platform clock.
#include <Bedrock/XEvent.h>

#include <Bedrock/OMWarn.h>

#include <platform/kernel.h>

HANDLE XEvent_Create(bool autoReset, bool initiallySet) {
    HANDLE e = CreateEventW(nullptr, autoReset ? FALSE : TRUE, initiallySet ? TRUE : FALSE, nullptr);
    if (!e) OM_WARN();
    return e;
}

bool XEvent_Set(HANDLE event) {
    if (!event || !SetEvent(event)) {
        OM_WARN();
        return false;
    }
    return true;
}

bool XEvent_Reset(HANDLE event) {
    if (!event || !ResetEvent(event)) {
        OM_WARN();
        return false;
    }
    return true;
}

int XEvent_Wait(HANDLE event, unsigned ms) {
    if (!event) {
        OM_WARN();
        return -1;
    }
    switch (WaitForSingleObject(event, ms == 0 ? INFINITE : ms)) {
        case WAIT_OBJECT_0: return 1;
        case WAIT_TIMEOUT: return 0;
        default: OM_WARN(); return -1;
    }
}

void XEvent_Delete(HANDLE event) {
    if (!event || !CloseHandle(event)) OM_WARN();
}
