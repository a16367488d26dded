// Broker stream bytes through the framer, cut where the input says: the
// first byte picks the cut size. Whatever the cuts, the same packets must
// come out as from one whole feed, and enciphered-looking bodies go through
// the answer decipher with fixed keys.
#include <Linkhouse/PacketFrame.h>
#include <Linkhouse/SessionCipher.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > 1 << 16) return 0;
    const std::size_t cut = std::size_t(data[0]) + 1;
    const std::uint16_t version = std::uint16_t(data[1] << 8 | data[2]);
    data += 3;
    size -= 3;

    qv_cs::StreamFramer whole(version), pieces(version);
    std::vector<qv_cs::Packet> a, b;
    const auto errWhole = whole.Feed(data, size, a);
    auto errPieces = qv_cs::StreamFramer::Error::None;
    for (std::size_t at = 0; at < size && errPieces == qv_cs::StreamFramer::Error::None; at += cut)
        errPieces = pieces.Feed(data + at, std::min(cut, size - at), b);
    if (errWhole != errPieces || a.size() != b.size()) std::abort();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].body != b[i].body || a[i].raw != b[i].raw) std::abort();

    qv_cs::SessionKey key{}, last{};
    key[0] = 1;
    last[15] = 2;
    std::vector<std::uint8_t> plain;
    for (const auto& p : a)
        qv_cs::DecipherAnswer(key, last, p.body.data(), p.body.size(), plain);
    return 0;
}
