#include <Dealhouse/QVBusiness_Quote_Kline_User.h>

#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_StockInfo.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_KlineItem.h>
#include <Tallyhouse/QVData_Quote_TimeShare.h>

#include <algorithm>

namespace {

int KlinePushType(QV_Quote_KlineType enType) {
    switch (enType) {
    case QV_Quote_KlineType_Day: return 27;
    case QV_Quote_KlineType_Week: return 28;
    case QV_Quote_KlineType_Month: return 29;
    case QV_Quote_KlineType_Quarter: return 30;
    case QV_Quote_KlineType_Year: return 31;
    case QV_Quote_KlineType_1Min: return 21;
    case QV_Quote_KlineType_3Min: return 22;
    case QV_Quote_KlineType_5Min: return 23;
    case QV_Quote_KlineType_15Min: return 24;
    case QV_Quote_KlineType_30Min: return 25;
    case QV_Quote_KlineType_60Min: return 26;
    case QV_Quote_KlineType_120Min: return 36;
    case QV_Quote_KlineType_240Min: return 37;
    default: return 0;
    }
}

unsigned ExRightBits(QV_Quote_KlineExRightType enType) {
    switch (enType) {
    case QV_Quote_KlineExRightType_None: return 1;
    case QV_Quote_KlineExRightType_Forward: return 2;
    case QV_Quote_KlineExRightType_Backword: return 4;
    default: return 0;
    }
}

}  // namespace

QVBusiness_Quote_Kline_User::QVBusiness_Quote_Kline_User(const Qdt_Quote_KlineDataIdentifier& id,
                                                         std::uint64_t nHash)
    : m_id(id), m_nHash(nHash) {
    m_subscribe.nSecID = id.nStockID;
    std::uint64_t types[2] = {};
    unsigned nCount = 0;
    unsigned nBits = 0;
    if (!PushTypes(types, nCount, nBits)) {
        OM_WARN();
        return;
    }
    m_subscribe.nMktType = id.nMarketType;
    for (unsigned i = 0; i < nCount; ++i) m_subscribe.items.emplace(static_cast<int>(types[i]), nBits);
}

QVBusiness_Quote_Kline_User::~QVBusiness_Quote_Kline_User() {
    ReleaseData();
    ClearCachedCurrentReqPacket();
    ClearPhase2KlineReqPacket();
    delete m_pCentreLeft;
    delete m_pCentreRight;
}

std::uint64_t QVBusiness_Quote_Kline_User::GenerateNewHash() {
    static std::uint64_t s_nCounter = 0;
    return ++s_nCounter;
}

bool QVBusiness_Quote_Kline_User::PushTypes(std::uint64_t* pTypes, unsigned& nCount, unsigned& nBits) const {
    if (m_id.IsTimeShare()) {
        pTypes[0] = 20;
        pTypes[1] = 32;
        nCount = 2;
        nBits = 0;
        return true;
    }
    const int nType = KlinePushType(m_id.enKlineType);
    nBits = ExRightBits(m_id.enExRightType);
    if (nType == 0 || nBits == 0) return false;
    pTypes[0] = static_cast<std::uint64_t>(nType);
    nCount = 1;
    return true;
}

void QVBusiness_Quote_Kline_User::AddSubscribe() {
    std::uint64_t types[2] = {};
    unsigned nCount = 0;
    unsigned nBits = 0;
    if (!PushTypes(types, nCount, nBits)) {
        OM_WARN();
        return;
    }
    IQVInter_StockInfo::Sub(m_nHash, m_id.nStockID, types, nCount, nBits);
}

void QVBusiness_Quote_Kline_User::RemoveSubscribe() {
    std::uint64_t types[2] = {};
    unsigned nCount = 0;
    unsigned nBits = 0;
    if (!PushTypes(types, nCount, nBits)) {
        OM_WARN();
        return;
    }
    IQVInter_StockInfo::UnSub(m_nHash, m_id.nStockID, types, nCount, nBits);
}

QVData_Quote_Kline* QVBusiness_Quote_Kline_User::KlineData() const {
    return dynamic_cast<QVData_Quote_Kline*>(m_pData);
}

QVData_Quote_TimeShare* QVBusiness_Quote_Kline_User::TimeShareData() const {
    return dynamic_cast<QVData_Quote_TimeShare*>(m_pData);
}

