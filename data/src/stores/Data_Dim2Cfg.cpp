#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_Dim2Cfg.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/LedgerbankGroupSync.h>
#include <Logbook/Logbook.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "LedgerbankFacade.h"
#include "PathText.h"

namespace {

constexpr unsigned kVersion = 100;
constexpr int kMaxEntries = 10000;
constexpr unsigned kEntryHead = 28;
constexpr unsigned kMessage = 40;

using Items = std::vector<Dts_Dim2Cfg_Item>;

// Items without data are not stored. Empty on a stream error or when the
// length differs from what the entries add up to.
bool Serialize(const Items& items, std::string* out) {
    std::vector<const Dts_Dim2Cfg_Item*> stored;
    std::uint64_t expected = 8;
    for (const auto& item : items)
        if (!item.strData.empty()) {
            stored.push_back(&item);
            expected += kEntryHead + item.strData.size();
        }
    OMBinSrz srz(false, 128);
    srz << kVersion << static_cast<int>(stored.size());
    for (const Dts_Dim2Cfg_Item* item : stored) {
        const auto length = static_cast<unsigned>(item->strData.size());
        srz << item->nType << static_cast<unsigned long long>(item->nID)
            << static_cast<unsigned long long>(item->nTimeLastModify) << length
            << OMSrzBuf(item->strData.data(), length, 4);
    }
    if (!srz.IsOK() || srz.GetSrzDataLen() != expected) return false;
    out->assign(srz.GetSrzData(), srz.GetSrzDataLen());
    return true;
}

// Fills `out` only when the whole stream decodes.
bool Deserialize(const char* data, std::size_t size, Items* out) {
    if (size > 0xFFFFFFFFu) return false;
    OMBinDeSrz in(data, static_cast<unsigned>(size), false);
    unsigned version = 0;
    in >> version;
    if (!in.IsOK() || version != kVersion) return false;
    int count = 0;
    in >> count;
    Items items;
    std::string scratch;  // each entry keeps only the bytes it carried
    for (int i = 0; i < std::min(count, kMaxEntries) && in.IsOK(); ++i) {
        Dts_Dim2Cfg_Item item;
        unsigned long long id = 0, time = 0;
        unsigned length = 0;
        in >> item.nType >> id >> time >> length;
        item.nID = id;
        item.nTimeLastModify = time;
        if (length > 0 && length <= static_cast<unsigned>(IData_Dim2Cfg::kMaxDataLength) &&
            in.IsOK()) {
            scratch.resize(length);
            OMDeSrzBuf target(scratch.data(), length, 4);
            in >> target;
            item.strData.assign(scratch.data(), target.GetDeSrzDataLen());
        }
        items.push_back(std::move(item));
    }
    if (!in.IsDeSrzFinished()) return false;
    *out = std::move(items);
    return true;
}

}  // namespace

class Data_Dim2Cfg {
public:
    Data_Dim2Cfg();
    virtual ~Data_Dim2Cfg();

    Dts_Dim2Cfg_Item* Find(std::uint32_t type, std::uint64_t id);
    Dts_Dim2Cfg_Item& FindOrCreate(std::uint32_t type, std::uint64_t id);
    void LoadIfNeeded();
    bool LoadFile();
    bool LoadFromShareMemory(Items* out);
    void Save();
    void Publish();
    bool OnReload();
    void TakeSharedBeforeFirstUse();

    OMCriticalSection lock;
    bool loaded = false;
    Items items;  // insertion order; (type, id) unique
};

Data_Dim2Cfg::Data_Dim2Cfg() {
    ledgerbank::CurrentGroupSync().Bind(
        kMessage, [this](const ledgerbank::GroupMessage&) { return OnReload(); }, this);
}

Data_Dim2Cfg::~Data_Dim2Cfg() {
    ledgerbank::CurrentGroupSync().UnBind(this);
}

Dts_Dim2Cfg_Item* Data_Dim2Cfg::Find(std::uint32_t type, std::uint64_t id) {
    for (auto& item : items)
        if (item.nType == type && item.nID == id) return &item;
    return nullptr;
}

