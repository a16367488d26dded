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

#include "odr_sys_interface.pb.h"

namespace vltest {

bool TradeOrderBook::Reply(const SentPacket& packet, const google::protobuf::MessageLite& rsp, Fate fate) {
    switch (fate) {
        case Fate::Answer: return m_server.Answer(packet, rsp);
        case Fate::Drop: return true;
        case Fate::TimeOut: return m_server.Fail(packet, QV_ProtoRet_TimeOut);
        case Fate::Duplicate:
            m_server.Answer(packet, rsp);
            return m_server.Answer(packet, rsp);
        case Fate::Close: m_server.Close(); return true;
    }
    return false;
}

int TradeOrderBook::Serve(unsigned nCmd, Fate fate) {
    int nHandled = 0;
    for (const SentPacket& packet : m_server.Requests(nCmd)) {
        if (!m_handled.insert(packet.ReqKey()).second) continue;
        ++nHandled;
        switch (nCmd) {
            case 4701: {
                order_sys_interface::OrderNewReq req;
                req.ParseFromString(packet.body);
                ++m_nPlaces;
                odr_sys_cmn::Order o;
                const std::string strID = "S" + std::to_string(m_nNextID++);
                const bool bTrigger = req.trigger_info().trigger_type() != 0;
                o.set_order_id(strID);
                o.set_text(req.local_id());
                o.set_side(req.trade_side());
                o.set_market(1);
                o.set_symbol(req.code());
                o.set_order_type(req.order_type());
                o.set_qty(req.has_qty() ? req.qty() : req.trigger_info().order_qty());
                o.set_price(req.has_price() ? req.price() : "0");
                o.set_create_time(1700000000000000ULL);
                o.set_update_time(1700000000000000ULL);
                o.set_order_status(1);
                o.set_version(1);
                o.set_security_type(req.header().security_type());
                o.set_flag_30(0);
                o.set_lot_type(req.lot_type());
                o.set_currency(1);
                o.set_cum_qty("0");
                o.set_avg_fill_price("0");
                o.set_list_kind(bTrigger ? 2 : 1);
                if (bTrigger) *o.mutable_trigger_info() = req.trigger_info();
                m_orders[strID] = o;
                order_sys_interface::OrderNewRsp rsp;
                *rsp.mutable_header() = TradeServerDouble::ReplyHeader(m_nAccID);
                rsp.set_result_code(0);
                rsp.set_order_id(strID);
                Reply(packet, rsp, fate);
                break;
            }
            case 4703: {
                order_sys_interface::OrderCancelReq req;
                req.ParseFromString(packet.body);
                order_sys_interface::OrderCancelRsp rsp;
                *rsp.mutable_header() = TradeServerDouble::ReplyHeader(m_nAccID);
                auto it = m_orders.find(req.order_id());
                rsp.set_result_code(it == m_orders.end() ? 1 : 0);
                if (it != m_orders.end()) {
                    it->second.set_order_status(3);
                    it->second.set_version(it->second.version() + 1);
                }
                Reply(packet, rsp, fate);
                break;
            }
            case 4708: {
                order_sys_interface::OrderListReq req;
                req.ParseFromString(packet.body);
                std::vector<const odr_sys_cmn::Order*> list;
                for (const auto& [id, o] : m_orders) {
                    const std::uint32_t kind = o.list_kind();
                    if ((req.cond_order() == 1 && (kind == 2 || kind == 3)) ||
                        (req.cond_order() == 0 && (kind == 1 || kind == 3)))
                        list.push_back(&o);
                }
                const std::size_t nFirst = req.page_flag().empty() ? 0 : std::stoul(req.page_flag());
                const std::size_t nSize = m_nPageSize > 0 ? static_cast<std::size_t>(m_nPageSize) : list.size();
                order_sys_interface::OrderListRsp rsp;
                *rsp.mutable_header() = TradeServerDouble::ReplyHeader(m_nAccID);
                rsp.set_result_code(0);
                for (std::size_t i = nFirst; i < list.size() && i < nFirst + nSize; ++i)
                    *rsp.add_order_list() = *list[i];
                const bool bLast = nFirst + nSize >= list.size();
                rsp.set_if_last_page(bLast);
                rsp.set_next_page_flag(bLast ? "" : std::to_string(nFirst + nSize));
                Reply(packet, rsp, fate);
                break;
            }
            case 4707: {
                order_sys_interface::OrderDetailReq req;
                req.ParseFromString(packet.body);
                order_sys_interface::OrderDetailRsp rsp;
                *rsp.mutable_header() = TradeServerDouble::ReplyHeader(m_nAccID);
                rsp.set_result_code(0);
                for (const std::string& id : req.order_id_list()) {
                    auto it = m_orders.find(id);
                    if (it != m_orders.end()) *rsp.add_order_list() = it->second;
                }
                Reply(packet, rsp, fate);
                break;
            }
            case 4718: {
                order_sys_interface::OrderOpResultReq req;
                req.ParseFromString(packet.body);
                order_sys_interface::OrderOpResultRsp rsp;
                *rsp.mutable_header() = TradeServerDouble::ReplyHeader(m_nAccID);
                rsp.set_result_code(0);
                for (const std::string& id : req.req_id_list()) {
                    odr_sys_cmn::RequsetResult* r = rsp.add_result_list();
                    r->set_req_id(id);
                    r->set_req_result(0);
                }
                Reply(packet, rsp, fate);
                break;
            }
            default: --nHandled; break;
        }
    }
    return nHandled;
}

int TradeOrderBook::ServeQueries() {
    int n = 0;
    for (int nRound = 0; nRound < 100; ++nRound) {
        const int nRoundHandled = Serve(4708) + Serve(4707) + Serve(4718);
        if (nRoundHandled == 0) break;
        n += nRoundHandled;
    }
    return n;
}

bool TradeOrderBook::PushNotice(std::uint32_t nType, const std::vector<std::string>& orderIDs,
                                bool bWithOrders) const {
    odr_sys_cmn::NotifyMsg msg;
    *msg.mutable_msg_header() = TradeServerDouble::ReplyHeader(m_nAccID);
    msg.set_notice_type(nType);
    for (const std::string& id : orderIDs) {
        msg.add_order_ids(id);
        auto it = m_orders.find(id);
        if (bWithOrders && it != m_orders.end()) *msg.add_orders() = it->second;
    }
    return m_server.Push(4716, msg);
}

}  // namespace vltest
