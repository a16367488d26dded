#include <vltesting_trade/TradeServerDouble.h>

namespace vltest {

SentPacket TradeServerDouble::Last(unsigned nCmd) const {
    const std::vector<SentPacket> packets = Requests(nCmd);
    return packets.empty() ? SentPacket{} : packets.back();
}

bool TradeServerDouble::LastRequest(unsigned nCmd, google::protobuf::MessageLite& msg,
                                    SentPacket* pPacket) const {
    const std::vector<SentPacket> packets = Requests(nCmd);
    if (packets.empty()) return false;
    if (pPacket) *pPacket = packets.back();
    return msg.ParseFromString(packets.back().body);
}

bool TradeServerDouble::Answer(const SentPacket& packet,
                               const google::protobuf::MessageLite& rsp) const {
    std::string body;
    rsp.SerializePartialToString(&body);
    return AnswerBytes(packet, body);
}

bool TradeServerDouble::AnswerBytes(const SentPacket& packet, const std::string& body) const {
    return m_trade.Reply(packet, QV_ProtoRet_SvrReply, body);
}

bool TradeServerDouble::Fail(const SentPacket& packet, QV_ProtoRet enRet) const {
    return m_trade.Reply(packet, enRet);
}

bool TradeServerDouble::Push(unsigned nCmd, const google::protobuf::MessageLite& notice) const {
    std::string body;
    notice.SerializePartialToString(&body);
    return m_trade.Push(nCmd, body);
}

odr_sys_cmn::MsgHeader TradeServerDouble::ReplyHeader(std::uint64_t nAccID) {
    odr_sys_cmn::MsgHeader header;
    header.set_req_id("server");
    header.set_account_id(nAccID);
    return header;
}

}  // namespace vltest
