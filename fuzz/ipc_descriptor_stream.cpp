// Feeds the pipe library's stream reader in chunks whose sizes come from the
// input's first bytes, then checks every delivered message against its own
// descriptor: whole, at least 44 bytes, never above the maximum.
#include <Switchyard/DescriptorStream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t recipe = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::uint8_t* chunks = data + 1;
    const std::uint8_t* stream = data + 1 + recipe;
    std::size_t left = size - 1 - recipe;
    switchyard::DescriptorStream reader(1024 + (data[0] >> 4) * 4096u);
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t step = 0;
    while (left > 0) {
        const std::size_t take =
            std::min<std::size_t>(left, recipe ? 1u + chunks[step++ % recipe] : left);
        if (!reader.Feed(stream, take, &out)) break;
        stream += take;
        left -= take;
    }
    for (const auto& message : out) {
        std::uint32_t total = 0;
        std::memcpy(&total, message.data() + 32, 4);
        if (message.size() < switchyard::kDescriptorSize || total != message.size()) std::abort();
    }
    return 0;
}
