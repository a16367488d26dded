// The in-process message bus. Every handler, delayed task and timer runs on
// the user-interface thread (the thread that called Init), whatever thread
// sent the message; callers on other threads rely on this hop.
#pragma once

#include <Common/CommonExport.h>

#include <functional>
#include <memory>

namespace vlqv_msg {
class msg_body;
}

namespace qv_common {

// Bodies are shared: every handler gets a copy of the pointer, and a body may
// be absent when the code alone is the message.
using MsgBodyPtr = std::shared_ptr<vlqv_msg::msg_body>;
using MsgHandler = std::function<void(unsigned channel, unsigned code, MsgBodyPtr body)>;
using MsgTask = std::function<void(MsgBodyPtr body)>;
using MsgTimerTask = std::function<void(unsigned timerId)>;

class COMMON_EXPORT IMessageDispatch {
public:
    // Init on the UI thread, before any other call; UnInit there as well.
    static bool Init();
    static void UnInit();
    static bool IsInited();

    // The handler receives every later message of the channel. Handlers of a
    // channel run in the order they were bound.
    static bool Bind(unsigned channel, MsgHandler handler, const void* owner);

    // Synchronous: every binder has run before the call returns (a sender on
    // another thread waits for the UI thread); the result is the number of
    // handlers run. Otherwise queued to the UI thread; the result is 1 when
    // queued, 0 when not. The form without a code takes it from wParam.
    static unsigned Send(unsigned channel, unsigned code, MsgBodyPtr body, bool sync);
    static unsigned Send(unsigned channel, MsgBodyPtr body, bool sync);

    // Runs the task later on the UI thread (with no body).
    static bool Asyn(MsgTask task, const void* owner);
    // Runs the task once with the body after `ms` milliseconds; returns the
    // id for Cancle, 0 on failure.
    static unsigned Delay(unsigned ms, MsgTask task, const void* owner, MsgBodyPtr body);
    static bool Cancle(unsigned delayId);

    // Calls the task with the timer id every `ms` until killed; setting an
    // owner's timer id again restarts it.
    static bool SetTimer(unsigned timerId, unsigned ms, MsgTimerTask task, const void* owner);
    static bool KillTimer(unsigned timerId, const void* owner);

    // Removes the owner's binding of one channel, or every binding, pending
    // task, delay and timer of the owner. Owners call it before they die.
    static void UnBind(unsigned channel, const void* owner);
    static void UnBind(const void* owner);
};

// Binds member functions of one object and unbinds them all when destroyed.
template <class T>
class MsgReceiver {
public:
    using Method = void (T::*)(unsigned channel, unsigned code, MsgBodyPtr body);

    explicit MsgReceiver(T* owner) : m_owner(owner) {}
    ~MsgReceiver() { IMessageDispatch::UnBind(m_owner); }
    MsgReceiver(const MsgReceiver&) = delete;
    MsgReceiver& operator=(const MsgReceiver&) = delete;

    bool Bind(unsigned channel, Method method) {
        T* owner = m_owner;
        return IMessageDispatch::Bind(
            channel,
            [owner, method](unsigned ch, unsigned code, MsgBodyPtr body) {
                (owner->*method)(ch, code, std::move(body));
            },
            owner);
    }

private:
    T* m_owner;
};

}  // namespace qv_common
