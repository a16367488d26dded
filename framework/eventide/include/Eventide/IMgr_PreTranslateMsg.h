// Pre-translation of the main message loop's messages.
#pragma once

#include <Eventide/EventideExport.h>
#include <platform/facade.h>

struct MSG;
class Mgr_PreTranslateMsg;

// Joins the offer list in its constructor and leaves it in its destructor;
// construct and destroy it on the thread of the main message loop.
class EVENTIDE_EXPORT OMPreMsgReceiver {
public:
    OMPreMsgReceiver();
    virtual ~OMPreMsgReceiver();
    OMPreMsgReceiver(const OMPreMsgReceiver&) = delete;
    OMPreMsgReceiver& operator=(const OMPreMsgReceiver&) = delete;

    // True when the message is consumed; later handlers are then not asked.
    virtual bool PreTranslateMsg(MSG* message) = 0;
};

class EVENTIDE_EXPORT IMgr_PreTranslateMsg {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();

    static bool AddHandler(OMPreMsgReceiver* receiver);
    static bool RemoveHandler(OMPreMsgReceiver* receiver);
    // Offers the message in registration order; true at the first consumer.
    static bool TranslateMsg(MSG* message);

private:
    static plat::FacadeSlot<Mgr_PreTranslateMsg> ms_pImpl;
};
