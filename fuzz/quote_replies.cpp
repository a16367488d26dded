// Quote server bodies through the registered reply callbacks and push
// entries of the K-line, broker monitor, forecast, view-follow and market
// event-notice, Stock Connect quota and capital modules, and of the user
// profile and bulletin modules. The first byte picks the path: 0 a
// begin-count K-line request whose every page is answered with the same body
// (so a body that asks for more pages drives the paging until it ends or is
// capped), 1 an end-count request answered likewise, 2 a time-share request
// and its answer (6160), 3 a K-line push body, 4 a time-share push body, 5 a
// broker monitor pull and its answer (6621), 6 a forecast pull and its
// answer (6206), 7 a view-follow pull and its answer (6517), all three raised
// as events, 8 a market event push (6301, a binary stream), 9 a state pull
// answer (6823), 10 a registration answer (6822), 11 a Stock Connect quota
// pull and its answer (6644), 12 a capital flow pull and its answer (6516),
// 13 a capital distribution pull and its answer (6514), 14 a user profile
// query and its answer (7204, stored into the data center), 15 a bulletin
// pull and its answer (6518), 16 a ticker statistics summary pull and its
// answer (6365), 17 a ticker statistics detail pull whose every page is
// answered with the same body until the fetch ends or is capped (6366). The
// rest is the body, copied into a block of exactly its size. A response
// delivered as a success must hold its points in strictly increasing time.
#include <Crossway/QVInter_Proto.h>
#include <Crossway/QVInter_StockInfo.h>
#include <Eventide/IEventide.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVBiz_Qot_Broker.h>
#include <Protoforge/IQVBiz_Qot_Bulletin.h>
#include <Protoforge/IQVBiz_Qot_Capital.h>
#include <Protoforge/IQVBiz_Qot_EventNotice.h>
#include <Protoforge/IQVBiz_Qot_Forecast.h>
#include <Protoforge/IQVBiz_Qot_StockConn.h>
#include <Protoforge/IQVBiz_Qot_TickerStatistics.h>
#include <Protoforge/IQVBiz_Qot_ViewFollow.h>
#include <Protoforge/IQVProto_UserProfile.h>
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Tallyhouse/ITallyhouse.h>
#include <Tallyhouse/QVData_Quote_KlineItemVector.h>
#include <Tallyhouse/Qdt_Quote_TimeShareDay.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class LoopSender : public QVInter_TCPProtoSender {
public:
    bool Send(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo, const char*, int, const char*, int) override {
        m_nCmd = nCmd;
        *pConnID = 3;
        *pSerialNo = ++m_nSerial == 0 ? ++m_nSerial : m_nSerial;
        return true;
    }
    unsigned m_nCmd = 0;
    unsigned m_nSerial = 0;
};

class CheckingDelegate : public QVProto_Quote_Kline_Delegate {
public:
    void OnTimeShareResponse(std::uint64_t, Qdt_Quote_TimeShareRspPacket* p) override {
        ++m_nAnswers;
        IQVProto_Quote_Kline::DeleteRspPacket(p);
    }
    void OnKlineResponse(std::uint64_t, Qdt_Quote_KlineRspPacket* p) override {
        ++m_nAnswers;
        if (p->bIsSuccess && !IsItemVectorInOrder(p->pVectPoints)) std::abort();
        IQVProto_Quote_Kline::DeleteRspPacket(p);
    }
    void OnTimeSharePush(const Qdt_Quote_KlineDataIdentifier&, const Qdt_Quote_TimeSharePoint&) override {}
    void OnKlinePush(const Qdt_Quote_KlineDataIdentifier&, const Qdt_Quote_KlinePoint&) override {}
    int m_nAnswers = 0;
};

// Knows no security, so that only the id-range defaults answer.
class NoStocks : public QVInter_StockInfo {
public:
    bool GetBasicInfoByID(std::uint64_t, Qdt_StockBasicInfo*) override { return false; }
    bool GetBasicInfoByCode(const WCHAR*, QV_QuoteMktType, Qdt_StockBasicInfo*) override { return false; }
    bool Sub(std::uint64_t, std::uint64_t, const std::uint64_t*, unsigned, unsigned) override { return false; }
    bool UnSub(std::uint64_t, std::uint64_t, const std::uint64_t*, unsigned, unsigned) override { return false; }
};

