// The HK/US trade server as the client's tests see it: every request the
// client sends on the trade connection is read back as its wire message, and
// the test answers it with a message, a connection-layer failure, a second
// copy of the same answer, or a close of the connection.
#pragma once

#include <vltesting_switchboard/FakeProtoSenders.h>

#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <string>
#include <vector>

#include "odr_sys_cmn.pb.h"

namespace vltest {

class TradeServerDouble {
public:
    explicit TradeServerDouble(FakeTCPSender& trade) : m_trade(trade) {}

    // Every packet of the command, in send order.
    std::vector<SentPacket> Requests(unsigned nCmd) const { return m_trade.SentWithCmd(nCmd); }
    std::size_t Count(unsigned nCmd) const { return Requests(nCmd).size(); }
    // The latest packet of the command (a default one when none was sent).
    SentPacket Last(unsigned nCmd) const;
    // The latest request of the command read as its message; false when none
    // was sent or it does not parse.
    bool LastRequest(unsigned nCmd, google::protobuf::MessageLite& msg,
                     SentPacket* pPacket = nullptr) const;

    // A reply body: the answer's bytes (-33333).
    bool Answer(const SentPacket& packet, const google::protobuf::MessageLite& rsp) const;
    bool AnswerBytes(const SentPacket& packet, const std::string& body) const;
    // A failure of the connection layer: time-out, lost connection, other.
    bool Fail(const SentPacket& packet, QV_ProtoRet enRet) const;
    // The server's notice.
    bool Push(unsigned nCmd, const google::protobuf::MessageLite& notice) const;
    void Close() const { m_trade.Close(); }

    // The header a server reply carries for the account.
    static odr_sys_cmn::MsgHeader ReplyHeader(std::uint64_t nAccID);

private:
    FakeTCPSender& m_trade;
};

}  // namespace vltest
