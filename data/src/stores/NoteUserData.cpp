#include <Common/CommUtil.h>
#include <Ledgerbank/NoteUserData.h>
#include <Logbook/Logbook.h>
#include <platform/text.h>

#include <filesystem>
#include <mutex>
#include <utility>

#include "../sqlite/SqliteDb.h"
#include "PathText.h"

namespace {

using ledgerbank::sqlite::Database;
using ledgerbank::sqlite::SqliteError;
using ledgerbank::sqlite::Statement;

constexpr const char* kCreateTable =
    "create table if not exists t_note(id int primary key not null,title text,createtime "
    "int,modifietime int,setedtime int, stockid int,content blob);";
constexpr const char* kCreateIndex = "create index if not exists keyindex on t_note(stockid);";
constexpr const char* kSelectOne = "select * from t_note where id=?;";
constexpr const char* kReplace = "replace into t_note values(?,?,?,?,?,?,?);";
constexpr const char* kInsert = "insert into t_note values(?,?,?,?,?,?,?);";
constexpr const char* kDelete = "delete from t_note where id=?;";
constexpr const char* kSelectAll = "select * from t_note order by setedtime desc;";
constexpr const char* kSelectStock =
    "select * from t_note where stockid=? order by setedtime desc;";

CNoteItem* ItemFromRow(const Statement& row) {
    auto* item = new CNoteItem;
    item->m_nID = row.ColumnInt64(0);
    item->m_strTitle = ledgerbank::Utf8ToUtf16(row.ColumnText(1));
    // Times are 64-bit: a 32-bit read would wrap times past 2038 and
    // millisecond stamps.
    item->m_nCreateTime = row.ColumnInt64(2);
    item->m_nModifyTime = row.ColumnInt64(3);
    item->m_nSetedTime = row.ColumnInt64(4);
    item->m_nStockID = row.ColumnInt64(5);
    const auto blob = row.ColumnBlob(6);
    item->m_strContent.assign(blob.begin(), blob.end());
    return item;
}

void BindItem(Statement& st, const CNoteItem& item) {
    st.Bind(1, item.m_nID)
        .Bind(2, std::string_view(ledgerbank::Utf16ToUtf8(item.m_strTitle)))
        .Bind(3, item.m_nCreateTime)
        .Bind(4, item.m_nModifyTime)
        .Bind(5, item.m_nSetedTime)
        .Bind(6, item.m_nStockID)
        .BindBlob(7, item.m_strContent.data(), item.m_strContent.size());
}

void LogQT(int line, const char* text, std::int64_t id) {
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "QT", "NoteUserData", "CNoteUserData", line) << text << id;
}

std::mutex& InstanceLock() {
    static auto* lock = new std::mutex;  // never destroyed: reached at exit
    return *lock;
}
CNoteUserData* g_instance = nullptr;

}  // namespace

struct CNoteUserData::Impl {
    Database db;
    std::filesystem::path path;

    void CreateSchema() {
        db.Exec(kCreateTable);
        db.Exec(kCreateIndex);
    }

    // Opens the file and makes the schema. Only a file that SQLite calls
    // damaged or not a database is replaced; a busy or unreadable one keeps
    // its notes and is tried again at the next call.
    bool Open() {
        if (db.IsOpen()) return true;
        if (path.empty()) {
            WCHAR folder[VL_COMM_PATH_CAPACITY] = {};
            if (!IComm_Path::GetUserFolderPath(folder)) return false;
            path = ledgerbank::ToFsPath(ledgerbank::NormalisePath(
                std::u16string(reinterpret_cast<char16_t*>(folder)) + u"note2.db"));
        }
        try {
            db.Open(path.string());
            CreateSchema();
            return true;
        } catch (const SqliteError& e) {
            db.Close();
            if (!e.IsDamagedFile()) return false;
        }
        std::error_code ec;
        std::filesystem::remove(path, ec);
        try {
            db.Open(path.string());
            CreateSchema();
            return true;
        } catch (const SqliteError&) {
            db.Close();
            return false;
        }
    }
};

CNoteUserData::CNoteUserData() : m_pImpl(new Impl) {
    m_pImpl->Open();
}

CNoteUserData::~CNoteUserData() {
    m_pImpl->db.Close();
    delete m_pImpl;
}

