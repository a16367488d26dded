// Starts, clears and stops the business center's modules together.
#pragma once

#include <Dealhouse/DealhouseExport.h>

#include <cstddef>

class DEALHOUSE_EXPORT IDealhouse {
public:
    // Registers every module's Init, UnInit and Clear, then runs the Inits in
    // order. The protocol center must already be running.
    static void InitAll();
    // Forgets per-login state (subscription owners); the modules stay.
    static void ClearAll();
    // Runs the UnInits in order and forgets the registrations.
    static void UnInitAll();

    // Functions on the init list (registrations accumulate over InitAll calls).
    DEALHOUSE_TEST_ONLY static std::size_t InitListSizeForTesting();
};
