#include <Tallyhouse/QVData_IPCChange.h>

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/OMLParam.h>

#include <algorithm>
#include <cstring>

namespace {

struct Header {
    std::uint64_t changeId;
    std::uint32_t module;
    std::uint32_t total;
    std::int64_t p[5];
    std::uint32_t offset;
    std::uint32_t length;
};

template <typename T>
void Put(std::string& out, std::size_t at, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[at + i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
}

template <typename T>
T Take(const char* in, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return static_cast<T>(value);
}

std::string MakePiece(const Header& h, const char* bytes) {
    std::string piece(kIPCChangeHeaderSize + h.length, '\0');
    Put(piece, 0, h.changeId);
    Put(piece, 8, h.module);
    Put(piece, 12, h.total);
    for (int i = 0; i < 5; ++i) Put(piece, 16 + 8 * static_cast<std::size_t>(i), h.p[i]);
    Put(piece, 56, h.offset);
    Put(piece, 60, h.length);
    if (h.length) std::memcpy(&piece[kIPCChangeHeaderSize], bytes, h.length);
    return piece;
}

Header ReadHeader(const char* in) {
    Header h{};
    h.changeId = Take<std::uint64_t>(in, 0);
    h.module = Take<std::uint32_t>(in, 8);
    h.total = Take<std::uint32_t>(in, 12);
    for (int i = 0; i < 5; ++i) h.p[i] = Take<std::int64_t>(in, 16 + 8 * static_cast<std::size_t>(i));
    h.offset = Take<std::uint32_t>(in, 56);
    h.length = Take<std::uint32_t>(in, 60);
    return h;
}

// Changes of these modules carry a secret (the partner login token): their
// bytes are wiped wherever the assembler lets them go.
bool IsSecretModule(std::uint32_t module) {
    return module == static_cast<std::uint32_t>(QV_IPCSetDataModule_TrdAccList);
}

// Room grows with the pieces that really arrived (doubling, capped at the
// declared total), not with what a first piece declares. A secret's
// outgrown buffer is wiped before it goes.
void AppendPiece(std::string& bytes, const char* data, std::size_t len, std::size_t total, bool secret) {
    const std::size_t need = bytes.size() + len;
    if (need > bytes.capacity()) {
        const std::size_t room = std::min(total, std::max(need, 2 * bytes.capacity()));
        // A fresh string, as reserve() on this one would round up past the
        // cap by its own doubling.
        std::string grown;
        grown.reserve(room);
        grown.append(bytes);
        if (secret) OM::SecureWipe(bytes);
        bytes.swap(grown);
    }
    bytes.append(data, len);
}

}  // namespace

std::vector<std::string> QVData_EncodeIPCChange(std::uint64_t changeId, const QV_IPCSetDataModule& module,
                                                const OMLParam& param) {
    int len = 0;
    const char* data = param.GetExData(&len);
    if (!data || len < 0) len = 0;
    Header h{changeId, static_cast<std::uint32_t>(module), static_cast<std::uint32_t>(len),
             {param.P1, param.P2, param.P3, param.P4, param.P5}, 0, 0};
    std::vector<std::string> pieces;
    do {
        h.length = std::min<std::uint32_t>(h.total - h.offset, kIPCChangeMaxPiece);
        pieces.push_back(MakePiece(h, data ? data + h.offset : nullptr));
        h.offset += h.length;
    } while (h.offset < h.total);
    return pieces;
}

struct QVData_IPCChangeAssembler::Pending {
    ~Pending() {
        if (IsSecretModule(first.module)) OM::SecureWipe(bytes);
    }
    Header first;
    std::string bytes;
};

QVData_IPCChangeAssembler::QVData_IPCChangeAssembler(std::uint32_t maxTotal) : m_nMaxTotal(maxTotal) {}
QVData_IPCChangeAssembler::~QVData_IPCChangeAssembler() = default;

QV_IPCChangeFeed QVData_IPCChangeAssembler::Feed(const char* piece, std::size_t len, QV_IPCSetDataModule* module,
                                                 OMLParam* param) {
    if (!piece || !module || !param || len < kIPCChangeHeaderSize) {
        OM_WARN();
        m_pPending.reset();
        return QV_IPCChangeFeed_Refused;
    }
    const Header h = ReadHeader(piece);
    const bool sane = h.length == len - kIPCChangeHeaderSize && h.length <= kIPCChangeMaxPiece &&
                      h.total <= m_nMaxTotal && h.offset <= h.total && h.length <= h.total - h.offset &&
                      (h.length > 0 || h.total == 0);
    // A piece continues the pending change only with the same header and the
    // next offset; a first piece starts a new change (dropping a torn one).
    const bool continues = m_pPending && sane && h.offset != 0 && h.changeId == m_pPending->first.changeId &&
                           h.module == m_pPending->first.module && h.total == m_pPending->first.total &&
                           std::equal(h.p, h.p + 5, m_pPending->first.p) && h.offset == m_pPending->bytes.size();
    if (!sane || (h.offset != 0 && !continues)) {
        OM_WARN();
        m_pPending.reset();
        return QV_IPCChangeFeed_Refused;
    }
    if (h.offset == 0) {
        if (m_pPending) OM_WARN();
        m_pPending = std::make_unique<Pending>();
        m_pPending->first = h;
    }
    AppendPiece(m_pPending->bytes, piece + kIPCChangeHeaderSize, h.length, h.total, IsSecretModule(h.module));
    if (m_pPending->bytes.size() < h.total) return QV_IPCChangeFeed_Incomplete;

    const std::unique_ptr<Pending> done = std::move(m_pPending);
    *module = static_cast<QV_IPCSetDataModule>(done->first.module);
    *param = OMLParam(h.p[0], h.p[1], h.p[2], h.p[3], h.p[4]);
    if (IsSecretModule(done->first.module)) param->MarkSecret();
    param->SetExData(done->bytes.data(), static_cast<int>(done->bytes.size()));
    return QV_IPCChangeFeed_Complete;
}
