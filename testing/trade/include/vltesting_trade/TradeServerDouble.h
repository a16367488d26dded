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

#include <map>
#include <set>

namespace vltest {

// An HK/US order book behind the scripted server: it takes the client's
// order requests as the real server would (places, cancels, list and batch
// queries, operation results) and lets the test decide each answer's fate.
class TradeOrderBook {
public:
    enum class Fate {
        Answer,     // the reply arrives
        Drop,       // the server acted, the reply never arrives
        TimeOut,    // the server acted, the connection layer reports -10000
        Duplicate,  // the reply arrives twice
        Close,      // the server acted, then the connection closes
    };

    TradeOrderBook(TradeServerDouble& server, std::uint64_t nAccID) : m_server(server), m_nAccID(nAccID) {}

    // Handles every request of the command not handled before, in send
    // order; returns how many were handled.
    int Serve(unsigned nCmd, Fate fate = Fate::Answer);
    // Serves the list, batch and results queries that are waiting.
    int ServeQueries();

    // The server's notice naming orders (types 1, 3, 4, 6, 8, 9 as the test
    // picks), carrying the orders when bWithOrders.
    bool PushNotice(std::uint32_t nType, const std::vector<std::string>& orderIDs, bool bWithOrders) const;

    const std::map<std::string, odr_sys_cmn::Order>& Orders() const { return m_orders; }
    std::size_t PlacesSeen() const { return m_nPlaces; }
    // Pages of the order list the server answers with (1 by default).
    void SetListPageSize(int n) { m_nPageSize = n; }

private:
    bool Reply(const SentPacket& packet, const google::protobuf::MessageLite& rsp, Fate fate);

    TradeServerDouble& m_server;
    std::uint64_t m_nAccID;
    std::map<std::string, odr_sys_cmn::Order> m_orders;
    std::set<std::uint64_t> m_handled;
    std::size_t m_nPlaces = 0;
    int m_nNextID = 1;
    int m_nPageSize = 0;  // 0: one page
};

}  // namespace vltest
