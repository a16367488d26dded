// Feeds arbitrary bytes to what a process receives from the others: the wire
// pieces of a forwarded change, and the ExData of error texts and US level-2
// lists applied through ITallyhouse::OnIPCSetData.
// First byte 0: the rest is cut into wire pieces at the lengths their headers
//               claim and fed to one assembler; a completed change is applied.
// First byte 1: the rest is the ExData of an error text (module 10).
// Otherwise:    the rest is the ExData of level-2 lists for this process (11).
#include <Eventide/OMLParam.h>
#include <Tallyhouse/ITallyhouse.h>
#include <Tallyhouse/QVData_IPCChange.h>
#include <platform/kernel.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool inited = [] {
        ITallyhouse::InitAll();
        return true;
    }();
    (void)inited;
    if (size == 0) return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const std::size_t len = size - 1;
    if (data[0] == 0) {
        QVData_IPCChangeAssembler assembler(1 << 20);
        std::size_t at = 0;
        while (at + kIPCChangeHeaderSize <= len) {
            std::uint32_t pieceLen = 0;
            std::memcpy(&pieceLen, rest + at + 60, 4);
            const std::size_t take = std::min<std::size_t>(len - at, kIPCChangeHeaderSize + pieceLen);
            QV_IPCSetDataModule module{};
            OMLParam param;
            if (assembler.Feed(rest + at, take, &module, &param) == QV_IPCChangeFeed_Complete &&
                (module == QV_IPCSetDataModule_ErrDesc || module == QV_IPCSetDataModule_QotSecQot)) {
                param.P5 = static_cast<std::int64_t>(GetCurrentProcessId());
                ITallyhouse::OnIPCSetData(module, param);
            }
            at += take;
        }
        return 0;
    }
    OMLParam param(0, 0, 1, 0, static_cast<std::int64_t>(GetCurrentProcessId()));
    param.SetExData(rest, static_cast<int>(len));
    ITallyhouse::OnIPCSetData(data[0] == 1 ? QV_IPCSetDataModule_ErrDesc : QV_IPCSetDataModule_QotSecQot, param);
    ITallyhouse::ClearAll();
    return 0;
}
