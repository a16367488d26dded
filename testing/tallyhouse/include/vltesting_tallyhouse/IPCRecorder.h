// Stands in for the configuration data center's forwarding: records every
// change the data center forwards and can deliver a recorded change back into
// ITallyhouse::OnIPCSetData through the same wire form (pieces, reassembly)
// that carries it to another process.
#pragma once

#include <Tallyhouse/ITallyhouse.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vltest {

struct RecordedChange {
    QV_IPCSetDataModule module;
    std::int64_t p[5];
    std::string exData;  // exactly the forwarded bytes
    std::uint64_t target;
};

class IPCRecorder {
public:
    // Installs the process-wide forwarding callback (once) and records while
    // this recorder lives; only one recorder is active at a time.
    IPCRecorder();
    ~IPCRecorder();
    IPCRecorder(const IPCRecorder&) = delete;
    IPCRecorder& operator=(const IPCRecorder&) = delete;

    const std::vector<RecordedChange>& Changes() const { return m_changes; }
    void Reset() { m_changes.clear(); }

    // Encodes change `index`, reassembles its pieces and applies the result
    // with ITallyhouse::OnIPCSetData; returns what that returned (false when
    // the pieces did not reassemble).
    bool Deliver(std::size_t index) const;
    // Number of wire pieces change `index` travels in.
    std::size_t PieceCount(std::size_t index) const;

private:
    static bool OnForward(const QV_IPCSetDataModule& module, const OMLParam& param, std::uint64_t target);
    std::vector<RecordedChange> m_changes;
};

// Counts the failed checks reported since it was made (or last taken).
class FailedChecks {
public:
    FailedChecks();
    // Reports since the last call; each entry "file line".
    std::vector<std::string> Take();
    int Count() { return static_cast<int>(Take().size()); }
};

}  // namespace vltest
