#include <vltesting_switchboard/SwitchboardProbe.h>

namespace vltest {

namespace {

// The switchboard keeps its bookkeeping protected; a derived class may read it.
template <typename Proto>
struct Inside : Proto {
    static auto Receivers() {
        OMCriticalSectionAutoEL guard(&Proto::ms_safe_Receive);
        return Proto::ms_vectImpl_Receiver;
    }
    static bool IsPending(unsigned nConnID, unsigned nSerialNo) {
        return Proto::IsReplayPackOK(nConnID, nSerialNo, false);
    }
};

struct TcpInside : Inside<IQVInter_TCPProto> {
    static void ResetNetStatus() {
        OMCriticalSectionAutoEL guard(&ms_safe_Receive);
        ms_bNetStatus = true;
    }
};

}  // namespace

std::vector<QVInter_TCPProtoReceiver*> SwitchboardProbe::TcpReceivers() {
    return Inside<IQVInter_TCPProto>::Receivers();
}

std::vector<QVInter_HTTPProtoReceiver*> SwitchboardProbe::HttpReceivers() {
    return Inside<IQVInter_HTTPProto>::Receivers();
}

bool SwitchboardProbe::IsTcpPending(unsigned nConnID, unsigned nSerialNo) {
    return Inside<IQVInter_TCPProto>::IsPending(nConnID, nSerialNo);
}

bool SwitchboardProbe::IsHttpPending(unsigned nConnID, unsigned nSerialNo) {
    return Inside<IQVInter_HTTPProto>::IsPending(nConnID, nSerialNo);
}

void SwitchboardProbe::ResetNetStatus() {
    TcpInside::ResetNetStatus();
}

}  // namespace vltest
