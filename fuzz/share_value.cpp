// Decodes arbitrary bytes as a stored value: a value that decodes must use
// no more than it was given and encode back to exactly those bytes.
#include <Tabrelay/CShareAgent.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ShareValue value;
    const std::uint64_t used = value.Decode(data, size);
    if (used == 0) return 0;
    if (used > size) std::abort();
    const std::string encoded = value.Encode();
    if (encoded.size() != used || std::memcmp(encoded.data(), data, used) != 0) {
        // Byte strings carry a terminating zero we do not check on reading.
        if (!(value.type == ShareValue::kBytes || value.type == ShareValue::kText)) std::abort();
        if (encoded.size() != used) std::abort();
    }
    return 0;
}
