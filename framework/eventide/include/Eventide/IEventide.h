// Start and stop of the event module as a whole.
#pragma once

#include <Eventide/EventideExport.h>

class EVENTIDE_EXPORT IEventide {
public:
    // Creates, each once: the pre-translate list, the event manager, the timer
    // manager and its thread, the trigger manager and its thread, and the
    // timer-task thread.
    static void Init();
    // Tears everything down again; receivers should be gone by then.
    static void UnInit();
    // From now on nothing is delivered; raising still reaches the
    // pre-receiver. Never undone.
    static void Stop();
    static bool IsInited();
    static bool IsStoped();
};
