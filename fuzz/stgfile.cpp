// Opens arbitrary bytes as a compound file and walks all of it: every
// storage is entered and every stream read to its end.
#include <Bedrock/OMMSStorage.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void Walk(OMMSStorage& stg, int depth) {
    IEnumSTATSTG* e = nullptr;
    if (depth > 64 || !stg.EnumElements(&e)) return;
    std::vector<std::pair<std::u16string, DWORD>> items;
    STATSTG st;
    while (e->Next(1, &st, nullptr) == S_OK) {
        items.emplace_back(st.pwcsName, st.type);
        CoTaskMemFree(st.pwcsName);
    }
    e->Release();
    for (const auto& [name, type] : items) {
        if (type == STGTY_STORAGE) {
            if (stg.EnterStg(name.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE)) {
                Walk(stg, depth + 1);
                stg.ExitCurtStg();
            }
            continue;
        }
        IStream* s = nullptr;
        if (!stg.OpenStream(name.c_str(), s, STGM_READ | STGM_SHARE_EXCLUSIVE)) continue;
        const int size = OMMSStorage::GetStreamSize(s);
        if (size > 0) {
            std::vector<char> buf(static_cast<std::size_t>(size));
            OMMSStorage::StreamToBuffer(s, buf.data(), size);
        }
        s->Release();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/stgfile_fuzz_" + std::to_string(::getpid()) + ".stg";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    OMMSStorage stg;
    const std::u16string wide(path.begin(), path.end());
    if (stg.OpenStgFile(wide.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE)) Walk(stg, 0);
    stg.Close();
    std::remove(path.c_str());
    return 0;
}
