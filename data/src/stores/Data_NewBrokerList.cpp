#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Common/IMessageDispatch.h>
#include <Ledgerbank/IData_NewBrokerList.h>
#include <Ledgerbank/IData_QueryLanguage.h>
#include <Ledgerbank/LedgerbankUtil.h>
#include <Logbook/Logbook.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "../stocklist/StockText.h"
#include "BrokerListThread.h"
#include "LedgerbankFacade.h"
#include "PathText.h"

#define BLLOG(level)                   \
    if (Logbook::IsLevelEnable(level)) \
    Logbook(level, "QT", "CNewBrokerList", __func__, __LINE__)

using ledgerbank::sqlite::Database;
using ledgerbank::sqlite::SqliteError;

namespace {

unsigned CurrentLanguage() {
    const unsigned language = IData_QueryLanguage::GetLanguage();
    return language == 1000 ? 0 : language;
}

std::shared_ptr<std::u16string> Shared(const std::string& utf8) {
    return std::make_shared<std::u16string>(stocklist::Wide(utf8));
}

CNewBrokerPtr ParseBroker(const std::vector<std::uint8_t>& blob) {
    auto broker = std::make_shared<CNewBroker>();
    if (!broker->MutableItem()->ParseFromArray(blob.data(), static_cast<int>(blob.size()))) return nullptr;
    return broker;
}

// A LIKE pattern that matches the keyword literally, for "escape '\'".
std::string LikeLiteral(const std::string& keyword) {
    std::string out;
    for (char c : keyword) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

struct TestFolder {
    std::mutex lock;
    std::u16string folder;
};
TestFolder& Folder() {
    static auto* folder = new TestFolder;  // never destroyed: read by late callers
    return *folder;
}

std::int64_t Limit(unsigned limit) {
    return static_cast<std::int64_t>(limit);
}

}  // namespace

// ---- CNewBroker ---------------------------------------------------------

CNewBroker::~CNewBroker() = default;

std::shared_ptr<std::u16string> CNewBroker::GetName() {
    const unsigned language = CurrentLanguage();
    if (!m_name || m_nameLanguage != language) {
        m_nameLanguage = language;
        const std::string* pick = nullptr;
        if (language == 0) pick = &sc_name();
        if (language == 1) pick = &tc_name();
        if (language == 3 && !en_name().empty()) pick = &en_name();
        if (!pick || pick->empty()) pick = &sc_name();
        if (pick->empty()) pick = &tc_name();
        if (pick->empty() && !en_name().empty()) pick = &en_name();
        m_name = Shared(*pick);
    }
    return m_name ? m_name : std::make_shared<std::u16string>();
}

std::shared_ptr<std::u16string> CNewBroker::GetAbbr() {
    const unsigned language = CurrentLanguage();
    if (!m_abbr || m_abbrLanguage != language) {
        m_abbrLanguage = language;
        const std::string* pick = &sc_abbr();
        if (language == 1 && !tc_abbr().empty()) pick = &tc_abbr();
        if (language == 3 && !en_abbr().empty()) pick = &en_abbr();
        m_abbr = Shared(*pick);
    }
    return m_abbr;
}

std::shared_ptr<std::u16string> CNewBroker::GetSearchName() {
    const std::shared_ptr<std::u16string> name = GetName();
    if (m_matchedCode == 0) return name;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld   ", static_cast<long long>(m_matchedCode));
    auto text = std::make_shared<std::u16string>(stocklist::Wide(digits) + *name);
    if (text->size() > 255) text->resize(255);
    return text;
}

// ---- CNewBrokerList -----------------------------------------------------

class CNewBrokerList {
public:
    CNewBrokerList();
    virtual ~CNewBrokerList();

    void Update(const char* data, int length, const char* tag, int tagLength);
    bool GetTagBuf(char* buffer, int size, int& length);
    CNewBrokerPtr GetBrokerByIssuer(std::uint64_t issuerId);
    CNewBrokerPtr GetBrokerByBrokerCode(std::uint64_t code);
    CNewBrokerListPtr GetAllIssuers();
    std::shared_ptr<std::vector<std::uint64_t>> GetAllCodeByIssuer(std::uint64_t issuerId);
    CNewBrokerListPtr SyncSearchByKeyword(const WCHAR* keyword, unsigned limit);
    CNewBrokerListPtr SyncSearchCodeByKeyword(const WCHAR* keyword, unsigned limit);
    void OnReplaceDb(unsigned channel, unsigned code, qv_common::MsgBodyPtr body);

private:
    void OpenDb();
    bool SwapIn();
    // Stops the worker, waiting up to `ms`; one that does not stop is let go
    // of with its own connection and replaced by a fresh one.
    void StopUpdate(DWORD ms);

