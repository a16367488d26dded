#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_HotStock.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

constexpr std::uint32_t kVersion = 120;
constexpr std::uint32_t kTextBytes = sizeof(Dts_HotStock_Info::szText);  // 520
constexpr std::size_t kItemBytes = 8 + 4 + 4 + kTextBytes;               // 536
constexpr int kMaxItems = 10000;

std::mutex g_fileLock;
std::u16string g_testFile;

std::string Body(const std::vector<Dts_HotStock_Info>& list, std::uint64_t seq) {
    const std::size_t size = 16 + kItemBytes * list.size();
    OMBinSrz out(false, static_cast<unsigned>(size));
    out << kVersion << static_cast<unsigned long long>(seq) << static_cast<int>(list.size());
    for (const auto& item : list)
        out << static_cast<unsigned long long>(item.nStockID) << item.nSortValue
            << OMSrzBuf(reinterpret_cast<const char*>(item.szText), kTextBytes, 4);
    if (!out.IsOK() || out.GetSrzDataLen() != size) return {};
    return std::string(out.GetSrzData(), out.GetSrzDataLen());
}

}  // namespace

class Data_HotStock {
public:
    OMCriticalSection lock;
    std::vector<Dts_HotStock_Info> list;
    std::uint64_t seq = 0;
    bool loaded = false;

    static std::u16string Path() {
        {
            std::lock_guard guard(g_fileLock);
            if (!g_testFile.empty()) return g_testFile;
        }
        WCHAR folder[VL_COMM_PATH_CAPACITY] = {};
        if (!IComm_Path::GetCommFolderPath(0, folder)) return {};
        std::u16string path = reinterpret_cast<const char16_t*>(folder);
        path += u"HotStock.dat";
        return path.size() < VL_COMM_PATH_CAPACITY ? path : std::u16string();
    }

    void Load() {
        if (loaded) return;
        loaded = true;
        const std::u16string path = Path();
        if (path.empty() ||
            !OMFileHelper::IsFileOrFolderExist(reinterpret_cast<const WCHAR*>(path.c_str())))
            return;
        OMFileHelper reader;
        int length = 0;
        const char* data = nullptr;
        if (!reader.ReadDataFromFile_DecryptUnCompress_Default(
                reinterpret_cast<const WCHAR*>(path.c_str())) ||
            !(data = reader.GetReadData(&length)) || length <= 0)
            return;
        OMBinDeSrz in(data, static_cast<unsigned>(length), false);
        std::uint32_t version = 0;
        unsigned long long fileSeq = 0;
        int count = 0;
        in >> version;
        if (!in.IsOK() || version != kVersion) return;
        in >> fileSeq >> count;
        std::vector<Dts_HotStock_Info> read;
        const int n = std::clamp(count, 0, kMaxItems);
        // Never more items than the bytes can hold: a lying count costs nothing.
        read.reserve(static_cast<std::size_t>(std::min<long long>(n, length / kItemBytes)));
        for (int i = 0; i < n && in.IsOK(); ++i) {
            Dts_HotStock_Info item{};
            unsigned long long id = 0;
            in >> id >> item.nSortValue >>
                OMDeSrzBuf(reinterpret_cast<char*>(item.szText), kTextBytes, 4);
            item.nStockID = id;
            // Held as zero-terminated text whatever the file says.
            item.szText[259] = 0;
            read.push_back(item);
        }
        if (!in.IsDeSrzFinished() || count < 0 || count > kMaxItems) return;
        list = std::move(read);
        seq = fileSeq;
    }

    void Save() {
        const std::u16string path = Path();
        const std::string body = Body(list, seq);
        if (path.empty() || body.empty()) {
            OM_WARN();
            return;
        }
        if (!OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
                reinterpret_cast<const WCHAR*>(path.c_str()), body.data(),
                static_cast<int>(body.size())))
            OM_WARN();
    }
};

LB_FACADE_LIFECYCLE(IData_HotStock, Data_HotStock)

void IData_HotStock::Clear() {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (!ms_pImpl->loaded) return;
    ms_pImpl->list.clear();
    ms_pImpl->seq = 0;
    ms_pImpl->loaded = false;
}

int IData_HotStock::GetStockList(Dts_HotStock_Info** out) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    LB_REQUIRE(out, 0);
    ms_pImpl->Load();
    const auto& list = ms_pImpl->list;
    if (list.empty()) return 0;
    auto* copy = new Dts_HotStock_Info[list.size()];
    std::copy(list.begin(), list.end(), copy);
    *out = copy;
    return static_cast<int>(list.size());
}

void IData_HotStock::GetStockList_Delete(Dts_HotStock_Info* list) {
    ledgerbank::DeleteArray(list);
}

std::uint64_t IData_HotStock::GetLastSeq() {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->Load();
    return ms_pImpl->seq;
}

void IData_HotStock::UpdateStockList(const Dts_HotStock_Info* items, int count, std::uint64_t seq) {
    LB_PRESENT_ONLY();
    if (count < 0 || (count > 0 && !items)) {
        OM_WARN();
        return;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& list = ms_pImpl->list;
    list.assign(items, items + count);
    ms_pImpl->seq = seq;
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.nSortValue > b.nSortValue; });
    ms_pImpl->Save();
}

void IData_HotStock::SetFileForTesting(const std::u16string& path) {
    std::lock_guard guard(g_fileLock);
    g_testFile = path;
}

std::string IData_HotStock::BuildBodyForTesting(const Dts_HotStock_Info* items, int count,
                                                std::uint64_t seq) {
    return Body(std::vector<Dts_HotStock_Info>(items, items + std::max(count, 0)), seq);
}