bool QVBusiness_Quote_Kline_User::CreateData() {
    if (m_pData) {
        OM_WARN();
        return true;
    }
    m_pData = IQVData_Quote_Kline::CopyData(m_id);
    if (!m_pData) {
        OM_WARN();
        return false;
    }
    const bool bRightKind = m_id.IsTimeShare() ? TimeShareData() != nullptr : KlineData() != nullptr;
    if (!bRightKind) {
        OM_WARN();
        ReleaseData();
        return false;
    }
    return true;
}

void QVBusiness_Quote_Kline_User::ReleaseData() {
    if (m_pData) IQVData_Quote_Kline::DeleteCopiedData(m_pData);
    m_pData = nullptr;
}

void QVBusiness_Quote_Kline_User::SetCurrentReqPacketForCache(Qdt_Quote_KlineReqBasePacket* pPacket) {
    ClearCachedCurrentReqPacket();
    m_pCurrentReqPacket = pPacket;
}

void QVBusiness_Quote_Kline_User::ClearCachedCurrentReqPacket() {
    delete m_pCurrentReqPacket;
    m_pCurrentReqPacket = nullptr;
}

void QVBusiness_Quote_Kline_User::SetKlineRequestWithCenterTimeTypeForCache(const Qdt_Quote_KlineReqPacket& left,
                                                                            const Qdt_Quote_KlineReqPacket& right) {
    SetCurrentReqPacketForCache(new Qdt_Quote_KlineReqPacket(left));
    delete m_pCentreLeft;
    delete m_pCentreRight;
    m_pCentreLeft = new Qdt_Quote_KlineReqPacket(left);
    m_pCentreRight = new Qdt_Quote_KlineReqPacket(right);
}

void QVBusiness_Quote_Kline_User::SetPhase2KlineReqPacket(const Qdt_Quote_KlineReqPacket& packet) {
    ClearPhase2KlineReqPacket();
    m_pPhase2Packet = new Qdt_Quote_KlineReqPacket(packet);
}

void QVBusiness_Quote_Kline_User::ClearPhase2KlineReqPacket() {
    delete m_pPhase2Packet;
    m_pPhase2Packet = nullptr;
}

void QVBusiness_Quote_Kline_User::ConvertKlineRequestForNetwork(Qdt_Quote_KlineReqPacket& packet) {
    Qdt_Quote_KlineReqRange& r = packet.stReqRange;
    if (r.enRangeType != QV_Quote_KlineReqRangeType_BeginCount && r.enRangeType != QV_Quote_KlineReqRangeType_EndCount)
        return;
    r.nCount += static_cast<std::uint32_t>(r.nInvisible);
    r.nInvisible = 0;
}

bool QVBusiness_Quote_Kline_User::ConvertKlineVirtualMarkRequest(Qdt_Quote_KlineReqPacket& packet) const {
    Qdt_Quote_KlineReqRange& r = packet.stReqRange;
    if (r.enRangeType != QV_Quote_KlineReqRangeType_EndCount || r.nEndTime != QV_KLINE_TIME_ALL_ONES) {
        OM_WARN();
        return false;
    }
    const QVData_Quote_Kline* pKline = KlineData();
    if (!pKline) {
        OM_WARN();
        return false;
    }
    const auto& points = pKline->GetAllKlinePoints();
    const std::int32_t nLatest = pKline->GetLatestNotBlankPointIndex();
    if (points.empty() || nLatest < 0) return false;
    std::int32_t nOffset = r.nOffset;
    if (nOffset < 0) {
        OM_WARN();
        nOffset = 0;
    }
    const std::size_t nIndex =
        std::min(static_cast<std::size_t>(nLatest) + static_cast<std::size_t>(nOffset), points.size() - 1);
    r.nEndTime = points[nIndex]->GetTime();
    r.nCount += static_cast<std::uint32_t>(r.nInvisible);
    r.nOffset = 0;
    r.nInvisible = 0;
    return true;
}

void QVBusiness_Quote_Kline_User::ConvertTimeShareRequestForNetwork(Qdt_Quote_TimeShareReqPacket& packet) {
    packet.stReqRange.nBeginOffset -= packet.stReqRange.nInvisibleDayCount;
    packet.stReqRange.nInvisibleDayCount = 0;
}
