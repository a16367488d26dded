// The byte-stream side of a connection: messages follow each other back to
// back, each starting with its 44-byte descriptor whose total length says
// where the next begins. No socket and no thread here.
#pragma once

#include <Switchyard/SwitchyardTypes.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace switchyard {

// Writes a descriptor in wire form (little-endian) into 44 bytes.
SWITCHYARD_EXPORT void WriteDescriptor(const Descriptor& descriptor, std::uint8_t* out);
// Reads one from 44 bytes.
SWITCHYARD_EXPORT Descriptor ReadDescriptor(const std::uint8_t* in);

// Builds a whole message; false (OLE_E_ADVF for the caller) when the total
// would pass `maxMessage`.
SWITCHYARD_EXPORT bool BuildMessage(Descriptor descriptor, const std::uint8_t* data,
                                    std::uint32_t length, std::uint32_t maxMessage,
                                    std::vector<std::uint8_t>* out);

// Reassembles messages from chunks of any size. A descriptor whose total is
// below 44 or above the maximum breaks the stream: every later byte is
// ignored, and the connection is to be closed.
class SWITCHYARD_EXPORT DescriptorStream {
public:
    explicit DescriptorStream(std::uint32_t maxMessage) : maxMessage_(maxMessage) {}

    // Appends every message completed by these bytes to `out`, in order.
    // False once the stream is broken (also when it broke before).
    bool Feed(const std::uint8_t* data, std::size_t length,
              std::vector<std::vector<std::uint8_t>>* out);
    bool Broken() const { return broken_; }
    // Messages completed so far (the first one is number 0).
    std::uint64_t Completed() const { return completed_; }

private:
    std::uint32_t maxMessage_;
    std::vector<std::uint8_t> current_;
    std::uint32_t expected_ = 0;  // 0 while the descriptor is incomplete
    bool broken_ = false;
    std::uint64_t completed_ = 0;
};

}  // namespace switchyard
