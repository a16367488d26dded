#include <vltesting_dealhouse/RecordingKlineCallback.h>

#include <Tallyhouse/QVData_Quote_KlineItem.h>

namespace vltest {

RecordingKlineCallback::~RecordingKlineCallback() {
    Reset();
}

void RecordingKlineCallback::Add(Notice n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notices.push_back(std::move(n));
}

void RecordingKlineCallback::OnTimeShareRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                                      const Qdt_Quote_KlineRspBasePacket* pRsp) {
    Add({"OnTimeShareRequestResult", nHash, enResult, pRsp, 0, nullptr, nullptr});
}

void RecordingKlineCallback::OnKlineRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                                  const Qdt_Quote_KlineRspBasePacket* pRsp) {
    Add({"OnKlineRequestResult", nHash, enResult, pRsp, 0, nullptr, nullptr});
}

void RecordingKlineCallback::OnKlineLatestRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                                        const Qdt_Quote_KlineRspBasePacket* pRsp) {
    Add({"OnKlineLatestRequestResult", nHash, enResult, pRsp, 0, nullptr, nullptr});
}

void RecordingKlineCallback::OnKlineCenterRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                                        const Qdt_Quote_KlineRspBasePacket* pRsp) {
    Add({"OnKlineCenterRequestResult", nHash, enResult, pRsp, 0, nullptr, nullptr});
}

void RecordingKlineCallback::OnTimeSharePushItem(std::uint64_t nHash, const Qdt_Quote_KlineBaseItem& item) {
    Notice n{"OnTimeSharePushItem", nHash, QV_Kline_RequestResult_None, nullptr, item.GetTime(), nullptr, nullptr};
    if (const auto* p = dynamic_cast<const Qdt_Quote_TimeSharePoint*>(&item))
        n.pTimeSharePoint = std::make_shared<const Qdt_Quote_TimeSharePoint>(*p);
    Add(std::move(n));
}

void RecordingKlineCallback::OnKlinePushItem(std::uint64_t nHash, const Qdt_Quote_KlineBaseItem& item) {
    Notice n{"OnKlinePushItem", nHash, QV_Kline_RequestResult_None, nullptr, item.GetTime(), nullptr, nullptr};
    if (const auto* p = dynamic_cast<const Qdt_Quote_KlinePoint*>(&item))
        n.pKlinePoint = std::make_shared<const Qdt_Quote_KlinePoint>(*p);
    Add(std::move(n));
}

void RecordingKlineCallback::OnBeforeReloadData(std::uint64_t nHash) {
    Add({"OnBeforeReloadData", nHash, QV_Kline_RequestResult_None, nullptr, 0, nullptr, nullptr});
}

void RecordingKlineCallback::OnAfterReloadData(std::uint64_t nHash) {
    Add({"OnAfterReloadData", nHash, QV_Kline_RequestResult_None, nullptr, 0, nullptr, nullptr});
}

void RecordingKlineCallback::OnRequestLatestData(std::uint64_t nHash) {
    Add({"OnRequestLatestData", nHash, QV_Kline_RequestResult_None, nullptr, 0, nullptr, nullptr});
}

std::vector<RecordingKlineCallback::Notice> RecordingKlineCallback::Notices() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notices;
}

std::vector<std::string> RecordingKlineCallback::Summary() const {
    std::vector<std::string> out;
    for (const Notice& n : Notices()) out.push_back(n.strKind + ":" + std::to_string(n.nHash));
    return out;
}

void RecordingKlineCallback::Reset() {
    std::vector<Notice> notices;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        notices.swap(m_notices);
    }
    for (const Notice& n : notices)
        if (n.pRsp) IQVBusiness_Quote_Kline::DeleteRspPacket(n.pRsp);
}

}  // namespace vltest
