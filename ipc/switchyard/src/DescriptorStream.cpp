#include <Switchyard/DescriptorStream.h>

#include <algorithm>
#include <cstring>

namespace switchyard {
namespace {

void Put32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
    out[3] = static_cast<std::uint8_t>(v >> 24);
}
void Put16(std::uint8_t* out, std::uint16_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t Get32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}
std::uint16_t Get16(const std::uint8_t* in) {
    return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}
void PutNode(std::uint8_t* out, const tagSwitchyardNode& node) {
    Put32(out, node.kind);
    Put32(out + 4, node.processId);
    Put32(out + 8, node.tag);
}
tagSwitchyardNode GetNode(const std::uint8_t* in) {
    return {Get32(in), Get32(in + 4), Get32(in + 8)};
}

}  // namespace

void WriteDescriptor(const Descriptor& d, std::uint8_t* out) {
    PutNode(out, d.receiver);
    PutNode(out + 12, d.sender);
    Put16(out + 24, d.format);
    Put16(out + 26, d.kind);
    Put32(out + 28, d.msgId);
    Put32(out + 32, d.total);
    Put32(out + 36, d.serial);
    Put32(out + 40, d.status);
}

Descriptor ReadDescriptor(const std::uint8_t* in) {
    Descriptor d;
    d.receiver = GetNode(in);
    d.sender = GetNode(in + 12);
    d.format = Get16(in + 24);
    d.kind = Get16(in + 26);
    d.msgId = Get32(in + 28);
    d.total = Get32(in + 32);
    d.serial = Get32(in + 36);
    d.status = Get32(in + 40);
    return d;
}

bool BuildMessage(Descriptor d, const std::uint8_t* data, std::uint32_t length,
                  std::uint32_t maxMessage, std::vector<std::uint8_t>* out) {
    if (!data) length = 0;
    const std::uint64_t total = std::uint64_t{kDescriptorSize} + length;
    if (total > maxMessage) return false;
    d.total = static_cast<std::uint32_t>(total);
    out->resize(static_cast<std::size_t>(total));
    WriteDescriptor(d, out->data());
    if (length) std::memcpy(out->data() + kDescriptorSize, data, length);
    return true;
}

bool DescriptorStream::Feed(const std::uint8_t* data, std::size_t length,
                            std::vector<std::vector<std::uint8_t>>* out) {
    if (broken_) return false;
    while (length > 0) {
        if (expected_ == 0) {
            const std::size_t want = kDescriptorSize - current_.size();
            const std::size_t take = std::min(want, length);
            current_.insert(current_.end(), data, data + take);
            data += take;
            length -= take;
            if (current_.size() < kDescriptorSize) return true;
            const std::uint32_t total = Get32(current_.data() + 32);
            if (total < kDescriptorSize || total > maxMessage_) {
                broken_ = true;
                current_.clear();
                current_.shrink_to_fit();
                return false;
            }
            expected_ = total;
            current_.reserve(total);
        }
        const std::size_t take = std::min<std::size_t>(expected_ - current_.size(), length);
        current_.insert(current_.end(), data, data + take);
        data += take;
        length -= take;
        if (current_.size() == expected_) {
            out->push_back(std::move(current_));
            current_ = {};
            expected_ = 0;
            ++completed_;
        }
    }
    return true;
}

}  // namespace switchyard
