// Decodes arbitrary bytes as a tagged record; what was kept must encode and
// decode back to the same bytes.
#include <Tabrelay/CDataCode.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CTabIPCData record;
    record.Decode(data, size);
    std::uint32_t length = 0;
    const std::uint8_t* encoded = record.Encode(&length);
    const std::vector<std::uint8_t> first(encoded, encoded + length);
    CTabIPCData again;
    again.Decode(first.data(), first.size());
    std::uint32_t length2 = 0;
    const std::uint8_t* encoded2 = again.Encode(&length2);
    if (std::vector<std::uint8_t>(encoded2, encoded2 + length2) != first) std::abort();
    record.GetU32(1);
    record.GetU64(4);
    std::uint32_t n = 0;
    record.GetBytes(8, &n);
    return 0;
}
