// The adapter center's part in a quote connection's close, as a stand-in:
// while it lives, a close of connection 4 (Quote) announced on bus channel 3
// clears the control center's quote-connection requests. Counts the closes
// it handled.
#pragma once

#include <Common/IMessageDispatch.h>
#include <Conductor/IConductor.h>

namespace vltest {

class AdapterCenterStandIn {
public:
    static constexpr unsigned kCloseChannel = 3;
    static constexpr unsigned kQuoteConnection = 4;

    AdapterCenterStandIn() {
        qv_common::IMessageDispatch::Bind(
            kCloseChannel,
            [this](unsigned, unsigned code, qv_common::MsgBodyPtr) {
                if (code != kQuoteConnection) return;
                ++closes;
                IConductor::ClearCSQuoteReqOnClose();
            },
            this);
    }
    ~AdapterCenterStandIn() { qv_common::IMessageDispatch::UnBind(this); }
    AdapterCenterStandIn(const AdapterCenterStandIn&) = delete;
    AdapterCenterStandIn& operator=(const AdapterCenterStandIn&) = delete;

    int closes = 0;
};

}  // namespace vltest
