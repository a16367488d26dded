#include <Conductor/ICC_UserCfg.h>

#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Common/IMessageDispatch.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/IData_UserSyncCfg.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Logbook/Logbook.h>
#include <platform/facade.h>

#include "vlqv_msg.pb.h"

#include <map>
#include <set>
#include <sstream>
#include <string>

#define UCLOG(level)                    \
    if (Logbook::IsLevelEnable(level))  \
    Logbook(level, "MAIN", "CC_UserCfg", __func__, __LINE__)

namespace {

constexpr int kResultUnreadable = -101;
constexpr std::uint16_t kFirstTextId = 2181;
constexpr std::uint16_t kLastTextId = 2188;
constexpr std::uint32_t kMaxText = 15;

enum Kind { kSync, kUserSetting, kRestore, kPanelLayout, kHotKey, kKinds };

struct FileKind {
    Kind kind;
    std::uint16_t item;
    const char16_t* name;
};
constexpr FileKind kUserSettingFile{kUserSetting, ICC_UserCfg::kItemUserSetting, u"UserConfig_Temp.cfg"};
constexpr FileKind kRestoreFile{kRestore, ICC_UserCfg::kItemRestore, u"TM_NewRestore.dat"};
constexpr FileKind kPanelFile{kPanelLayout, ICC_UserCfg::kItemPanelLayout, u"TM_NewPanelLayout.dat"};
constexpr FileKind kHotKeyFile{kHotKey, ICC_UserCfg::kItemHotKey, u"HotKey.cfg"};

std::u16string UserFile(const char16_t* name) {
    WCHAR folder[VL_COMM_PATH_CAPACITY] = {};
    if (!IComm_Path::GetUserFolderPath(folder)) return {};
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
    return path + name;
}

void SendBus(unsigned code, int result) {
    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_p1(static_cast<std::uint64_t>(static_cast<std::int64_t>(result)));
    qv_common::IMessageDispatch::Send(1, code, body, true);
}

void Raise(unsigned eventId, unsigned value, std::int64_t first) {
    OMLParam param;
    param.P1 = first;
    IMgr_Event::NotifyEvent(eventId, value, param, true);
}

class CC_UserCfg {
public:
    virtual ~CC_UserCfg() = default;

    bool IsDownloaded(Kind kind) {
        OMCriticalSectionAutoEL guard(&m_lock);
        return m_bDownloaded[kind];
    }
    void Reset() {
        OMCriticalSectionAutoEL guard(&m_lock);
        for (bool& flag : m_bDownloaded) flag = false;
    }

    bool DownloadFile(const FileKind& file, std::uint32_t* session);
    bool UploadFile(const FileKind& file, std::uint32_t* session);
    bool DownloadSyncCfg(std::uint32_t* session);
    bool UploadSyncCfg(std::uint32_t* session);
    void OnDownload(std::uint32_t session, int error, const char* body, std::uint32_t length);
    void OnUpload(std::uint32_t session, int error);
    void OnSync(std::uint64_t value, const char* body, std::uint32_t length);

private:
    bool Send(std::uint16_t cmd, const OMBinSrz& request, std::uint32_t* session) {
        std::uint32_t s = 0;
        const bool ok = ICS_LoginProtocolInterface::SendCMD(cmd, &s, request.GetSrzData(),
                                                            request.GetSrzDataLen());
        *session = s;
        return ok;
    }
    bool UnpackFile(const FileKind& file, const char* body, std::uint32_t length);
    bool ParseItems(const char* body, std::uint32_t length);
    int HandleFile(const FileKind& file, int error, const char* body, std::uint32_t length);

    OMCriticalSection m_lock;
    std::uint32_t m_nPending[kKinds] = {};
    bool m_bDownloaded[kKinds] = {};
    std::set<std::uint32_t> m_setUploads;
    UserSyncCfgMap_uint32 m_mapNumbers;
    std::map<std::uint16_t, std::string> m_mapTexts;
};

bool CC_UserCfg::DownloadFile(const FileKind& file, std::uint32_t* session) {
    if (!session) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&m_lock);
    OMBinSrz request(true, 64);
    request << IData_User::Login_GetUserID() << std::uint16_t(1) << file.item;
    const bool ok = Send(ICC_UserCfg::kCmdDownload, request, session);
    m_nPending[file.kind] = *session;
    UCLOG(3) << "Send_DownloadCfgFile Ret=" << ok << " CfgID=" << file.item << " PID=" << *session;
    if (!ok) OM_WARN();
    return ok;
}

