// The wire form of a forwarded change between processes: module, P1-P5 and
// ExData, cut into pieces of at most kIPCChangeMaxPiece bytes of ExData.
// Each piece is a 64-byte little-endian header followed by its bytes:
//   0 change id (uint64, unique per sender)   8 module (uint32)
//  12 ExData total length (uint32)           16 P1..P5 (5 x int64)
//  56 offset of this piece (uint32)          60 piece length (uint32)
// A change without ExData travels as one piece of length 0. The receiver
// reassembles the pieces of one sender in order and rebuilds the OMLParam.
#pragma once

#include <Tallyhouse/ITallyhouse.h>
#include <Tallyhouse/TallyhouseExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr std::uint32_t kIPCChangeHeaderSize = 64;
constexpr std::uint32_t kIPCChangeMaxPiece = 0x100000;
// Largest ExData a receiver accepts by default.
constexpr std::uint32_t kIPCChangeMaxTotal = 256u * 1024u * 1024u;

// The pieces of one change, in sending order. The pieces of a secret change
// (param.IsSecret()) hold the secret: wipe them (OM::SecureWipe) once sent.
TALLYHOUSE_EXPORT std::vector<std::string> QVData_EncodeIPCChange(std::uint64_t changeId,
                                                                  const QV_IPCSetDataModule& module,
                                                                  const OMLParam& param);

enum QV_IPCChangeFeed : std::int32_t {
    QV_IPCChangeFeed_Incomplete = 0,  // more pieces expected
    QV_IPCChangeFeed_Complete = 1,    // module and param hold the change
    QV_IPCChangeFeed_Refused = 2,     // malformed or out of order; the partial change is dropped
};

// Reassembles the changes of one sender.
class TALLYHOUSE_EXPORT QVData_IPCChangeAssembler {
public:
    explicit QVData_IPCChangeAssembler(std::uint32_t maxTotal = kIPCChangeMaxTotal);
    ~QVData_IPCChangeAssembler();
    QVData_IPCChangeAssembler(const QVData_IPCChangeAssembler&) = delete;
    QVData_IPCChangeAssembler& operator=(const QVData_IPCChangeAssembler&) = delete;

    // On Complete, module and param receive the change. Memory grows with the
    // pieces received. A change of the account-list module carries the login
    // token: its bytes are wiped when they go and the param is marked secret.
    QV_IPCChangeFeed Feed(const char* piece, std::size_t len, QV_IPCSetDataModule* module, OMLParam* param);

private:
    struct Pending;
    std::unique_ptr<Pending> m_pPending;
    std::uint32_t m_nMaxTotal;
};
