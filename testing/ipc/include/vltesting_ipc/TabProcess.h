// The frame of a tab program in the two-process tests: its command line, the
// message queue, the bus, the event module and the group link, brought up
// and taken down in the order a tab process needs. The program binds its own
// handlers (under its own owner) after Start and unbinds them before the
// frame goes.
#pragma once

#include <functional>

namespace vltest {

class TabProcess {
public:
    TabProcess() = default;
    TabProcess(const TabProcess&) = delete;
    TabProcess& operator=(const TabProcess&) = delete;
    // Takes down what Start brought up, in reverse order.
    ~TabProcess();

    // False for a command line that is not a tab's (the program then exits
    // with 2, having started nothing).
    bool Start(int argc, char** argv);
    // The main's order to end (exit code 1 on the exit channel) ends Loop,
    // after `onExit` when given; with `ignore` the tab stays (a tab that does
    // not obey, for the main's fallback).
    void EndOnExitOrder(bool ignore = false, std::function<void()> onExit = {});
    // Dispatches this thread's messages until the loop is told to end.
    void Loop();

private:
    bool m_started = false;
    int m_owner = 0;
};

}  // namespace vltest