bool CC_UserCfg::UploadFile(const FileKind& file, std::uint32_t* session) {
    if (!session) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&m_lock);
    bool ok = false;
    const std::uint64_t userId = IData_User::Login_GetUserID();
    OMFileHelper reader;
    const std::u16string path = UserFile(file.name);
    int size = 0;
    const char* data = nullptr;
    if (userId && !path.empty() && reader.ReadDataFromFile(path.c_str()))
        data = reader.GetReadData(&size);
    // A file beyond the 16-bit item length cannot travel whole: refused
    // rather than cut or wrapped.
    if (data && size > ICC_UserCfg::kMaxFileSize) {
        OM_WARN();
        data = nullptr;
    }
    if (data && size >= 1) {
        OMBinSrz request(true, unsigned(size) + 64);
        request << userId << std::uint16_t(1) << file.item << std::uint16_t(size)
                << OMSrzBuf(data, unsigned(size), 0);
        ok = request.IsOK() && Send(ICC_UserCfg::kCmdUpload, request, session);
        if (ok) m_setUploads.insert(*session);
    }
    UCLOG(3) << "Send_UploadCfgFile Ret=" << ok << " CfgID=" << file.item << " PID=" << *session;
    if (!ok) OM_WARN();
    return ok;
}

bool CC_UserCfg::DownloadSyncCfg(std::uint32_t* session) {
    if (!session) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&m_lock);
    const auto* numbers = IData_UserSyncCfg::GetCfgMap_uint32();
    const auto* texts = IData_UserSyncCfg::GetCfgMap_HisCode();
    bool ok = false;
    size_t count = 0;
    if (numbers && texts) {
        count = numbers->size() + texts->size();
        const size_t need = 8 + 2 + 2 * count;
        if (need > size_t(ICC_UserCfg::kSyncRequestBuffer)) {
            // Would not fit the request buffer: refused, never cut.
            OM_WARN();
        } else {
            OMBinSrz request(true, ICC_UserCfg::kSyncRequestBuffer);
            request << IData_User::Login_GetUserID() << std::uint16_t(count);
            for (const auto& [id, item] : *numbers) {
                request << id;
                UCLOG(3) << "DownloadSyncCfg ID = " << id;
            }
            for (const auto& [id, item] : *texts) {
                request << id;
                UCLOG(3) << "DownloadSyncCfg ID = " << id;
            }
            ok = Send(ICC_UserCfg::kCmdDownload, request, session);
            m_nPending[kSync] = *session;
        }
    }
    UCLOG(3) << "Send_DownloadUserSyncCfg Result = " << ok << " Cookie = " << *session
             << " Count = " << count;
    if (!ok) OM_WARN();
    return ok;
}

bool CC_UserCfg::UploadSyncCfg(std::uint32_t* session) {
    if (!session) {
        OM_WARN();
        return false;
    }
    const std::uint64_t userId = IData_User::Login_GetUserID();
    if (!userId) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&m_lock);
    const auto* numbers = IData_UserSyncCfg::GetCfgMap_uint32();
    const auto* texts = IData_UserSyncCfg::GetCfgMap_HisCode();
    if (!numbers || !texts) return true;
    size_t count = 0, need = 8 + 2;
    for (const auto& [id, item] : *numbers)
        if (item.changed) ++count, need += 8;
    for (const auto& [id, item] : *texts)
        if (item.changed) ++count, need += 4 + strnlen(item.code, sizeof item.code);
    if (count == 0) return true;
    if (need > size_t(ICC_UserCfg::kSyncRequestBuffer)) {
        OM_WARN();
        return false;
    }
    OMBinSrz request(true, ICC_UserCfg::kSyncRequestBuffer);
    request << userId << std::uint16_t(count);
    for (const auto& [id, item] : *numbers) {
        if (!item.changed) continue;
        request << id << std::uint16_t(4) << item.value;
        UCLOG(3) << "UploadSyncCfg ID = " << id << " Value = " << item.value;
    }
    for (const auto& [id, item] : *texts) {
        if (!item.changed) continue;
        const std::string text(item.code, strnlen(item.code, sizeof item.code));
        request << id << std::uint16_t(text.size()) << OMSrzBuf(text.data(), unsigned(text.size()), 0);
        UCLOG(3) << "UploadSyncCfg HisCode ID = " << id << " Value = " << text;
    }
    const bool ok = Send(ICC_UserCfg::kCmdUpload, request, session);
    if (ok) {
        IData_UserSyncCfg::ResetChangedItems();
        m_setUploads.insert(*session);
    }
    UCLOG(3) << "Send_UploadUserSyncCfg Result = " << ok << " Cookie = " << *session
             << " Count = " << count;
    if (!ok) OM_WARN();
    return ok;
}

