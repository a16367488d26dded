#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMDataTree.h>
#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_SNS_ZhiBo_FileCfg.h>
#include <Ledgerbank/IData_ServerInfo.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

constexpr int kTagEntries = 1;
constexpr std::int64_t kKeepSeconds = 3600;

std::mutex g_fileLock;
std::u16string g_testFile;

using GapMap = std::map<std::uint32_t, Dts_LiveGap>;

std::string Serialise(const GapMap& map) {
    OMBinSrz entries(false, static_cast<unsigned>(map.size() * 20 + 4));
    entries << static_cast<int>(map.size());
    for (const auto& [key, gap] : map)
        entries << static_cast<unsigned int>(key) << static_cast<unsigned long long>(gap.gap_value)
                << static_cast<unsigned long long>(gap.gap_time);
    OMDataTree tree;
    tree.Set_Buf(kTagEntries, entries.GetSrzData(), static_cast<int>(entries.GetSrzDataLen()));
    OMBinSrz out(false, tree.GetDataLen());
    if (!entries.IsOK() || !tree.SaveData(out) || !out.IsOK()) return {};
    return std::string(out.GetSrzData(), out.GetSrzDataLen());
}

// Entries dated within the last hour at `now`; the first of a repeated key.
GapMap Parse(const char* data, int length, std::int64_t now) {
    GapMap map;
    OMBinDeSrz in(data, static_cast<unsigned>(length), false);
    OMDataTree tree;
    if (!tree.ReadData(in)) return map;
    const int size = tree.Get_BufLen(kTagEntries);
    if (size <= 0) return map;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    int got = size;
    if (!tree.Get_Buf(kTagEntries, buffer.data(), &got) || got != size) return map;
    OMBinDeSrz entries(buffer.data(), static_cast<unsigned>(got), false);
    int count = 0;
    entries >> count;
    // Each entry takes 20 bytes: a count beyond what remains is a lie.
    if (count < 0 || static_cast<std::int64_t>(count) * 20 > got - 4) {
        OM_WARN();
        count = std::max(0, std::min(count, (got - 4) / 20));
    }
    for (int i = 0; i < count && entries.IsOK(); ++i) {
        unsigned int key = 0;
        unsigned long long value = 0, time = 0;
        entries >> key >> value >> time;
        if (!entries.IsOK()) break;
        const std::int64_t age = now - static_cast<std::int64_t>(time);
        if (age < 0 || age >= kKeepSeconds) continue;
        if (!map.emplace(key, Dts_LiveGap{value, static_cast<std::int64_t>(time)}).second)
            OM_WARN();
    }
    if (!entries.IsDeSrzFinished()) OM_WARN();
    return map;
}

}  // namespace

class Data_SNS_ZhiBo_FileCfg {
public:
    virtual ~Data_SNS_ZhiBo_FileCfg();

    OMCriticalSection lock;
    std::u16string path;
    GapMap map;
    bool loaded = false;
    bool lastSaveOK = true;

    void EnsurePath();
    void Load();
    void Save();
};

void Data_SNS_ZhiBo_FileCfg::EnsurePath() {
    if (!path.empty()) return;
    {
        std::lock_guard guard(g_fileLock);
        path = g_testFile;
    }
    if (!path.empty()) return;
    WCHAR file[VL_COMM_PATH_CAPACITY] = {};
    if (IComm_Path::GetCommFilePath(4, file)) path = reinterpret_cast<const char16_t*>(file);
}

void Data_SNS_ZhiBo_FileCfg::Load() {
    if (loaded) return;
    loaded = true;
    EnsurePath();
    map.clear();
    OMFileHelper reader;
    int length = 0;
    const char* data = nullptr;
    if (path.empty() || !reader.ReadDataFromFile_DecryptUnCompress_Default(
                            reinterpret_cast<const WCHAR*>(path.c_str())) ||
        !(data = reader.GetReadData(&length)) || length <= 0) {
        OM_WARN();
        return;
    }
    map = Parse(data, length, static_cast<std::int64_t>(IData_ServerInfo::GetServerTime()));
}

void Data_SNS_ZhiBo_FileCfg::Save() {
    EnsurePath();
    const std::string plain = Serialise(map);
    lastSaveOK = !path.empty() && !plain.empty() &&
                 OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
                     reinterpret_cast<const WCHAR*>(path.c_str()), plain.data(),
                     static_cast<int>(plain.size()));
    if (!lastSaveOK) OM_WARN();
}

Data_SNS_ZhiBo_FileCfg::~Data_SNS_ZhiBo_FileCfg() {
    if (loaded && !lastSaveOK) Save();
}

LB_FACADE_LIFECYCLE(IData_SNS_ZhiBo_FileCfg, Data_SNS_ZhiBo_FileCfg)

IData_SNS_ZhiBo_FileCfg::~IData_SNS_ZhiBo_FileCfg() = default;

void IData_SNS_ZhiBo_FileCfg::SetFileForTesting(const std::u16string& path) {
    std::lock_guard guard(g_fileLock);
    g_testFile = path;
}

std::string IData_SNS_ZhiBo_FileCfg::BuildPlainForTesting(const std::uint32_t* keys,
                                                          const Dts_LiveGap* gaps, int count) {
    GapMap map;
    for (int i = 0; i < count; ++i) map.emplace(keys[i], gaps[i]);
    return Serialise(map);
}

bool IData_SNS_ZhiBo_FileCfg::GetLiveGap(std::uint32_t key, Dts_LiveGap* out) {
    LB_CREATE_ON_USE(false);
    if (key == 0 || !out) {
        OM_WARN();
        return false;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->Load();
    const auto it = ms_pImpl->map.find(key);
    if (it == ms_pImpl->map.end()) return false;
    *out = it->second;
    return true;
}

bool IData_SNS_ZhiBo_FileCfg::SetLiveGap(std::uint32_t key, const Dts_LiveGap& gap) {
    LB_CREATE_ON_USE(false);
    if (key == 0) {
        OM_WARN();
        return false;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->Load();
    Dts_LiveGap& slot = ms_pImpl->map[key];  // a new key starts as 16 zero bytes
    const bool changed = std::memcmp(&slot, &gap, sizeof gap) != 0;
    slot = gap;
    if (changed) ms_pImpl->Save();
    return true;
}

void IData_SNS_ZhiBo_FileCfg::SetLiveGapCur(std::uint32_t key) {
    LB_CREATE_ON_USE();
    if (key == 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->Load();
    const auto it = ms_pImpl->map.find(key);
    if (it == ms_pImpl->map.end()) return;
    it->second.gap_time = static_cast<std::int64_t>(IData_ServerInfo::GetServerTime());
    ms_pImpl->Save();
}
