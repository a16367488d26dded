// Kernel events. Until the platform layer's own events are available they
// are built here on a mutex and a condition variable, with the same rules.
#include <Bedrock/XEvent.h>

#include <Bedrock/OMWarn.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

struct XEventObject {
    std::mutex lock;
    std::condition_variable changed;
    bool autoReset;
    bool set;
};

XEventObject* Get(HANDLE h) { return static_cast<XEventObject*>(h); }

}  // namespace

HANDLE XEvent_Create(bool autoReset, bool initiallySet) {
    auto* e = new (std::nothrow) XEventObject{{}, {}, autoReset, initiallySet};
    if (!e) OM_WARN();
    return e;
}

bool XEvent_Set(HANDLE event) {
    XEventObject* e = Get(event);
    if (!e) {
        OM_WARN();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(e->lock);
        e->set = true;
    }
    if (e->autoReset) e->changed.notify_one();
    else e->changed.notify_all();
    return true;
}

bool XEvent_Reset(HANDLE event) {
    XEventObject* e = Get(event);
    if (!e) {
        OM_WARN();
        return false;
    }
    std::lock_guard<std::mutex> guard(e->lock);
    e->set = false;
    return true;
}

int XEvent_Wait(HANDLE event, unsigned ms) {
    XEventObject* e = Get(event);
    if (!e) {
        OM_WARN();
        return -1;
    }
    std::unique_lock<std::mutex> guard(e->lock);
    const auto isSet = [e] { return e->set; };
    if (ms == 0) {
        e->changed.wait(guard, isSet);
    } else if (!e->changed.wait_for(guard, std::chrono::milliseconds(ms), isSet)) {
        return 0;
    }
    if (e->autoReset) e->set = false;
    return 1;
}

void XEvent_Delete(HANDLE event) {
    if (!event) {
        OM_WARN();
        return;
    }
    delete Get(event);
}