bool CC_UserCfg::UnpackFile(const FileKind& file, const char* body, std::uint32_t length) {
    OMBinDeSrz reader(body, length, true);
    std::uint16_t count = 0;
    reader >> count;
    bool outcome = true;
    std::ostringstream log;
    for (unsigned i = 0; i < count && reader.IsOK(); ++i) {
        std::uint16_t id = 0, size = 0;
        reader >> id >> size;
        if (!reader.IsOK()) break;
        const unsigned pos = reader.GetDeSrzPos();
        if (id == file.item && size != 0 && std::uint64_t(pos) + size == length) {
            const std::u16string path = UserFile(file.name);
            outcome = !path.empty() && OMFileHelper::SaveDataToFile(path.c_str(), body + pos, size);
            log << "(" << outcome << ", " << size << ")";
        }
        // An item running past the end fails the reader.
        reader.MoveDeSrzPos(std::uint64_t(pos) + size > length ? length + 1u : pos + size);
    }
    const bool complete = reader.IsDeSrzFinished();
    UCLOG(3) << "CC_UserCfg::UnPackFileCommProc Ret=" << outcome << " IsDeSrzFinished=" << complete
             << " nCfgID=" << file.item << " strLog=" << log.str();
    return outcome && complete;
}

bool CC_UserCfg::ParseItems(const char* body, std::uint32_t length) {
    m_mapNumbers.clear();
    m_mapTexts.clear();
    OMBinDeSrz reader(body, length, true);
    std::uint16_t count = 0;
    reader >> count;
    for (unsigned i = 0; i < count && reader.IsOK(); ++i) {
        std::uint16_t id = 0;
        reader >> id;
        if (id >= kFirstTextId && id <= kLastTextId) {
            char text[kMaxText + 1] = {};
            OMDeSrzStr_A field(text, kMaxText + 1, 2);
            reader >> field;
            if (reader.IsOK()) m_mapTexts.emplace(id, std::string(text, field.GetReadLen()));
            continue;
        }
        std::uint16_t size = 0;
        reader >> size;
        if (!reader.IsOK()) break;
        if (size == 4) {
            std::uint32_t value = 0;
            reader >> value;
            if (reader.IsOK()) m_mapNumbers.emplace(id, value);
        } else {
            const unsigned pos = reader.GetDeSrzPos();
            reader.MoveDeSrzPos(std::uint64_t(pos) + size > length ? length + 1u : pos + size);
        }
    }
    return reader.IsDeSrzFinished();
}

int CC_UserCfg::HandleFile(const FileKind& file, int error, const char* body, std::uint32_t length) {
    if (error != 0) return error;
    m_bDownloaded[file.kind] = true;
    return body && UnpackFile(file, body, length) ? 0 : kResultUnreadable;
}

void CC_UserCfg::OnDownload(std::uint32_t session, int error, const char* body,
                            std::uint32_t length) {
    OMCriticalSectionAutoEL guard(&m_lock);
    int result = kResultUnreadable;
    int matched = -1;
    for (int k = 0; k < kKinds; ++k)
        if (session != 0 && m_nPending[k] == session) {
            matched = k;
            m_nPending[k] = 0;
            break;
        }
    switch (matched) {
    case kSync:
        result = error;
        if (error == 0) {
            if (body && ParseItems(body, length)) {
                IData_UserSyncCfg::SetDownloadCfgMap_uint32(m_mapNumbers);
                m_mapNumbers.clear();
                m_mapTexts.clear();
            } else {
                result = kResultUnreadable;
            }
        }
        Raise(2825, unsigned(result), session);
        break;
    case kUserSetting:
        result = HandleFile(kUserSettingFile, error, body, length);
        SendBus(2, result);
        break;
    case kRestore:
        result = HandleFile(kRestoreFile, error, body, length);
        SendBus(1, result);
        break;
    case kPanelLayout:
        result = HandleFile(kPanelFile, error, body, length);
        if (result == 0) Raise(2837, 0, session);
        break;
    case kHotKey:
        result = HandleFile(kHotKeyFile, error, body, length);
        SendBus(4, result);
        break;
    default:
        break;
    }
    UCLOG(3) << "On_DownloadCfgFile Ret=" << result << " PID=" << session;
    if (matched < 0 || result != 0) OM_WARN();
}

void CC_UserCfg::OnUpload(std::uint32_t session, int error) {
    OMCriticalSectionAutoEL guard(&m_lock);
    int result = error;
    const bool found = m_setUploads.erase(session) != 0;
    if (found && error != 0 && error != -1 && error != -4) result = -103;
    UCLOG(3) << "On_UploadCfgFile Ret=" << result << " PID=" << session;
    if (!found || result != 0) OM_WARN();
}

void CC_UserCfg::OnSync(std::uint64_t value, const char* body, std::uint32_t length) {
    if (!body || length == 0) {
        OM_WARN();
        return;
    }
    OMCriticalSectionAutoEL guard(&m_lock);
    const bool ok = ParseItems(body, length);
    if (ok) {
        IData_UserSyncCfg::AddPushSyncCfgMap_uint32(m_mapNumbers);
        Raise(2826, 0, std::int64_t(value));
        UCLOG(3) << "On_SyncUserCfg Count = " << m_mapNumbers.size() + m_mapTexts.size();
        m_mapNumbers.clear();
        m_mapTexts.clear();
    }
    UCLOG(3) << "On_PushUserSyncCfg Result = " << ok;
    if (!ok) OM_WARN();
}