Dts_Dim2Cfg_Item& Data_Dim2Cfg::FindOrCreate(std::uint32_t type, std::uint64_t id) {
    if (Dts_Dim2Cfg_Item* item = Find(type, id)) return *item;
    Dts_Dim2Cfg_Item created;
    created.nType = type;
    created.nID = id;
    items.push_back(std::move(created));
    return items.back();
}

namespace {

// <per-user root>/<user id>/Dim2Cfg.dat; empty when the data root is unknown.
std::u16string FilePath() {
    const std::u16string root = IComm_Path::GetDataRoot();
    if (root.empty()) return {};
    const auto user = static_cast<std::int64_t>(IData_User::Login_GetUserID());
    const std::string id = std::to_string(user);
    std::u16string path = root + u"Users/" + std::u16string(id.begin(), id.end()) + u"/Dim2Cfg.dat";
    if (path.size() >= static_cast<std::size_t>(VL_COMM_PATH_CAPACITY)) return {};
    return path;
}

const WCHAR* W(const std::u16string& text) {
    return reinterpret_cast<const WCHAR*>(text.c_str());
}

}  // namespace

void Data_Dim2Cfg::LoadIfNeeded() {
    if (loaded) return;
    if (ledgerbank::CurrentGroupSync().IsTab()) {
        LoadFromShareMemory(&items);
        loaded = true;
        return;
    }
    if (LoadFile()) Publish();
}

// Main process: marks the store loaded and reads the user's file into it.
// True when the file gave bytes (whether or not they decoded).
bool Data_Dim2Cfg::LoadFile() {
    loaded = true;
    const std::u16string path = FilePath();
    if (path.empty() || !OMFileHelper::IsFileOrFolderExist(W(path))) return false;
    OMFileHelper reader;
    int length = 0;
    const char* data = nullptr;
    if (!reader.ReadDataFromFile_DecryptUnCompress_Default(W(path)) ||
        !(data = reader.GetReadData(&length)) || length < 1)
        return false;
    Deserialize(data, static_cast<std::size_t>(length), &items);
    return true;
}

bool Data_Dim2Cfg::LoadFromShareMemory(Items* out) {
    const auto shared = ledgerbank::CurrentGroupSync().GetSharedDim2Cfg();
    if (!shared || shared->empty()) {
        if (Logbook::IsLevelEnable(3))
            Logbook(3, "QT_UI", "Data_Dim2Cfg", "Data_Dim2Cfg::LoadFromShareMemory", __LINE__)
                << "Data_Dim2Cfg::LoadFromShareMemory, share mem is not valid.";
        return false;
    }
    const bool ok = Deserialize(shared->data(), shared->size(), out);
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "QT_UI", "Data_Dim2Cfg", "Data_Dim2Cfg::LoadFromShareMemory", __LINE__)
            << "Data_Dim2Cfg::LoadFromShareMemory, Size = "
            << static_cast<unsigned long long>(shared->size()) << " bRet=" << ok;
    return ok;
}

