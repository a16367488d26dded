#include <Conductor/QotSubPull.h>

#include <Bedrock/OMLog.h>
#include <Bedrock/OMWarn.h>
#include <Common/IMessageDispatch.h>
#include <Linkhouse/CReportMgr.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Logbook/Logbook.h>
#include <Protoforge/IQVBiz_Qot_PullQot.h>

#include <algorithm>

bool CEnumSet::Intersects(const CEnumSet& other) const {
    auto a = m_values.begin(), b = other.m_values.begin();
    while (a != m_values.end() && b != other.m_values.end()) {
        if (*a == *b) return true;
        if (*a < *b)
            ++a;
        else
            ++b;
    }
    return false;
}

namespace QotSub {
namespace {

class QotSubPullHelper {
public:
    bool Queue(const std::uint64_t* ids, int count, const CEnumSet& fields) {
        const CEnumSet* key = nullptr;
        if (IQotSubPullHelper::MostFieldSet().Intersects(fields))
            key = &IQotSubPullHelper::MostFieldSet();
        else if (IQotSubPullHelper::PrimaryFieldSet().Intersects(fields))
            key = &IQotSubPullHelper::PrimaryFieldSet();
        if (key) {
            auto& stocks = m_pending[*key];
            for (int i = 0; i < count; ++i) stocks.insert(ids[i]);
        }
        Schedule();
        return key != nullptr;
    }

    IQotSubPullHelper::PullFn most, primary;

private:
    void Schedule() {
        if (m_bDelay) return;
        m_bDelay = true;
        if (qv_common::IMessageDispatch::Delay(
                512, [this](qv_common::MsgBodyPtr) { DoPullStockList(); }, this, nullptr) == 0) {
            m_bDelay = false;  // no bus: the next call tries again
            OM_WARN();
        }
    }

    void DoPullStockList() {
        std::map<CEnumSet, std::vector<std::uint64_t>> now, later;
        int taken = 0;
        for (const auto& [fields, stocks] : m_pending) {
            for (const std::uint64_t id : stocks) {
                if (taken < IQotSubPullHelper::GetMaxPullStockNumOnce()) {
                    now[fields].push_back(id);
                    ++taken;
                    Logbook(2, "QT_GRID", "QotSubPull", "QotSubPullHelper::DoPullStockList", __LINE__)
                        << "QotSubPullHelper::DoPullStockList, pull StockID=" << id;
                } else {
                    later[fields].push_back(id);
                    Logbook(2, "QT_GRID", "QotSubPull", "QotSubPullHelper::DoPullStockList", __LINE__)
                        << "QotSubPullHelper::DoPullStockList, delay pull StockID=" << id;
                }
            }
        }
        for (const auto& [fields, ids] : now) {
            // Each group goes with the pull that serves its own field set.
            bool sent = false;
            if (fields == IQotSubPullHelper::MostFieldSet())
                sent = Most(ids.data(), int(ids.size()));
            else if (fields == IQotSubPullHelper::PrimaryFieldSet())
                sent = Primary(ids.data(), int(ids.size()));
            if (!sent) OM_WARN();
        }
        m_bDelay = false;
        m_pending.clear();
        for (const auto& [fields, ids] : later) Queue(ids.data(), int(ids.size()), fields);
    }

    bool Most(const std::uint64_t* ids, int n) {
        return most ? most(ids, n, 0) : IQVBiz_Qot_PullQot::PullMost_Lot(ids, n, 0);
    }
    bool Primary(const std::uint64_t* ids, int n) {
        return primary ? primary(ids, n, 0) : IQVBiz_Qot_PullQot::PullPrimary_Lot(ids, n, 0);
    }

    std::map<CEnumSet, std::set<std::uint64_t>> m_pending;
    bool m_bDelay = false;
};

// Never destroyed: a pass the bus still holds at exit finds it alive.
QotSubPullHelper& Helper() {
    static QotSubPullHelper* helper = new QotSubPullHelper;
    return *helper;
}

}  // namespace

int IQotSubPullHelper::GetMaxPullStockNumOnce() { return 20; }

const CEnumSet& IQotSubPullHelper::MostFieldSet() {
    static const CEnumSet set{1, 2, 4, 5, 6, 8, 10, 11, 12, 13, 16, 18};
    return set;
}

const CEnumSet& IQotSubPullHelper::PrimaryFieldSet() {
    static const CEnumSet set{0, 1};
    return set;
}

bool IQotSubPullHelper::PullStockListOnce(const std::uint64_t* stockIds, int count, const CEnumSet& fields) {
    if (!stockIds || fields.Size() == 0) return false;
    return Helper().Queue(stockIds, std::max(count, 0), fields);
}

bool IQotSubPullHelper::PullStockOnce(std::uint64_t stockId, const CEnumSet& fields) {
    if (fields.Size() == 0) return false;
    return Helper().Queue(&stockId, 1, fields);
}

void IQotSubPullHelper::SetPullsForTesting(PullFn most, PullFn primary) {
    Helper().most = std::move(most);
    Helper().primary = std::move(primary);
}

std::vector<std::map<std::string, std::string>> CQotSubReportCenter::BuildReports(
    const Qdt_QotPushMonitorInfo* infos, int count, std::int64_t aliveDelta) {
    std::vector<std::map<std::string, std::string>> reports;
    for (int i = 0; infos && i < count; ++i) {
        const Qdt_QotPushMonitorInfo& info = infos[i];
        if (info.nNegativeDelayCount != 0) {
            Logbook(3, "QT", "QotSubPull", "CQotSubReportCenter::ReportQotPushMonitorInfo", __LINE__)
                << "ReportQotPushMonitorInfo nCost_Negative_0 size =" << info.nNegativeDelayCount;
            break;
        }
        if (info.nTotalCount == 0) break;
        const auto n = [](std::uint32_t v) { return std::to_string(v); };
        const std::uint32_t* d = info.arrDelayCount;
        reports.push_back({
            {"cost_20ms", n(d[0])},          {"ui_cost_20ms", n(d[0])},
            {"cost_20_50ms", n(d[1])},       {"ui_cost_20_50ms", n(d[1])},
            {"cost_50_100ms", n(d[2])},      {"ui_cost_50_100ms", n(d[2])},
            {"cost_100_500ms", n(d[3])},     {"ui_cost_100_500ms", n(d[3])},
            {"cost_500_1000ms", n(d[4])},    {"ui_cost_500_1000ms", n(d[4])},
            {"server_cost_1000_2000ms", n(d[5])}, {"ui_cost_1000_2000ms", n(d[5])},
            {"cost_2000ms", n(d[6])},        {"ui_cost_2000ms", n(d[6])},
            {"server_cost_20ms", "0"},       {"server_cost_20_50ms", "0"},
            {"server_cost_50_100ms", "0"},   {"server_cost_100_500ms", "0"},
            {"server_cost_500_1000ms", "0"}, {"server_cost_2000ms", "0"},
            {"cost_1000_2000ms", "0"},       {"all_tick_count", n(info.nTotalCount)},
            {"net_alive_cost", std::to_string(aliveDelta)},
            {"subscribe_type", std::to_string(static_cast<std::int32_t>(info.nSubType))},
        });
    }
    return reports;
}

bool CQotSubReportCenter::ReportQotPushMonitorInfo(QV_MonitorMktType, const Qdt_QotPushMonitorInfo* infos,
                                                   int count) {
    for (auto& values : BuildReports(infos, count, ICS_QuoteProtocolInterface::GetActiveTimeDelta()))
        CReportMgr::Report(kReportId, std::move(values));
    return true;
}

}  // namespace QotSub
