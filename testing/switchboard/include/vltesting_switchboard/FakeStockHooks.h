// Table-driven doubles of the control center's stock-information and
// monitor-report implementations. Each installs itself in its hook when
// constructed and removes itself when destroyed; every call is recorded.
#pragma once

#include <Crossway/QVInter_StockInfo.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vltest {

Qdt_StockBasicInfo MakeStockBasicInfo(std::uint64_t nStockID, std::u16string_view code,
                                      QV_QuoteMktType eMarket, std::int32_t nSecurityType = 3,
                                      std::uint32_t nFlags = 0);

struct StockInfoCall {
    enum Kind { ByID, ByCode, Sub, UnSub };
    Kind eKind = ByID;
    std::uint64_t nOwnerKey = 0;                        // Sub/UnSub
    std::uint64_t nStockID = 0;                         // ByID, Sub/UnSub
    std::u16string code;                                // ByCode
    QV_QuoteMktType eMarket = QV_QuoteMktType_UNKNOWN;  // ByCode
    std::vector<std::uint64_t> pushTypes;               // Sub/UnSub: `count` entries
    unsigned nCount = 0;
    unsigned nOption = 0;
};

// Answers lookups from its table (false and the record untouched for an
// unknown security) and Sub/UnSub with the results set (true by default).
class TableStockInfo : public QVInter_StockInfo {
public:
    TableStockInfo();
    ~TableStockInfo() override;
    TableStockInfo(const TableStockInfo&) = delete;
    TableStockInfo& operator=(const TableStockInfo&) = delete;

    // Known by its id and by (code, market).
    TableStockInfo& Add(const Qdt_StockBasicInfo& info);
    TableStockInfo& Add(std::uint64_t nStockID, std::u16string_view code, QV_QuoteMktType eMarket,
                        std::int32_t nSecurityType = 3, std::uint32_t nFlags = 0);
    void SetSubResult(bool bResult);
    void SetUnSubResult(bool bResult);

    std::vector<StockInfoCall> Calls() const;
    std::vector<StockInfoCall> CallsOf(StockInfoCall::Kind eKind) const;

    bool GetBasicInfoByID(std::uint64_t nStockID, Qdt_StockBasicInfo* pOut) override;
    bool GetBasicInfoByCode(const WCHAR* pszCode, QV_QuoteMktType eMarket,
                            Qdt_StockBasicInfo* pOut) override;
    bool Sub(std::uint64_t nOwnerKey, std::uint64_t nStockID, const std::uint64_t* pPushTypes,
             unsigned nCount, unsigned nOption) override;
    bool UnSub(std::uint64_t nOwnerKey, std::uint64_t nStockID, const std::uint64_t* pPushTypes,
               unsigned nCount, unsigned nOption) override;

private:
    bool RecordSub(StockInfoCall::Kind eKind, std::uint64_t nOwnerKey, std::uint64_t nStockID,
                   const std::uint64_t* pPushTypes, unsigned nCount, unsigned nOption);

    mutable std::mutex m_mutex;
    std::map<std::uint64_t, Qdt_StockBasicInfo> m_mapByID;
    std::map<std::pair<std::u16string, std::int32_t>, Qdt_StockBasicInfo> m_mapByCode;
    bool m_bSubResult = true;
    bool m_bUnSubResult = true;
    std::vector<StockInfoCall> m_vecCalls;
};

struct MonitorReportCall {
    QV_MonitorMktType eMarket = QV_MonitorMktType_None;
    std::vector<Qdt_QotPushMonitorInfo> items;
};

class RecordingMonitorReport : public QVInter_MonitorReport {
public:
    RecordingMonitorReport();
    ~RecordingMonitorReport() override;
    RecordingMonitorReport(const RecordingMonitorReport&) = delete;
    RecordingMonitorReport& operator=(const RecordingMonitorReport&) = delete;

    void SetResult(bool bResult);
    std::vector<MonitorReportCall> Calls() const;

    bool ReportQotPushMonitorInfo(QV_MonitorMktType eMarket, const Qdt_QotPushMonitorInfo* pItems,
                                  int nCount) override;

private:
    mutable std::mutex m_mutex;
    bool m_bResult = true;
    std::vector<MonitorReportCall> m_vecCalls;
};

}  // namespace vltest