void IgnoreEvent(unsigned, unsigned, const OMLParam&, bool) {}

LoopSender& Setup() {
    static LoopSender* pSender = [] {
        IEventide::Init();
        ITallyhouse::InitAll();
        IProtoforge::InitAll();
        IProtoforge::RegisterCallBack_NotifyEventideent(&IgnoreEvent);
        auto* p = new LoopSender;
        IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Quote, p);
        IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Login, p);
        IQVProto_Quote_Kline::SetQuoteKlineDelegate(new CheckingDelegate);
        IQVProto_Quote_Kline::SetMaxKlinePages(16);
        IQVBiz_Qot_TickerStatistics::SetMaxDetailPages(16);
        IQVInter_StockInfo::SetImpl(new NoStocks);
        return p;
    }();
    return *pSender;
}

Qdt_Quote_KlineDataIdentifier Id(QV_Quote_KlineType type) {
    return Qdt_Quote_KlineDataIdentifier(1001, type, QV_Quote_KlineExRightType_None, false, QV_QuoteMktID(1), "1",
                                         QV_QuoteSecurityType(3));
}

constexpr std::uint64_t kTickerSec = 20000001;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoopSender& sender = Setup();
    if (size < 1 || size > 65536) return 0;
    const std::size_t len = size - 1;
    std::unique_ptr<char[]> body(new char[len ? len : 1]);
    std::memcpy(body.get(), data + 1, len);
    const int n = static_cast<int>(len);
    const std::string strBody(body.get(), len);
    switch (data[0] % 18) {
    case 0:
    case 1: {
        const Qdt_Quote_KlineReqRange range = data[0] % 18 == 0
                                                  ? Qdt_Quote_KlineReqRange(std::uint64_t{1}, 1000u)
                                                  : Qdt_Quote_KlineReqRange(1000u, std::uint64_t{2000000000}, 0);
        if (IQVProto_Quote_Kline::RequestKline(Qdt_Quote_KlineReqPacket(Id(QV_Quote_KlineType_Day), range)) == 0)
            std::abort();
        // Every page gets the same answer until the request ends.
        // The page cap ends any paging well within these rounds.
        for (int round = 0; round < 64 && IQVProto_Quote_Kline::PendingCountForTesting() > 0; ++round)
            IQVInter_TCPProto::OnRecvReply(6161, 3, sender.m_nSerial, QV_ProtoRet_SvrReply, body.get(), n, 0);
        if (IQVProto_Quote_Kline::PendingCountForTesting() != 0) std::abort();
        break;
    }
    case 2: {
        const Qdt_Quote_TimeShareReqPacket req(Id(QV_Quote_KlineType_TimeShare),
                                               Qdt_Quote_TimeShareReqRange(1700000000, -4, 0, 0), QV_TS_Full);
        if (IQVProto_Quote_Kline::RequestTimeShare(req) == 0) std::abort();
        IQVInter_TCPProto::OnRecvReply(6160, 3, sender.m_nSerial, QV_ProtoRet_SvrReply, body.get(), n, 0);
        if (IQVProto_Quote_Kline::PendingCountForTesting() != 0) std::abort();
        break;
    }
    case 3: IQVProto_Quote_Kline::OnPush_Kline(1001, QV_SubscribeBit(21), strBody); break;
    case 4: IQVProto_Quote_Kline::OnPush_TimeShare(1001, QV_SubscribeBit(20), strBody); break;
    case 5:
        if (IQVBiz_Qot_Broker::PullBrokerMonitor(77, QV_TradeDirection(1)) == 0) std::abort();
        IQVInter_TCPProto::OnRecvReply(6621, 3, sender.m_nSerial, QV_ProtoRet_SvrReply, body.get(), n, 0);
        break;
    case 6:
        if (IQVBiz_Qot_Forecast::PullSecForecast(1001, 14) == 0) std::abort();
        IQVInter_TCPProto::OnRecvReply(6206, 3, sender.m_nSerial, QV_ProtoRet_SvrReply, body.get(), n, 0);
        break;
    case 7:
        if (IQVBiz_Qot_ViewFollow::PullViewFollow(1001) == 0) std::abort();
        IQVInter_TCPProto::OnRecvReply(6517, 3, sender.m_nSerial, QV_ProtoRet_SvrReply, body.get(), n, 0);
        break;
    case 8: IQVBiz_Qot_EventNotice::OnPush_EventNotice(3, body.get(), n); break;
    case 9:
    case 10:
        if (!(data[0] % 18 == 9 ? IQVBiz_Qot_EventNotice::PullEventNotice() : IQVBiz_Qot_EventNotice::SubEventNotice()))
            std::abort();
        IQVInter_TCPProto::OnRecvReply(data[0] % 18 == 9 ? 6823 : 6822, 3, sender.m_nSerial, QV_ProtoRet_SvrReply,
                                       body.get(), n, 0);
        break;
    case 11:
        if (IQVBiz_Qot_StockConn::PullStockConnLimit(15) == 0) std::abort();
        IQVInter_TCPProto::OnRecvReply(6644, 3, sender.m_nSerial, QV_ProtoRet_SvrReply, body.get(), n, 0);
        break;
    case 12:
        if (IQVBiz_Qot_Capital::PullCapitalFlow(1001, 1) == 0) std::abort();
        IQVInter_TCPProto::OnRecvReply(6516, 3, sender.m_nSerial, QV_ProtoRet_SvrReply, body.get(), n, 0);
        break;
    case 13:
        if (IQVBiz_Qot_Capital::PullCapitalDistribution(1001) == 0) std::abort();
        IQVInter_TCPProto::OnRecvReply(6514, 3, sender.m_nSerial, QV_ProtoRet_SvrReply, body.get(), n, 0);
        break;
    case 14: {
        const QV_UserProfileFlag flags[] = {QV_UserProfileFlag_NickName, QV_UserProfileFlag_Avatar,
                                            QV_UserProfileFlag_ProfileByte};
        if (IQVProto_UserProfile::QueryProfile(77, flags, 3) == 0) std::abort();
        IQVInter_TCPProto::OnRecvReply(7204, 3, sender.m_nSerial, QV_ProtoRet_SvrReply, body.get(), n, 0);
        break;
    }
    case 15:
        if (IQVBiz_Qot_Bulletin::PullBulletin(1001, QV_BulletinType_1, 0, 4294967295u, 20) == 0) std::abort();
        IQVInter_TCPProto::OnRecvReply(6518, 3, sender.m_nSerial, QV_ProtoRet_SvrReply, body.get(), n, 0);
        break;
    case 16:
        // A security of the switchboard's default records: no stock table is installed.
        if (IQVBiz_Qot_TickerStatistics::PullTickerStatistics(1, 1, kTickerSec, 0, 0, 0) == 0) std::abort();
        IQVInter_TCPProto::OnRecvReply(6365, 3, sender.m_nSerial, QV_ProtoRet_SvrReply, body.get(), n, 0);
        break;
    case 17: {
        QVBiz_Qot_TickerStatisticsDetailPullParam param;
        param.nSecID = kTickerSec;
        param.nDataCountPerFetch = 50;
        if (!IQVBiz_Qot_TickerStatistics::SetTimerPullTickerStatisticsDetail(1, 2, param, 3600, true)) std::abort();
        if (IQVBiz_Qot_TickerStatistics::PullTickerStatisticsDetail(1, 2, param) == 0) std::abort();
        // Every page gets the same answer; the page cap ends the fetch well
        // within these rounds, and the pair can fetch again afterwards.
        unsigned nAsked = sender.m_nSerial;
        for (int round = 0; round < 64; ++round) {
            IQVInter_TCPProto::OnRecvReply(6366, 3, nAsked, QV_ProtoRet_SvrReply, body.get(), n, 0);
            if (sender.m_nSerial == nAsked) break;
            nAsked = sender.m_nSerial;
        }
        if (sender.m_nSerial != nAsked) std::abort();
        if (IQVBiz_Qot_TickerStatistics::PullTickerStatisticsDetail(1, 2, param) == 0) std::abort();
        IQVBiz_Qot_TickerStatistics::KillTimerPullTickerStatisticsDetail(1, 2);
        break;
    }
    }
    return 0;
}
