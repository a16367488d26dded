// A self-test of the event module: a message thread whose receiver, made on
// that thread, takes test events 1111 and 1112 and answers 1111 by arming a
// one-shot 1000 ms timer 111 (P1 to P5 = 1 to 5, ExParam "abc"). Everything
// it sees is logged on channel 2 (tag "Test").
#pragma once

#include <Bedrock/OMMsgThread.h>
#include <Protoforge/ProtoforgeExport.h>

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

private:
    EventideReceiver* m_pReceiver = nullptr;
    static OMMsgThread_TestThread* ms_pTestThread;
};