    stocklist::Connection m_db;
    std::string m_dbPath;
    std::string m_backupPath;
    std::shared_ptr<brokerlist::CUpdateBrokerListThread> m_update;
    std::map<std::uint64_t, CNewBrokerPtr> m_codeCache;
    qv_common::MsgReceiver<CNewBrokerList> m_receiver{this};
};

CNewBrokerList::CNewBrokerList()
    : m_update(std::make_shared<brokerlist::CUpdateBrokerListThread>()) {
    std::u16string folder;
    {
        std::lock_guard<std::mutex> guard(Folder().lock);
        folder = Folder().folder;
    }
    if (folder.empty()) folder = GetAppDataFolderPath() + u"VLQV/1.0/Common/";
    if (folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
    CreateDirectoryPath(folder.c_str());
    const std::filesystem::path base = ledgerbank::ToFsPath(ledgerbank::NormalisePath(folder));
    m_dbPath = (base / "broker.db").string();
    m_backupPath = (base / "backup_broker.db").string();
    m_receiver.Bind(brokerlist::kChannelReplace, &CNewBrokerList::OnReplaceDb);
    // A complete working copy whose swap was put off (another process had
    // the live file open) goes in now, when no one else does.
    if (brokerlist::IsCompleteFile(m_backupPath, "CNewBrokerList CompatibleInit Error = ") &&
        SwapIn())
        stocklist::DeleteDbFile(m_backupPath);
    if (!brokerlist::IsCompleteFile(m_dbPath, "CNewBrokerList CompatibleInit Error = "))
        stocklist::DeleteDbFile(m_dbPath);
    OpenDb();
}

CNewBrokerList::~CNewBrokerList() {
    m_db.Close();
    StopUpdate(1000);
    qv_common::IMessageDispatch::UnBind(this);
    m_codeCache.clear();
}

void CNewBrokerList::OpenDb() {
    try {
        m_db.Open(m_dbPath, true);
    } catch (const SqliteError& e) {
        BLLOG(4) << "CNewBrokerList::OpenDb Error = " << e.what();
    }
}

void CNewBrokerList::StopUpdate(DWORD ms) {
    m_update->Stop();
    if (!m_update->WaitForExit(ms)) {
        OM_WARN();
        m_update->Terminate();
        m_update = std::make_shared<brokerlist::CUpdateBrokerListThread>();
    }
}

bool CNewBrokerList::SwapIn() {
    // Replacing the live file needs it to ourselves: any other connection
    // (of any process) holds a shared lock on it, and the swap then waits for
    // the next start.
    const int fd = ::open(m_dbPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool swapped = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        try {
            stocklist::Connection source;
            source.Open(m_backupPath, false);
            Database target;
            target.Open(m_dbPath);
            source.Db().BackupTo(target);
            swapped = true;
        } catch (const SqliteError& e) {
            BLLOG(4) << "CNewBrokerList::OnReplaceDb Error = " << e.what();
        }
    } else {
        BLLOG(3) << "CNewBrokerList::OnReplaceDb broker.db in use, swap put off";
    }
    ::close(fd);
    return swapped;
}

void CNewBrokerList::Update(const char* data, int length, const char* tag, int tagLength) {
    if (!data || length <= 0 || !tag || tagLength <= 0) return;
    StopUpdate(1000);
    stocklist::CopyDbFile(m_dbPath, m_backupPath, true);
    if (!m_update->StartUpdate(data, length, tag, tagLength, m_backupPath)) OM_WARN();
}

void CNewBrokerList::OnReplaceDb(unsigned channel, unsigned, qv_common::MsgBodyPtr) {
    if (channel != brokerlist::kChannelReplace) return;
    if (!stocklist::FileExists(m_backupPath)) return;
    m_db.Close();
    StopUpdate(1000);
    if (SwapIn()) {
        stocklist::DeleteDbFile(m_backupPath);
        // Cached brokers belong to the old list.
        m_codeCache.clear();
    }
    OpenDb();
}

bool CNewBrokerList::GetTagBuf(char* buffer, int size, int& length) {
    LB_REQUIRE(buffer && size > 0, false);
    length = 0;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    if (!m_db.IsOpen()) return false;
    try {
        auto st = m_db.Db().Prepare("select tag_buff from t_issuer_tag where id = 2");
        if (!st.Step()) return false;
        const std::vector<std::uint8_t> tag = st.ColumnBlob(0);
        if (tag.empty() || tag.size() > static_cast<std::size_t>(size)) return false;
        std::memcpy(buffer, tag.data(), tag.size());
        length = static_cast<int>(tag.size());
        return true;
    } catch (const SqliteError& e) {
        BLLOG(4) << "CNewBrokerList::GetTagBuf Error = " << e.what();
        return false;
    }
}

CNewBrokerPtr CNewBrokerList::GetBrokerByIssuer(std::uint64_t issuerId) {
    if (issuerId == 0 || !m_db.IsOpen()) return nullptr;
    try {
        auto st = m_db.Db().Prepare("select content from t_issuer where issuer_id=?;");
        st.Bind(1, static_cast<std::int64_t>(issuerId));
        if (st.Step()) return ParseBroker(st.ColumnBlob(0));
    } catch (const SqliteError& e) {
        BLLOG(4) << "CNewBrokerList::GetBrokerByIssuer Error = " << e.what();
    }
    return nullptr;
}

CNewBrokerPtr CNewBrokerList::GetBrokerByBrokerCode(std::uint64_t code) {
    if (code == 0 || !m_db.IsOpen()) return nullptr;
    const auto cached = m_codeCache.find(code);
    if (cached != m_codeCache.end()) return cached->second;
    try {
        auto st = m_db.Db().Prepare("select issuer_id from t_broker where code=? limit 1;");
        st.Bind(1, static_cast<std::int64_t>(code));
        const std::int64_t issuer = st.Step() ? st.ColumnInt64(0) : 0;
        if (issuer == 0) return nullptr;
        auto content = m_db.Db().Prepare("select content from t_issuer where issuer_id=? limit 1;");
        content.Bind(1, issuer);
        if (!content.Step()) return nullptr;
        CNewBrokerPtr broker = ParseBroker(content.ColumnBlob(0));
        if (broker) m_codeCache[code] = broker;
        return broker;
    } catch (const SqliteError& e) {
        BLLOG(4) << "CNewBrokerList::GetBrokerByBrokerCode Error = " << e.what();
        return nullptr;
    }
}

CNewBrokerListPtr CNewBrokerList::GetAllIssuers() {
    if (!m_db.IsOpen()) return nullptr;
    try {
        auto out = std::make_shared<std::vector<CNewBrokerPtr>>();
        auto st = m_db.Db().Prepare("select content from t_issuer order by code_count desc;");
        while (st.Step())
            if (CNewBrokerPtr broker = ParseBroker(st.ColumnBlob(0))) out->push_back(broker);
        return out;
    } catch (const SqliteError& e) {
        BLLOG(4) << "CNewBrokerList::GetAllIssuers Error = " << e.what();
        return nullptr;
    }
}

std::shared_ptr<std::vector<std::uint64_t>> CNewBrokerList::GetAllCodeByIssuer(
    std::uint64_t issuerId) {
    if (!m_db.IsOpen()) return nullptr;
    try {
        auto out = std::make_shared<std::vector<std::uint64_t>>();
        auto st = m_db.Db().Prepare("select code from t_broker where issuer_id = ?;");
        st.Bind(1, static_cast<std::int64_t>(issuerId));
        while (st.Step()) out->push_back(static_cast<std::uint64_t>(st.ColumnInt64(0)));
        return out;
    } catch (const SqliteError& e) {
        BLLOG(4) << "CNewBrokerList::GetAllCodeByIssuer Error = " << e.what();
        return nullptr;
    }
}

CNewBrokerListPtr CNewBrokerList::SyncSearchByKeyword(const WCHAR* keyword, unsigned limit) {
    if (!m_db.IsOpen()) return nullptr;
    const std::string key = stocklist::Utf8(keyword ? keyword : u"");
    try {
        auto out = std::make_shared<std::vector<CNewBrokerPtr>>();
        auto st = m_db.Db().Prepare(
            "select content from t_issuer where search_text like ? escape '\\' limit ?;");
        st.Bind(1, "%" + LikeLiteral(key) + "%").Bind(2, Limit(limit));
        while (st.Step())
            if (CNewBrokerPtr broker = ParseBroker(st.ColumnBlob(0))) out->push_back(broker);
        return out;
    } catch (const SqliteError& e) {
        BLLOG(4) << "CNewBrokerList::SyncSearchByKeyword Error = " << e.what();
        return nullptr;
    }
}

CNewBrokerListPtr CNewBrokerList::SyncSearchCodeByKeyword(const WCHAR* keyword, unsigned limit) {
    if (!m_db.IsOpen()) return nullptr;
    const std::string key = stocklist::Utf8(keyword ? keyword : u"");
    try {
        auto out = std::make_shared<std::vector<CNewBrokerPtr>>();
        if (keyword && IsAllDigits(keyword)) {
            std::vector<std::uint64_t> codes;
            auto st = m_db.Db().Prepare(
                "select code from t_broker where code_text like ? escape '\\' order by code "
                "limit ?;");
            st.Bind(1, LikeLiteral(key) + "%").Bind(2, Limit(limit));
            while (st.Step()) codes.push_back(static_cast<std::uint64_t>(st.ColumnInt64(0)));
            for (std::uint64_t code : codes) {
                if (CNewBrokerPtr broker = GetBrokerByBrokerCode(code)) {
                    broker->m_matchedCode = code;
                    out->push_back(broker);
                }
            }
            if (!codes.empty()) return out;
        }
        auto st = m_db.Db().Prepare(
            "select content from t_issuer where search_text like ? escape '\\' order by "
            "code_count desc limit ?;");
        st.Bind(1, "%" + LikeLiteral(key) + "%").Bind(2, Limit(limit));
        while (st.Step()) {
            CNewBrokerPtr broker = ParseBroker(st.ColumnBlob(0));
            if (!broker || broker->broker_id_size() == 0) continue;
            broker->m_matchedCode = broker->broker_id(0);
            out->push_back(broker);
        }
        return out;
    } catch (const SqliteError& e) {
        BLLOG(4) << "CNewBrokerList::SyncSearchCodeByKeyword Error = " << e.what();
        return nullptr;
    }
}

// ---- facade -------------------------------------------------------------

LB_FACADE_LIFECYCLE(IData_NewBrokerList, CNewBrokerList)

void IData_NewBrokerList::Update(const char* data, int length, const char* tag, int tagLength) {
    LB_CREATE_ON_USE();
    ms_pImpl->Update(data, length, tag, tagLength);
}

bool IData_NewBrokerList::GetTagBuf(char* buffer, int size, int& length) {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->GetTagBuf(buffer, size, length);
}

CNewBrokerPtr IData_NewBrokerList::GetBrokerByIssuer(std::uint64_t issuerId) {
    LB_PRESENT_ONLY(nullptr);
    return ms_pImpl->GetBrokerByIssuer(issuerId);
}

CNewBrokerPtr IData_NewBrokerList::GetBrokerByBrokerCode(std::uint64_t code) {
    LB_PRESENT_ONLY(nullptr);
    return ms_pImpl->GetBrokerByBrokerCode(code);
}

CNewBrokerListPtr IData_NewBrokerList::GetAllIssuers() {
    LB_PRESENT_ONLY(nullptr);
    return ms_pImpl->GetAllIssuers();
}

std::shared_ptr<std::vector<std::uint64_t>> IData_NewBrokerList::GetAllCodeByIssuer(
    std::uint64_t issuerId) {
    LB_PRESENT_ONLY(nullptr);
    return ms_pImpl->GetAllCodeByIssuer(issuerId);
}

CNewBrokerListPtr IData_NewBrokerList::SyncSearchByKeyword(const WCHAR* keyword, unsigned long,
                                                           unsigned limit) {
    LB_PRESENT_ONLY(nullptr);
    return ms_pImpl->SyncSearchByKeyword(keyword, limit);
}

CNewBrokerListPtr IData_NewBrokerList::SyncSearchCodeByKeyword(const WCHAR* keyword,
                                                               unsigned long, unsigned limit) {
    LB_PRESENT_ONLY(nullptr);
    return ms_pImpl->SyncSearchCodeByKeyword(keyword, limit);
}

void IData_NewBrokerList::SetFolderForTesting(const std::u16string& folder) {
    std::lock_guard<std::mutex> guard(Folder().lock);
    Folder().folder = folder;
}

namespace brokerlist {

bool WriteListForTesting(const std::string& path, const std::string& xml, const std::string& tag) {
    auto thread = std::make_shared<CUpdateBrokerListThread>();
    return thread->StartUpdate(xml.data(), static_cast<int>(xml.size()), tag.data(),
                               static_cast<int>(tag.size()), path) &&
           thread->WaitForExit(INFINITE) && IsCompleteFile(path, "WriteListForTesting ");
}

}  // namespace brokerlist
