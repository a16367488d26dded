#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/ConfigLedgerbank.h>
#include <json/json.h>
#include <platform/kernel.h>
#include <platform/text.h>

#include <charconv>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "PathText.h"
#include "sqlite/SqliteDb.h"

namespace {

using ledgerbank::sqlite::Database;
using ledgerbank::sqlite::SqliteError;

constexpr const char* kCreateTable =
    "create table if not exists t_cf(id int primary key not null,content text,reportid int);";
constexpr const char* kReplace = "replace into t_cf values(?,?,?);";
constexpr const char* kInsert = "insert into t_cf values(?,?,?);";
constexpr std::int32_t kConfigReportType = 6;
constexpr std::int32_t kEventReportType = 4;
constexpr std::size_t kMaxPending = 10;
constexpr DWORD kFlushIntervalMs = 1000;
constexpr std::int64_t kDefaultEvents[] = {10914, 10917, 10311, 10920};

std::string Convert(const std::string& text, UINT from, UINT to) {
    if (text.empty()) return {};
    const int wide = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
    if (wide <= 0) return {};
    std::u16string w(static_cast<std::size_t>(wide), u'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), w.data(), wide);
    const int n =
        WideCharToMultiByte(to, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(to, 0, w.data(), wide, out.data(), n, nullptr, nullptr);
    return out;
}

std::int64_t ParseEventId(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return 0;
    return value;
}

std::mutex g_instanceLock;
CConfigLedgerbank* g_instance = nullptr;
std::u16string g_testPath;

}  // namespace

CReportData::CReportData() { m_mapKeys["net"] = "lan"; }

CReportData::CReportData(std::int64_t eventId, const char* ext1, const char* ext2, const char* ext3,
                         const char* ext4)
    : CReportData() {
    if (eventId == 0) return;
    m_nReportType = kEventReportType;
    m_nTime = static_cast<std::int64_t>(time(nullptr));
    m_mapKeys["event_id"] = std::to_string(eventId);
    const char* exts[] = {ext1, ext2, ext3, ext4};
    for (int i = 0; i < 4 && exts[i]; ++i) m_mapKeys["ext" + std::to_string(i + 1)] = exts[i];
}

CConfigReportData::CConfigReportData(std::int64_t eventId, std::int64_t value, const char* ext1,
                                     const char* ext2, const char* ext3, const char* ext4) {
    m_nReportType = kConfigReportType;
    m_nTime = static_cast<std::int64_t>(time(nullptr));
    m_mapKeys["event_id"] = std::to_string(eventId);
    m_mapKeys["value"] = std::to_string(value);
    const char* exts[] = {ext1, ext2, ext3, ext4};
    for (int i = 0; i < 4 && exts[i]; ++i) m_mapKeys["ext" + std::to_string(i + 1)] = exts[i];
}

class ConfigLedgerbankImpl {
public:
    struct Pending {
        std::int32_t reportType;
        std::string content;
        std::int64_t eventId;
        const char* sql;
    };

    OMCriticalSection lock;
    DWORD processId = 0;
    DWORD lastFlush = 0;
    Database db;
    std::u16string path;
    std::vector<Pending> pending;

    void Open(CConfigLedgerbank& owner);
    void SaveToDb();
};

void ConfigLedgerbankImpl::Open(CConfigLedgerbank& owner) {
    if (path.empty()) {
        WCHAR folder[VL_COMM_PATH_CAPACITY] = {};
        if (!IComm_Path::GetUserFolderPath(folder)) return;
        std::u16string f(reinterpret_cast<const char16_t*>(folder));
        if (f.size() < 3) return;
        path = f + u"\\config_report.db";
    }
    if (path.size() <= 10 || db.IsOpen()) return;
    const std::filesystem::path fsPath = ledgerbank::ToFsPath(ledgerbank::NormalisePath(path));
    bool timeoutSet = false;
    try {
        db.Open(fsPath.string());
        db.SetBusyTimeout(500);
        timeoutSet = true;
        processId = GetCurrentProcessId();
        db.Exec(kCreateTable);
    } catch (const SqliteError& e) {
        db.Close();
        // Only a file that is not a database, or is damaged, is thrown away;
        // a busy or unreadable file keeps the user's saved values and is
        // tried again at the next Load.
        if (!e.IsDamagedFile()) return;
        std::error_code ec;
        std::filesystem::remove(fsPath, ec);
        try {
            db.Open(fsPath.string());
            db.Exec(kCreateTable);
            if (timeoutSet) processId = GetCurrentProcessId();
        } catch (const SqliteError&) {
            db.Close();
        }
        return;
    }
    for (std::int64_t id : kDefaultEvents) {
        CConfigReportData record(id, 0);
        owner.Save(&record, false);
    }
}

void ConfigLedgerbankImpl::SaveToDb() {
    if (pending.empty() || !db.IsOpen()) return;
    lastFlush = GetTickCount();
    CAutoOMCriticalSection guard(&lock);
    try {
        ledgerbank::sqlite::Transaction tx(db);
        for (const Pending& p : pending) {
            try {
                auto stmt = db.Prepare(p.sql);
                stmt.Bind(1, static_cast<std::int32_t>(p.eventId))
                    .Bind(2, std::string_view(p.content))
                    .Bind(3, p.reportType);
                stmt.Step();
            } catch (const SqliteError&) {
                // One bad record (a duplicate insert) does not hold up the rest.
            }
        }
        tx.Commit();
    } catch (const SqliteError&) {
        // The guard rolled the transaction back.
    }
    pending.clear();
}

CConfigLedgerbank::CConfigLedgerbank() : m_impl(std::make_unique<ConfigLedgerbankImpl>()) {
    m_impl->path = g_testPath;
}

CConfigLedgerbank::~CConfigLedgerbank() {
    m_impl->SaveToDb();
    m_impl->db.Close();
}

CConfigLedgerbank* CConfigLedgerbank::GetInstance(bool create) {
    if (create) Init();
    std::lock_guard guard(g_instanceLock);
    return g_instance;
}

void CConfigLedgerbank::Init() {
    std::lock_guard guard(g_instanceLock);
    if (g_instance) return;
    g_instance = new CConfigLedgerbank();
    g_instance->m_impl->Open(*g_instance);
}

void CConfigLedgerbank::Uninit() {
    CConfigLedgerbank* store = nullptr;
    {
        std::lock_guard guard(g_instanceLock);
        store = g_instance;
        g_instance = nullptr;
    }
    delete store;
}

void CConfigLedgerbank::SetPathForTesting(const std::u16string& path) {
    std::lock_guard guard(g_instanceLock);
    g_testPath = path;
}

void CConfigLedgerbank::Save(const CConfigReportData* data, bool replace) {
    if (!data || !m_impl->db.IsOpen()) return;
    Json::Value object(Json::objectValue);
    std::int64_t eventId = 0;
    for (const auto& [key, value] : data->m_mapKeys) {
        object[key] = value;
        if (key == "event_id") eventId = ParseEventId(value);
    }
    if (eventId == 0) return;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    const std::string content = Convert(Json::writeString(writer, object), CP_ACP, CP_UTF8);

    CAutoOMCriticalSection guard(&m_impl->lock);
    m_impl->pending.push_back({data->m_nReportType, content, eventId, replace ? kReplace : kInsert});
    const DWORD elapsed = GetTickCount() - m_impl->lastFlush;
    if ((m_impl->pending.size() > kMaxPending || elapsed > kFlushIntervalMs) &&
        GetCurrentProcessId() == m_impl->processId)
        m_impl->SaveToDb();
}

int CConfigLedgerbank::Load(ReportDataList** out) {
    if (!out) return 0;
    CAutoOMCriticalSection guard(&m_impl->lock);
    m_impl->Open(*this);
    *out = new ReportDataList();
    int count = 0;
    try {
        auto stmt = m_impl->db.Prepare("select * from t_cf;");
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        while (stmt.Step()) {
            const std::string content = Convert(stmt.ColumnText(1), CP_UTF8, CP_ACP);
            const std::int32_t reportId = stmt.ColumnInt(2);
            Json::Value root;
            std::string errors;
            if (!reader->parse(content.data(), content.data() + content.size(), &root, &errors) ||
                !root.isObject())
                continue;
            auto* record = new CReportData();
            (*out)->push_back(record);
            for (const auto& name : root.getMemberNames()) {
                const Json::Value& v = root[name];
                record->m_mapKeys.emplace(name, v.isString() ? v.asString() : v.toStyledString());
            }
            record->m_nReportType = reportId;
            ++count;
        }
    } catch (const SqliteError&) {
        // What was read so far stays in the list.
    }
    return count;
}

void CConfigLedgerbank::ReleaseList(ReportDataList** list) {
    if (!list || !*list) return;
    for (CReportData* record : **list) delete record;
    delete *list;
    *list = nullptr;
}