CNoteUserData* CNoteUserData::GetInstance(int create) {
    std::lock_guard guard(InstanceLock());
    if (!g_instance && create != 0) g_instance = new CNoteUserData;
    return g_instance;
}

void CNoteUserData::Init() {
    GetInstance(1);
}

void CNoteUserData::Uninit() {
    CNoteUserData* instance = nullptr;
    {
        std::lock_guard guard(InstanceLock());
        instance = std::exchange(g_instance, nullptr);
    }
    delete instance;
}

bool CNoteUserData::SaveItem(const CNoteItem* item, bool force) {
    if (!item || item->m_strContent.empty()) return false;
    if (!m_pImpl->Open()) return false;
    try {
        if (!force) {
            Statement st = m_pImpl->db.Prepare(kSelectOne);
            st.Bind(1, item->m_nID);
            if (st.Step() && st.ColumnInt64(3) > item->m_nModifyTime) return false;
        }
        Statement st = m_pImpl->db.Prepare(kReplace);
        BindItem(st, *item);
        st.Step();
        return true;
    } catch (const SqliteError&) {
        return false;
    }
}

bool CNoteUserData::SaveItemByDownload(const CNoteItem* item) {
    if (!item) return false;
    try {
        if (!m_pImpl->Open()) throw SqliteError(0, "note database not open");
        bool exists = false;
        {
            Statement st = m_pImpl->db.Prepare(kSelectOne);
            st.Bind(1, item->m_nID);
            exists = st.Step();
        }
        Statement st = m_pImpl->db.Prepare(exists ? kReplace : kInsert);
        BindItem(st, *item);
        st.Step();
        return true;
    } catch (const SqliteError&) {
        LogQT(__LINE__, "SaveItemByDownload Failed And ItemID = ", item->m_nID);
        return false;
    }
}

void CNoteUserData::DeleteItem(std::int64_t id) {
    if (!m_pImpl->Open()) return;
    try {
        Statement st = m_pImpl->db.Prepare(kDelete);
        st.Bind(1, id);
        st.Step();
    } catch (const SqliteError&) {
    }
}

void CNoteUserData::DeleteByDownload(std::int64_t id) {
    try {
        if (!m_pImpl->Open()) throw SqliteError(0, "note database not open");
        Statement st = m_pImpl->db.Prepare(kDelete);
        st.Bind(1, id / 1000);
        st.Step();
        LogQT(__LINE__, "DeleteByDownload Success And ItemID = ", id);
    } catch (const SqliteError&) {
        LogQT(__LINE__, "DeleteByDownload Failed And ItemID = ", id);
    }
}

CNoteItem* CNoteUserData::GetItem(std::int64_t id) {
    if (!m_pImpl->Open()) return nullptr;
    try {
        Statement st = m_pImpl->db.Prepare(kSelectOne);
        st.Bind(1, id);
        if (!st.Step()) return nullptr;
        return ItemFromRow(st);
    } catch (const SqliteError&) {
        return nullptr;
    }
}

bool CNoteUserData::GetItem(std::int64_t id, CNoteItem** out) {
    if (!out) return false;
    *out = GetItem(id);
    return *out != nullptr;
}

bool CNoteUserData::LoadList(std::vector<CNoteItem*>** out, std::int64_t stockId, int mode) {
    if (!out) return false;
    auto* list = new std::vector<CNoteItem*>;
    *out = list;
    if (!m_pImpl->Open()) return false;
    try {
        const bool oneStock = mode == 2 && stockId != 0;
        Statement st = m_pImpl->db.Prepare(oneStock ? kSelectStock : kSelectAll);
        if (oneStock) st.Bind(1, stockId);
        while (st.Step()) list->push_back(ItemFromRow(st));
    } catch (const SqliteError&) {
    }
    return !list->empty();
}

void CNoteUserData::ClearList(std::vector<CNoteItem*>& list) {
    for (CNoteItem* item : list) delete item;
    list.clear();
}

void CNoteUserData::ReleaseList(std::vector<CNoteItem*>** list) {
    if (!list || !*list) return;
    ClearList(**list);
    delete *list;
    *list = nullptr;
}

void CNoteUserData::ReleaseItem(CNoteItem** item) {
    if (!item) return;
    delete *item;
    *item = nullptr;
}
