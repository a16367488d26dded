// Feeds arbitrary server answers to the HK/US trade modules through the
// whole reply path (switchboard, protocol center, module, data center). The
// leading byte picks the request that is sent first; the rest is the body of
// its reply: the framed account list (2008), fund, positions, positions of a
// code, assets, statistics, heartbeat, unlock, token unlock, cipher exchange,
// the deal replies (today's list, a period, one order, a batch), the maximum
// quantity, the chart's order and fill markers, the order replies (a place,
// today's order list, a batch, operation results, history and its dates) and the trade notice,
// which arrives as a push instead of a reply.
#include <Crossway/QVInter_Proto.h>
#include <Eventide/IEventide.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_AccList.h>
#include <Protoforge/IQVProto_Trd_HKCC_Acc.h>
#include <Protoforge/IQVProto_Trd_HKCC_Deal.h>
#include <Protoforge/IQVProto_Trd_HKCC_DottingOrder.h>
#include <Protoforge/IQVProto_Trd_HKCC_DottingOrderFill.h>
#include <Protoforge/IQVProto_Trd_HKCC_MaxQty.h>
#include <Protoforge/IQVProto_Trd_HKCC_HeartBeat.h>
#include <Protoforge/IQVProto_Trd_HKCC_Order.h>
#include <Protoforge/IQVProto_Trd_HKCC_Statistics.h>
#include <Protoforge/IQVProto_Trd_UnlockTrade.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>

#include <cstdint>
#include <list>

namespace {

constexpr std::uint64_t kUser = 42;
constexpr std::uint64_t kAcc = 1001;

// The trade connection: accepts every send and remembers the last packet.
class LoopSender : public QVInter_TCPProtoSender {
public:
    bool Send(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo, const char*, int, const char*,
              int) override {
        m_nCmd = nCmd;
        *pConnID = 2;
        *pSerialNo = ++m_nSerial == 0 ? ++m_nSerial : m_nSerial;
        return true;
    }
    unsigned m_nCmd = 0;
    unsigned m_nSerial = 0;
};

std::uint64_t s_nStock = 0;

void IgnoreEvent(unsigned, unsigned, const OMLParam&, bool) {}

LoopSender& Setup() {
    static LoopSender* pSender = [] {
        IEventide::Init();
        ITallyhouse::InitAll();
        // The main process: only it acts on trade notices.
        IProtoforge::SetMain(true);
        IProtoforge::InitAll();
        IProtoforge::RegisterCallBack_NotifyEventideent(&IgnoreEvent);
        auto* p = new LoopSender;
        IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Trade, p);
        return p;
    }();
    return *pSender;
}

void ResetAccounts() {
    IQVData_LoginUser::SetUserID(kUser);
    Qdt_Trd_AccItem item;
    item.accountId = kAcc;
    item.tradeMarket = QV_AccMarket_HK;
    item.ownerUserId = kUser;
    IQVData_Trd_AccList::SetAccList(kUser, std::list<Qdt_Trd_AccItem>{item});
    IQVData_Trd_AccList::SetAccTrdLockState(kAcc, false);
    IQVData_Trd_AccList::SetAccCipher(kAcc, "0123456789abcdef", 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoopSender& sender = Setup();
    if (size < 1) return 0;
    ResetAccounts();
    sender.m_nCmd = 0;
    if (data[0] % 24 == 21) {
        IQVInter_TCPProto::OnRecvPush(4716, 2, reinterpret_cast<const char*>(data + 1),
                                      static_cast<int>(size - 1));
        return 0;
    }
    switch (data[0] % 24) {
        case 0: IQVProto_Trd_AccList::QueryAccList(kUser); break;
        case 1: IQVProto_Trd_HKCC_Acc::QueryFund(kAcc, false); break;
        case 2: IQVProto_Trd_HKCC_Acc::QueryPosition(kAcc, true); break;
        case 3: IQVProto_Trd_HKCC_Acc::QueryPositionByCode(kAcc, u"00700"); break;
        case 4: IQVProto_Trd_HKCC_Acc::QueryAsset(kAcc); break;
        case 5: IQVProto_Trd_HKCC_Statistics::QueryStatistics(kAcc, false); break;
        case 6:
            IQVProto_Trd_HKCC_HeartBeat::StartHeartBeat(kAcc);
            IQVProto_Trd_HKCC_HeartBeat::SendHeartBeat();
            break;
        case 7: IQVProto_Trd_UnlockTrade::UnlockOrLockTrade(kAcc, true, u"pwd"); break;
        case 8: IQVProto_Trd_UnlockTrade::UnlockTradeByToken(kAcc, u"123456", "sig"); break;
        case 9: IQVProto_Trd_UnlockTrade::UpdateCipher("0123456789abcdef", 16); break;
        case 10: IQVProto_Trd_HKCC_Deal::QueryDealList(kAcc); break;
        case 11: IQVProto_Trd_HKCC_Deal::QueryHistoryDealList(kAcc, 1, 2); break;
        case 12: IQVProto_Trd_HKCC_Deal::QueryOrderDeals(kAcc, "o1", 1); break;
        case 13: IQVProto_Trd_HKCC_Deal::QueryDealsByBatch(kAcc, {"d1", "d2"}, 1); break;
        case 14: IQVProto_Trd_HKCC_MaxQty::QueryMaxQty(kAcc, u"00700", u"1", 0, 1, 1, 1); break;
        // A fresh stock each time, so the span cache never answers instead.
        case 15:
            IQVProto_Trd_HKCC_DottingOrder::QueryDottingOrderList(kAcc, u"00700", ++s_nStock, 1, 2, 0, 0);
            break;
        case 17: {
            ProtoParam_Trd_HKCC_PlaceOrder place;
            place.enTradeSide = 1;
            place.enOrderType = 1;
            place.szCode[0] = u'7';
            place.szQty[0] = u'1';
            IQVProto_Trd_HKCC_Order::PlaceOrder(kAcc, place);
            break;
        }
        case 18: IQVProto_Trd_HKCC_Order::QueryOrderList(kAcc); break;
        case 19: IQVProto_Trd_HKCC_Order::QueryOrdersByBatch(kAcc, {"S1", "S2"}, 1); break;
        case 20: IQVProto_Trd_HKCC_Order::QueryOrdersOpResult(kAcc, {"r1"}, 1); break;
        case 22: IQVProto_Trd_HKCC_Order::QueryHistoryOrderList(kAcc, 1, 2, false); break;
        case 23: IQVProto_Trd_HKCC_Order::QueryHistoryDatesInYear(kAcc, 2020); break;
        case 16:
            IQVProto_Trd_HKCC_DottingOrderFill::QueryDottingOrderFillList(kAcc, u"00700", ++s_nStock, 1,
                                                                          2, 0, 0);
            break;
        default: break;
    }
    if (sender.m_nCmd == 0) return 0;
    IQVInter_TCPProto::OnRecvReply(sender.m_nCmd, 2, sender.m_nSerial, QV_ProtoRet_SvrReply,
                                   reinterpret_cast<const char*>(data + 1),
                                   static_cast<int>(size - 1), 0);
    return 0;
}
