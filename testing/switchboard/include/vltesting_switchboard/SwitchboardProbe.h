// A look into the switchboard's static state for tests that cannot see it
// through the doubles: which receivers are registered (in order), which
// packets still wait for their reply, and the network flag put back as it is
// at load.
#pragma once

#include <Crossway/QVInter_Proto.h>

#include <vector>

namespace vltest {

class SwitchboardProbe {
public:
    static std::vector<QVInter_TCPProtoReceiver*> TcpReceivers();
    static std::vector<QVInter_HTTPProtoReceiver*> HttpReceivers();

    // Whether (connection id, serial) was recorded by a send and is neither
    // answered nor closed yet. Looking does not use the record up.
    static bool IsTcpPending(unsigned nConnID, unsigned nSerialNo);
    static bool IsHttpPending(unsigned nConnID, unsigned nSerialNo);

    // Network flag back to "up", as at load, so that one test's network
    // failure does not reach the next test.
    static void ResetNetStatus();
};

}  // namespace vltest
