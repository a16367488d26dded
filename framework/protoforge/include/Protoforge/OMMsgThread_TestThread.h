// A self-test of the event module: a message thread whose receiver, made on
// that thread, runs a repeating 1000 ms timer 111 (P1 to P5 = 1 to 5,
// ExParam "abc"), takes test event 1111 and answers it with three delayed
// events 1112 (after 3000, 3100 and 3200 ms). Each delivery prints one line
// on the output stream (standard output unless a test sets another).
#pragma once

#include <Bedrock/OMMsgThread.h>
#include <Protoforge/ProtoforgeExport.h>

#include <iosfwd>

class EventideReceiver;

class PROTOFORGE_EXPORT OMMsgThread_TestThread : public OMMsgThread {
public:
    OMMsgThread_TestThread() = default;
    ~OMMsgThread_TestThread() override;

    // On the new thread: creates the test receiver and keeps it.
    void OnCreateThread() override;
    // On the thread, after its loop: deletes the receiver.
    void OnDeleteThread() override;

    // Creates the test thread object and starts its thread (once); true when
    // it runs.
    static bool InitTest();
    // Stops the thread and deletes the object.
    static void UnInitTest();
    // Raises test event 1111 (value 12345, P1 111, a text ExParam), posted.
    static void NotifyTestEvent();
    // The test thread's id; 0 while none runs.
    static std::uint64_t TestThreadID();
    // Where the lines go; null restores standard output. Any thread.
    static void SetOutputStream(std::ostream* pStream);

private:
    EventideReceiver* m_pReceiver = nullptr;
    static OMMsgThread_TestThread* ms_pTestThread;
};
