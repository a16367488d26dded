// The places of the start-up steps, the shutdown steps, the clear-on-close
// list and the server-command bindings. Each place names the static function
// that fills it; a place whose facade has not been built yet stays empty and
// is skipped. The order of every list is fixed.
#pragma once

#include <Conductor/ConductorExport.h>
#include <Linkhouse/ICS_ProtocolInterface.h>

#include <cstdint>
#include <span>

namespace cc_table {

struct StepPlace {
    const char* place;
    void (*fn)();
};

enum class Conn : std::uint8_t { Login = 1, Trade = 2, Quote = 4 };
enum class Kind : std::uint8_t { Answer, BinAnswer, Push, BinPush };
// ensure: the handler creates its implementation first; present: it passes
// the reply on only when the implementation exists; always: unconditionally.
enum class Style : std::uint8_t { Ensure, Present, Always };

struct Handler {
    CSAnswerFunc answer = nullptr;
    CSBinAnswerFunc binAnswer = nullptr;
    CSPushFunc push = nullptr;
    CSBinPushFunc binPush = nullptr;
    bool Empty() const { return !answer && !binAnswer && !push && !binPush; }
};

struct BindPlace {
    std::uint16_t cmd;
    Conn conn;
    Kind kind;
    Style style;
    const char* place;
    Handler handler;
};

// Test hook: stand-ins fill the empty places and empty them again.
CONDUCTOR_TEST_EXPORT std::span<StepPlace> StartPlacesForTesting();
CONDUCTOR_TEST_EXPORT std::span<StepPlace> StopPlacesForTesting();
CONDUCTOR_TEST_EXPORT std::span<StepPlace> ClearOnClosePlacesForTesting();
CONDUCTOR_TEST_EXPORT std::span<BindPlace> BindPlacesForTesting();
// A service of a facade not built yet that the control center calls outside
// the lists: the server-time probe of the subscription events.
CONDUCTOR_TEST_EXPORT StepPlace& ServerTimeProbePlaceForTesting();

}  // namespace cc_table