void Data_Dim2Cfg::Save() {
    if (ledgerbank::CurrentGroupSync().IsTab()) return;
    const std::u16string path = FilePath();
    std::string bytes;
    if (path.empty() || !Serialize(items, &bytes)) {
        OM_WARN();
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(ledgerbank::ToFsPath(path).parent_path(), ec);
    if (!OMFileHelper::SaveDataToFile_CompressEncrypt_Default(W(path), bytes.data(),
                                                              static_cast<int>(bytes.size())))
        OM_WARN();
}

void Data_Dim2Cfg::Publish() {
    if (!loaded) return;
    auto& group = ledgerbank::CurrentGroupSync();
    std::string bytes;
    if (Serialize(items, &bytes))
        group.SetSharedDim2Cfg(bytes);
    else
        OM_WARN();
    ledgerbank::GroupMessage message;
    message.id = kMessage;
    group.Post(message, 0);
}

bool Data_Dim2Cfg::OnReload() {
    CAutoOMCriticalSection guard(&lock);
    if (!loaded && !ledgerbank::CurrentGroupSync().IsTab()) {
        TakeSharedBeforeFirstUse();
        return true;
    }
    if (LoadFromShareMemory(&items)) {
        // The shared list is newer than the file: the main keeps what a tab
        // changed even when it changes nothing itself before it ends.
        loaded = true;
        Save();
    }
    return true;
}

// A tab changed items before the main read its file: that tab found no shared
// list, so what it published holds only its own items and must not replace
// the user's saved ones. The file is read first and the tab's items laid over
// it, each unless the saved one is newer; the group then gets the whole list.
void Data_Dim2Cfg::TakeSharedBeforeFirstUse() {
    const bool fromFile = LoadFile();
    Items shared;
    const bool took = LoadFromShareMemory(&shared);
    if (took) {
        for (Dts_Dim2Cfg_Item& given : shared) {
            Dts_Dim2Cfg_Item& held = FindOrCreate(given.nType, given.nID);
            if (held.nTimeLastModify > given.nTimeLastModify) continue;
            held = std::move(given);
        }
        Save();
    }
    if (!fromFile && !took) return;
    std::string bytes;
    const auto current = ledgerbank::CurrentGroupSync().GetSharedDim2Cfg();
    if (!Serialize(items, &bytes) || !current || *current != bytes) Publish();
}

LB_FACADE_LIFECYCLE(IData_Dim2Cfg, Data_Dim2Cfg)

IData_Dim2Cfg::~IData_Dim2Cfg() = default;

Dts_Dim2Cfg_Item* IData_Dim2Cfg::GetConfigData(std::uint32_t nType, std::uint64_t nID) {
    LB_PRESENT_ONLY(nullptr);
    Data_Dim2Cfg& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.LoadIfNeeded();
    const Dts_Dim2Cfg_Item* item = store.Find(nType, nID);
    return item ? new Dts_Dim2Cfg_Item(*item) : nullptr;
}

void IData_Dim2Cfg::GetConfigData_Delete(Dts_Dim2Cfg_Item* item) {
    delete item;
}

std::uint64_t IData_Dim2Cfg::GetConfigTimeLastModify(std::uint32_t nType, std::uint64_t nID) {
    LB_PRESENT_ONLY(0);
    Data_Dim2Cfg& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.LoadIfNeeded();
    const Dts_Dim2Cfg_Item* item = store.Find(nType, nID);
    return item ? item->nTimeLastModify : 0;
}

bool IData_Dim2Cfg::UpdateConfigData(std::uint32_t nType, std::uint64_t nID, std::uint64_t time,
                                     const char* data, int length, bool force) {
    LB_PRESENT_ONLY(false);
    if (length < 0 || length > kMaxDataLength) {
        OM_WARN();
        return false;
    }
    Data_Dim2Cfg& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.LoadIfNeeded();
    Dts_Dim2Cfg_Item& item = store.FindOrCreate(nType, nID);
    if (!force && item.nTimeLastModify > time) return false;
    item.nTimeLastModify = time;
    const bool given = data && length > 0;
    const auto size = static_cast<std::size_t>(given ? length : 0);
    const bool changed =
        size != item.strData.size() || (given && item.strData.compare(0, size, data, size) != 0);
    if (!changed) return false;
    if (given)
        item.strData.assign(data, size);
    else
        item.strData.clear();
    store.Save();
    store.Publish();
    return true;
}

void IData_Dim2Cfg::SetCloudDldOK(std::uint32_t nType, std::uint64_t nID, bool ok) {
    LB_PRESENT_ONLY();
    Data_Dim2Cfg& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.LoadIfNeeded();
    store.FindOrCreate(nType, nID).bCloudDldOK = ok;
}

bool IData_Dim2Cfg::IsCloudDldOK(std::uint32_t nType, std::uint64_t nID) {
    LB_PRESENT_ONLY(false);
    Data_Dim2Cfg& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.LoadIfNeeded();
    const Dts_Dim2Cfg_Item* item = store.Find(nType, nID);
    return item && item->bCloudDldOK;
}

void IData_Dim2Cfg::Clear() {
    LB_PRESENT_ONLY();
    Data_Dim2Cfg& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.items.clear();
    store.loaded = false;
}

std::string IData_Dim2Cfg::EncodeForTesting(const std::vector<Dts_Dim2Cfg_Item>& items) {
    std::string bytes;
    Serialize(items, &bytes);
    return bytes;
}

bool IData_Dim2Cfg::DecodeForTesting(const std::string& bytes, std::vector<Dts_Dim2Cfg_Item>* out) {
    return out && Deserialize(bytes.data(), bytes.size(), out);
}
