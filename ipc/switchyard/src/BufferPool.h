// Byte buffers for the messages an endpoint sends. Buffers of the standard
// size are kept (at most 16) and handed out again, so the common small
// message costs no allocation; a larger one gets a capacity rounded up to a
// multiple of the standard size and is freed when given back.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace switchyard {

class BufferPool {
public:
    static constexpr std::size_t kMaxKept = 16;

    explicit BufferPool(std::uint32_t standard = 4096) : standard_(standard) {}

    // A buffer of `size` bytes (contents unspecified).
    std::vector<std::uint8_t> Take(std::size_t size) {
        std::vector<std::uint8_t> buffer;
        std::size_t standard;
        {
            std::lock_guard guard(lock_);
            standard = standard_;
            if (size <= standard && !kept_.empty()) {
                buffer = std::move(kept_.back());
                kept_.pop_back();
            }
        }
        if (buffer.capacity() == 0) {
            buffer.reserve(size <= standard ? standard : (size + standard - 1) / standard * standard);
        }
        buffer.resize(size);
        return buffer;
    }

    void Give(std::vector<std::uint8_t>&& buffer) {
        std::lock_guard guard(lock_);
        if (buffer.capacity() != standard_ || kept_.size() >= kMaxKept) return;
        buffer.clear();
        kept_.push_back(std::move(buffer));
    }

    // Kept buffers of the old size go first.
    void SetStandardSize(std::uint32_t size) {
        std::lock_guard guard(lock_);
        kept_.clear();
        standard_ = size;
    }
    std::uint32_t StandardSize() const {
        std::lock_guard guard(lock_);
        return standard_;
    }
    std::size_t Kept() const {
        std::lock_guard guard(lock_);
        return kept_.size();
    }

private:
    mutable std::mutex lock_;
    std::uint32_t standard_;
    std::vector<std::vector<std::uint8_t>> kept_;
};

}  // namespace switchyard
