#include <vltesting_tallyhouse/IPCRecorder.h>

#include <Eventide/OMLParam.h>
#include <Tallyhouse/QVData_IPCChange.h>
#include <testing/WarnProbe.h>

#include <atomic>

namespace vltest {

namespace {

std::atomic<IPCRecorder*> g_active{nullptr};

OMLParam ParamOf(const RecordedChange& change) {
    OMLParam param(change.p[0], change.p[1], change.p[2], change.p[3], change.p[4]);
    param.SetExData(change.exData.data(), static_cast<int>(change.exData.size()));
    return param;
}

}  // namespace

IPCRecorder::IPCRecorder() {
    static const bool installed = ITallyhouse::RegisterCallBack_IPCSetData(&IPCRecorder::OnForward);
    (void)installed;
    g_active.store(this);
}

IPCRecorder::~IPCRecorder() { g_active.store(nullptr); }

bool IPCRecorder::OnForward(const QV_IPCSetDataModule& module, const OMLParam& param, std::uint64_t target) {
    IPCRecorder* recorder = g_active.load();
    if (!recorder) return false;
    int len = 0;
    const char* data = param.GetExData(&len);
    recorder->m_changes.push_back({module,
                                   {param.P1, param.P2, param.P3, param.P4, param.P5},
                                   data && len > 0 ? std::string(data, static_cast<std::size_t>(len)) : std::string(),
                                   target});
    return true;
}

std::size_t IPCRecorder::PieceCount(std::size_t index) const {
    return QVData_EncodeIPCChange(index + 1, m_changes.at(index).module, ParamOf(m_changes.at(index))).size();
}

bool IPCRecorder::Deliver(std::size_t index) const {
    const RecordedChange& change = m_changes.at(index);
    QVData_IPCChangeAssembler assembler;
    QV_IPCSetDataModule module{};
    OMLParam param;
    QV_IPCChangeFeed result = QV_IPCChangeFeed_Refused;
    for (const std::string& piece : QVData_EncodeIPCChange(index + 1, change.module, ParamOf(change)))
        result = assembler.Feed(piece.data(), piece.size(), &module, &param);
    if (result != QV_IPCChangeFeed_Complete) return false;
    return ITallyhouse::OnIPCSetData(module, param);
}

FailedChecks::FailedChecks() { Take(); }

std::vector<std::string> FailedChecks::Take() { return TakeFailedChecks(); }

}  // namespace vltest