plat::FacadeSlot<CC_UserCfg> ms_pImpl;

plat::FacadeSlot<CC_UserCfg>::Hold Impl() {
    ms_pImpl.Create([] { return new CC_UserCfg; });
    return ms_pImpl.Get();
}

}  // namespace

#define UC_IMPL(fallback)  \
    const auto hold = Impl(); \
    if (!hold) {           \
        OM_WARN();         \
        return fallback;   \
    }

void ICC_UserCfg::Init() { ms_pImpl.Create([] { return new CC_UserCfg; }); }
void ICC_UserCfg::UnInit() { ms_pImpl.Destroy(); }

void ICC_UserCfg::SetCallBack() {
    ICS_LoginProtocolInterface::AddCallBack_Bin_Answer(kCmdUpload, &OnUserCfg_Upload);
    ICS_LoginProtocolInterface::AddCallBack_Bin_Answer(kCmdDownload, &OnUserCfg_Download);
    ICS_LoginProtocolInterface::AddCallBack_Bin_Push(kCmdSync, &OnUserCfg_Sync);
}

void ICC_UserCfg::OnUserCfg_Download(std::uint32_t session, int error, std::uint64_t,
                                     const char* body, std::uint32_t length) {
    UC_IMPL();
    hold->OnDownload(session, error, body, length);
}
void ICC_UserCfg::OnUserCfg_Upload(std::uint32_t session, int error, std::uint64_t, const char*,
                                   std::uint32_t) {
    UC_IMPL();
    hold->OnUpload(session, error);
}
void ICC_UserCfg::OnUserCfg_Sync(std::uint64_t value, const char* body, std::uint32_t length) {
    UC_IMPL();
    hold->OnSync(value, body, length);
}

bool ICC_UserCfg::IsDownloadHotKeyOK() { UC_IMPL(false); return hold->IsDownloaded(kHotKey); }
bool ICC_UserCfg::IsDownloadPanelLayoutOK() { UC_IMPL(false); return hold->IsDownloaded(kPanelLayout); }
bool ICC_UserCfg::IsDownloadRestoreOK() { UC_IMPL(false); return hold->IsDownloaded(kRestore); }
bool ICC_UserCfg::IsDownloadUserSettingOK() { UC_IMPL(false); return hold->IsDownloaded(kUserSetting); }

bool ICC_UserCfg::DownloadHotKeyFile(std::uint32_t* s) { UC_IMPL(false); return hold->DownloadFile(kHotKeyFile, s); }
bool ICC_UserCfg::DownloadPanelLayoutFile(std::uint32_t* s) { UC_IMPL(false); return hold->DownloadFile(kPanelFile, s); }
bool ICC_UserCfg::DownloadRestoreFile(std::uint32_t* s) { UC_IMPL(false); return hold->DownloadFile(kRestoreFile, s); }
bool ICC_UserCfg::DownloadUserSettingFile(std::uint32_t* s) { UC_IMPL(false); return hold->DownloadFile(kUserSettingFile, s); }

bool ICC_UserCfg::UploadHotKeyFile(std::uint32_t* s) {
    UC_IMPL(false);
    return !hold->IsDownloaded(kHotKey) || hold->UploadFile(kHotKeyFile, s);
}
bool ICC_UserCfg::UploadPanelLayoutFile(std::uint32_t* s) {
    UC_IMPL(false);
    return !hold->IsDownloaded(kPanelLayout) || hold->UploadFile(kPanelFile, s);
}
bool ICC_UserCfg::UploadRestoreFile(std::uint32_t* s) {
    UC_IMPL(false);
    return !hold->IsDownloaded(kRestore) || hold->UploadFile(kRestoreFile, s);
}
bool ICC_UserCfg::UploadUserSettingFile(std::uint32_t* s) {
    UC_IMPL(false);
    return !hold->IsDownloaded(kUserSetting) || hold->UploadFile(kUserSettingFile, s);
}

bool ICC_UserCfg::DownloadSyncCfg(std::uint32_t* s) { UC_IMPL(false); return hold->DownloadSyncCfg(s); }
bool ICC_UserCfg::UploadSyncCfg(std::uint32_t* s) { UC_IMPL(false); return hold->UploadSyncCfg(s); }
void ICC_UserCfg::Reset() { UC_IMPL(); hold->Reset(); }
bool ICC_UserCfg::ExistsForTesting() { return bool(ms_pImpl.Get()); }
