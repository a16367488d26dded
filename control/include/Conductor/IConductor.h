// The spine of the control center: creates every feature implementation in
// a fixed order at start-up, destroys them at exit, binds the server
// commands to their handlers, tells the quote-connection requests when that
// connection closes, and keeps the request-cookie to account maps.
#pragma once

#include <Conductor/ConductorExport.h>

#include <cstdint>

class CONDUCTOR_EXPORT IConductor {
public:
    virtual ~IConductor();

    // Creates what does not exist yet; safe to call twice.
    static void Init();
    // Destroys what exists and clears its pointer; safe to call twice.
    static void UnInit();
    // Binds the server commands to their handlers. Repeating it adds no
    // second delivery (the connection facades keep one binding per command
    // and handler).
    static void InitNetCallBackImpl();
    static void ClearCSQuoteReqOnClose();

    static void AddCookieAccIDPair_DataConn(std::uint32_t cookie, std::uint64_t accId);
    static void AddCookieAccIDPair_TradeConn(std::uint32_t cookie, std::uint64_t accId);
    // Returns the account of a cookie (0 when none) and forgets the pair.
    static std::uint64_t GetAccIDByCookie_DataConn(std::uint32_t cookie);
    static std::uint64_t GetAccIDByCookie_TradeConn(std::uint32_t cookie);
    static void ClearCookieAccIDMap();
};

// The framework extension: forwards every framework event the protocol
// center raises to the other processes of the main/tab group.
class CONDUCTOR_EXPORT ICC_K7R_Ex {
public:
    static void Init();
    static void UnInit();
    static void SetCallBack() {}
    CONDUCTOR_TEST_ONLY static bool ExistsForTesting();
};
