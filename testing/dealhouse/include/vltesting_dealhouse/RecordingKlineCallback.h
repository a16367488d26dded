// Records every notice of the K-line scheduler in arrival order. Response
// packets handed over with result 2 are kept and freed by the recorder
// (through the scheduler, as the receiver must).
#pragma once

#include <Dealhouse/IQVBusiness_Quote_Kline.h>

#include <Tallyhouse/QVData_Quote_KlineItem.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vltest {

class RecordingKlineCallback : public IQVBusiness_Quote_Kline_Callback {
public:
    struct Notice {
        std::string strKind;  // the callback operation's name, e.g. "OnKlineRequestResult"
        std::uint64_t nHash = 0;
        QV_Kline_RequestResult enResult = QV_Kline_RequestResult_None;
        const Qdt_Quote_KlineRspBasePacket* pRsp = nullptr;  // owned by the recorder
        std::uint64_t nItemTime = 0;                          // pushes: the item's time
        // Pushes: a copy of the pushed point, to hand on to the user.
        std::shared_ptr<const Qdt_Quote_KlinePoint> pKlinePoint;
        std::shared_ptr<const Qdt_Quote_TimeSharePoint> pTimeSharePoint;
    };

    RecordingKlineCallback() = default;
    RecordingKlineCallback(const RecordingKlineCallback&) = delete;
    RecordingKlineCallback& operator=(const RecordingKlineCallback&) = delete;
    // Frees every kept packet; the scheduler must still be up when packets were kept.
    ~RecordingKlineCallback();

    void OnTimeShareRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                  const Qdt_Quote_KlineRspBasePacket* pRsp) override;
    void OnKlineRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                              const Qdt_Quote_KlineRspBasePacket* pRsp) override;
    void OnKlineLatestRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                    const Qdt_Quote_KlineRspBasePacket* pRsp) override;
    void OnKlineCenterRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                    const Qdt_Quote_KlineRspBasePacket* pRsp) override;
    void OnTimeSharePushItem(std::uint64_t nHash, const Qdt_Quote_KlineBaseItem& item) override;
    void OnKlinePushItem(std::uint64_t nHash, const Qdt_Quote_KlineBaseItem& item) override;
    void OnBeforeReloadData(std::uint64_t nHash) override;
    void OnAfterReloadData(std::uint64_t nHash) override;
    void OnRequestLatestData(std::uint64_t nHash) override;

    std::vector<Notice> Notices() const;
    // "Kind:hash" per notice, in order: compact to compare against a table.
    std::vector<std::string> Summary() const;
    // Frees the kept packets and forgets every notice.
    void Reset();

private:
    void Add(Notice n);

    mutable std::mutex m_mutex;
    std::vector<Notice> m_notices;
};

}  // namespace vltest
