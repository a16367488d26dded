// Outside inputs of the remote configuration and the quote subscriptions.
// The first byte picks the reader (modulo 2): 0 a configuration reply (JSON
// of any shape is read without throwing), 1 a quote-push announcement (an
// 8-byte count, then the ids): observers are told at most once per id the
// data holds, whatever the count claims.
#include <Conductor/ICC_HttpConfig.h>
#include <Conductor/QotSubMgr.h>

#include <Eventide/OMLParam.h>
#include <Ledgerbank/ILedgerbank.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Counter : QotSub::IQotSubObserver {
    void OnQotSub(std::uint64_t, int) override { ++calls; }
    std::uint64_t calls = 0;
};

Counter& Observer() {
    static Counter* counter = [] {
        ILedgerbank::Init(true);
        QotSub::IQotSubMgr::Init();
        auto* c = new Counter;  // lives as long as the process
        QotSub::IQotSubMgr::AddObserver(c);
        return c;
    }();
    return *counter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 17) return 0;
    Counter& counter = Observer();
    const char* body = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    if (data[0] % 2 == 0) {
        cc_httpconfig::ApplyReply(std::string(body, length));
        return 0;
    }
    if (length < 8) return 0;
    std::int64_t count = 0;
    std::memcpy(&count, body, 8);
    OMLParam param(count, 1, 0, 0, 0);
    if (length > 8) param.SetExData(body + 8, int(length - 8));
    counter.calls = 0;
    QotSub::IQotSubMgr::Impl()->EventMgr().EventideProc(QotSub::QotSubGlobalEventMgr::kEventId, 0, &param);
    if (counter.calls > (length - 8) / 8) std::abort();
    return 0;
}
