// Relayed tab messages as a tab process's connection layer takes them: the
// first byte picks the message (login state, closed connection, relayed
// reply or push, server time), the rest is the msg_body envelope. The
// trade, data, login and quote facades exist without connections.
#include <Linkhouse/ICSTabrelay.h>
#include <Linkhouse/ICS_ProtocolInterface.h>

#include <cstdint>
#include <memory>

#include "vlqv_msg.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        ICSTabrelay::CreateInstance();
        ICS_LoginProtocolInterface::GetInstance();
        ICS_TradeProtocolInterface::GetInstance();
        ICS_DataProtocolInterface::GetInstance();
        ICS_QuoteProtocolInterface::GetInstance();
        return true;
    }();
    (void)ready;
    if (size < 1 || size > 1 << 16) return 0;
    static const unsigned kIds[] = {18, 19, 20, 22};
    const unsigned id = kIds[data[0] % 4];
    auto body = std::make_shared<vlqv_msg::msg_body>();
    if (!body->ParseFromArray(data + 1, int(size - 1))) return 0;
    ICSTabrelay::Handle(id, body);
    return 0;
}
