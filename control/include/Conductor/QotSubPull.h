// One-off quote pulls for stocks a window shows without a subscription,
// collected for 512 ms and sent at most 20 stocks per pass; and the push
// delay statistics turned into client reports. User-interface thread only.
#pragma once

#include <Conductor/ConductorExport.h>
#include <Crossway/QVInter_StockInfo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// An ordered set of push types (QV_PushQot_Type_HighAccuracy values).
class CONDUCTOR_EXPORT CEnumSet {
public:
    CEnumSet() = default;
    explicit CEnumSet(const std::function<void(CEnumSet&)>& init) { init(*this); }
    CEnumSet(std::initializer_list<std::uint64_t> values) : m_values(values) {}

    void Add(std::uint64_t value) { m_values.insert(value); }
    std::size_t Size() const { return m_values.size(); }
    bool Intersects(const CEnumSet& other) const;
    bool operator<(const CEnumSet& other) const { return m_values < other.m_values; }
    bool operator==(const CEnumSet& other) const { return m_values == other.m_values; }

private:
    std::set<std::uint64_t> m_values;
};

namespace QotSub {

class CONDUCTOR_EXPORT IQotSubPullHelper {
public:
    static int GetMaxPullStockNumOnce();
    static bool PullStockListOnce(const std::uint64_t* stockIds, int count, const CEnumSet& fields);
    static bool PullStockOnce(std::uint64_t stockId, const CEnumSet& fields);

    // The two field sets, made once per process.
    static const CEnumSet& MostFieldSet();
    static const CEnumSet& PrimaryFieldSet();

    // Tests see the pulls of a pass instead of the quote protocol; empty
    // functions restore it.
    using PullFn = std::function<bool(const std::uint64_t* ids, int count, unsigned param)>;
    CONDUCTOR_TEST_ONLY static void SetPullsForTesting(PullFn most, PullFn primary);
};

class CONDUCTOR_EXPORT CQotSubReportCenter {
public:
    virtual ~CQotSubReportCenter() = default;
    // Reports records in order up to the first with negative delays or no
    // pushes at all. Always true.
    virtual bool ReportQotPushMonitorInfo(QV_MonitorMktType market, const Qdt_QotPushMonitorInfo* infos,
                                          int count);
    // The values of each report ReportQotPushMonitorInfo sends (type 22),
    // with the connection's alive delta given.
    static std::vector<std::map<std::string, std::string>> BuildReports(const Qdt_QotPushMonitorInfo* infos,
                                                                        int count, std::int64_t aliveDelta);
    static constexpr std::uint32_t kReportId = 22;
};

}  // namespace QotSub
