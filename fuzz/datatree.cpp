// Reads arbitrary bytes as a saved data tree. Whatever the reader accepts
// must save again to exactly GetDataLen bytes, and those bytes must read
// back and save to the same bytes.
#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMDataTree.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool swap = data[0] & 1;
    std::vector<char> stream(data + 1, data + size);
    OMBinDeSrz r(stream.empty() ? nullptr : stream.data(), static_cast<unsigned>(stream.size()),
                 swap);
    OMDataTree tree;
    if (!tree.ReadData(r)) return 0;

    OMBinSrz once(swap, 64);
    if (!tree.SaveData(once) || once.GetSrzDataLen() != tree.GetDataLen()) std::abort();
    OMDataTree again;
    OMBinDeSrz r2(once.GetSrzData(), once.GetSrzDataLen(), swap);
    if (!again.ReadData(r2) || !r2.IsDeSrzFinished()) std::abort();
    OMBinSrz twice(swap, 64);
    if (!again.SaveData(twice) || twice.GetSrzDataLen() != once.GetSrzDataLen() ||
        std::memcmp(twice.GetSrzData(), once.GetSrzData(), once.GetSrzDataLen()) != 0)
        std::abort();
    return 0;
}
