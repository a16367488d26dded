#include <Bedrock/OMEncode.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_Https_Login.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <platform/atomicfile.h>
#include <platform/process.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include "PathText.h"
#include "sqlite/SqliteDb.h"

namespace fs = std::filesystem;
using ledgerbank::sqlite::Database;
using ledgerbank::sqlite::SqliteError;
using ledgerbank::sqlite::Statement;

namespace {

constexpr const char16_t* kMutexName = u"{2CD42247-5210-48D4-9102-32B09B9DBEB4}";
constexpr const char16_t* kSubFolder = u"VLQV\\1.0\\Common\\";
constexpr const char* kCreateUsers =
    "create table if not exists t_u(account text primary key not null,user_pass_data blob,"
    "rember_pass bool,auto_login bool,user_salt blob,user_tgtgt_base64 text,"
    "user_rand_key_base64 text,user_devicesig blob,user_id int64,"
    "update_time timestamp not null,order_index int);";
constexpr const char* kCreateLog =
    "create table if not exists t_log(id integer primary key autoincrement,"
    "log_time timestamp not null);";
constexpr const char* kKeyFileName = "user.key";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

std::mutex g_folderLock;
std::u16string g_testFolder;

using Bytes = std::vector<std::uint8_t>;

std::string AccountUtf8(const WCHAR* account) {
    char buffer[128 * 3 + 1] = {};
    if (OM::UnicodeToUTF8(account, buffer, static_cast<int>(sizeof buffer)) <= 0) return {};
    return buffer;
}

// The field's bytes up to the first zero byte, never past its width.
std::string_view FieldText(const char* field, std::size_t width) {
    return std::string_view(field, strnlen(field, width));
}

// Copies at most width - 1 bytes and always terminates.
void CopyText(char* field, std::size_t width, const std::string& text) {
    const std::size_t n = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, width - n);
}

std::string ToBase64(const Bytes& bytes) {
    if (bytes.empty()) return {};
    const int n = static_cast<int>(bytes.size());
    std::string out(static_cast<std::size_t>(OM::Base64_CalcEncBufLen(n)), '\0');
    const int written = OM::Base64_Encode(reinterpret_cast<const char*>(bytes.data()), n,
                                          out.data(), static_cast<int>(out.size()));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

std::optional<Bytes> FromBase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='))
            return std::nullopt;
    const int n = static_cast<int>(text.size());
    const int size = OM::Base64_CalcDecBufLen(text.data(), n);
    if (size <= 0) return std::nullopt;
    Bytes out(static_cast<std::size_t>(size));
    const int written = OM::Base64_Decode(text.data(), n, reinterpret_cast<char*>(out.data()),
                                          size);
    if (written != size) return std::nullopt;
    return out;
}

}  // namespace

class Data_Https_Login {
public:
    Data_Https_Login();
    ~Data_Https_Login();

    std::u16string m_path;  // full path of user.db, '\' separators
    fs::path m_fsPath;
    fs::path m_keyPath;
    HANDLE m_mutex = nullptr;
    StoreUserInfo m_current{};

    // Holds the named mutex and an open connection for one operation.
    class Session {
    public:
        explicit Session(Data_Https_Login& store) : m_store(store) {
            if (store.m_mutex) WaitForSingleObject(store.m_mutex, INFINITE);
        }
        ~Session() {
            db.Close();
            if (m_store.m_mutex) ReleaseMutex(m_store.m_mutex);
        }
        void Open() {
            db.Open(m_store.m_fsPath.string());
            db.SetBusyTimeout(1000);
        }
        Database db;

    private:
        Data_Https_Login& m_store;
    };

    void WriteRow(Database& db, StoreUserInfo& info, int order);
    StoreUserInfoPtr ReadRow(const Statement& stmt);

    Bytes Protect(const Bytes& plain, const char* column);
    std::optional<Bytes> Unprotect(const Bytes& sealed, const char* column);

private:
    const std::array<std::uint8_t, kKeySize>* Key(bool create);
    std::optional<std::array<std::uint8_t, kKeySize>> m_key;
};

Data_Https_Login* IData_Https_Login::_instance = nullptr;

Data_Https_Login::Data_Https_Login() {
    std::u16string folder;
    {
        std::lock_guard guard(g_folderLock);
        folder = g_testFolder;
    }
    if (folder.empty()) folder = GetAppDataFolderPath();
    if (!folder.empty()) {
        if (folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
        folder += kSubFolder;
        m_path = folder + u"user.db";
        const fs::path dir = ledgerbank::ToFsPath(ledgerbank::NormalisePath(folder));
        std::error_code ec;
        fs::create_directories(dir, ec);
        m_fsPath = dir / "user.db";
        m_keyPath = dir / kKeyFileName;
    }
    m_mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(kMutexName));
    if (!m_mutex) OM_WARN();
    if (m_path.empty()) return;
    Session session(*this);
    try {
        session.Open();
        session.db.Exec(kCreateUsers);
        session.db.Exec(kCreateLog);
    } catch (const SqliteError& e) {
        OM_WARN();
        session.db.Close();
        // Only a file that is no database, or a damaged one, is given up;
        // a busy or locked file still holds the user's logins.
        if (e.IsDamagedFile()) {
            std::error_code ec;
            fs::remove(m_fsPath, ec);
        }
    }
}

Data_Https_Login::~Data_Https_Login() {
    if (m_mutex) CloseHandle(m_mutex);
}

const std::array<std::uint8_t, kKeySize>* Data_Https_Login::Key(bool create) {
    if (m_key) return &*m_key;
    if (m_keyPath.empty()) return nullptr;
    std::array<std::uint8_t, kKeySize> key{};
    {
        std::ifstream in(m_keyPath, std::ios::binary);
        if (in && in.read(reinterpret_cast<char*>(key.data()), kKeySize) &&
            in.peek() == std::char_traits<char>::eof()) {
            m_key = key;
            return &*m_key;
        }
    }
    if (!create) return nullptr;
    // A missing or damaged key: a new one; what the old one sealed stays
    // unreadable. Saved atomically so no reader sees half a key; always 0600,
    // whatever mode a file left there had.
    if (RAND_bytes(key.data(), static_cast<int>(kKeySize)) != 1) return nullptr;
    if (!plat::SaveFileAtomic(m_keyPath, key.data(), kKeySize, 0600)) {
        OPENSSL_cleanse(key.data(), key.size());
        return nullptr;
    }
    m_key = key;
    return &*m_key;
}

Bytes Data_Https_Login::Protect(const Bytes& plain, const char* column) {
    const auto* key = Key(true);
    if (!key) return {};  // never store a credential in the clear
    Bytes out(kNonceSize + plain.size() + kTagSize);
    if (RAND_bytes(out.data(), static_cast<int>(kNonceSize)) != 1) return {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key->data(),
                                        out.data()) == 1 &&
              EVP_EncryptUpdate(ctx, nullptr, &len,
                                reinterpret_cast<const unsigned char*>(column),
                                static_cast<int>(std::strlen(column))) == 1 &&
              EVP_EncryptUpdate(ctx, out.data() + kNonceSize, &len, plain.data(),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, out.data() + kNonceSize + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                                  out.data() + kNonceSize + plain.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? out : Bytes{};
}

std::optional<Bytes> Data_Https_Login::Unprotect(const Bytes& sealed, const char* column) {
    if (sealed.size() < kNonceSize + kTagSize) return std::nullopt;
    const auto* key = Key(false);
    if (!key) return std::nullopt;
    const std::size_t size = sealed.size() - kNonceSize - kTagSize;
    Bytes plain(size);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    Bytes tag(sealed.end() - kTagSize, sealed.end());
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key->data(),
                                        sealed.data()) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len,
                                reinterpret_cast<const unsigned char*>(column),
                                static_cast<int>(std::strlen(column))) == 1 &&
              EVP_DecryptUpdate(ctx, plain.data(), &len, sealed.data() + kNonceSize,
                                static_cast<int>(size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                                  tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx, plain.data() + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    return plain;
}

void Data_Https_Login::WriteRow(Database& db, StoreUserInfo& info, int order) {
    if (info.account[0] == 0 || !db.IsOpen()) {
        OM_WARN();
        return;
    }
    const std::string account = AccountUtf8(info.account);
    if (info.user_id == 0) {
        auto find = db.Prepare("select user_id from t_u where account = ?;");
        find.Bind(1, std::string_view(account));
        info.user_id = find.Step() ? static_cast<std::uint64_t>(find.ColumnInt64(0)) : 0;
    }
    const auto ticket = FieldText(info.user_tgtgt_base64, sizeof info.user_tgtgt_base64);
    const auto randKey = FieldText(info.user_rand_key_base64, sizeof info.user_rand_key_base64);
    if (ticket.empty() || randKey.empty()) {
        OM_WARN();
        return;
    }
    auto sealText = [this](std::string_view text, const char* column) {
        if (text.empty()) return std::string();
        return ToBase64(Protect(Bytes(text.begin(), text.end()), column));
    };
    const Bytes pass = Protect(Bytes(info.user_pass_data, info.user_pass_data + 48),
                               "user_pass_data");
    const std::string sealedTicket = sealText(ticket, "user_tgtgt_base64");
    const std::string sealedKey = sealText(randKey, "user_rand_key_base64");
    const std::string sealedSig =
        sealText(FieldText(info.user_devicesig, sizeof info.user_devicesig), "user_devicesig");
    if (sealedTicket.empty() || sealedKey.empty()) {
        OM_WARN();  // no key to seal with: nothing is written in the clear
        return;
    }
    try {
        auto stmt = db.Prepare(
            "replace into t_u values(?,?,?,?,?,?,?,?,?,datetime('now', 'localtime'),?);");
        stmt.Bind(1, std::string_view(account))
            .BindBlob(2, pass.data(), pass.size())
            .Bind(3, std::int32_t{info.rember_pass ? 1 : 0})
            .Bind(4, std::int32_t{info.auto_login ? 1 : 0})
            .Bind(5, FieldText(info.user_salt, sizeof info.user_salt))
            .Bind(6, std::string_view(sealedTicket))
            .Bind(7, std::string_view(sealedKey))
            .Bind(8, std::string_view(sealedSig))
            .Bind(9, static_cast<std::int64_t>(info.user_id))
            .Bind(10, std::int32_t{order});
        stmt.Step();
    } catch (const SqliteError&) {
        OM_WARN();
    }
}

StoreUserInfoPtr Data_Https_Login::ReadRow(const Statement& stmt) {
    auto info = std::make_shared<StoreUserInfo>();
    std::memset(info.get(), 0, sizeof(StoreUserInfo));
    const std::string account = stmt.ColumnText(0);
    OM::UTF8ToUnicode(account.c_str(), info->account, 128);
    if (auto pass = Unprotect(stmt.ColumnBlob(1), "user_pass_data"))
        std::memcpy(info->user_pass_data, pass->data(), std::min<std::size_t>(pass->size(), 48));
    info->rember_pass = stmt.ColumnInt64(2) == 1;
    info->auto_login = stmt.ColumnInt64(3) == 1;
    const Bytes salt = stmt.ColumnBlob(4);
    CopyText(info->user_salt, sizeof info->user_salt, std::string(salt.begin(), salt.end()));
    // A sealed value that does not open (other key, damaged, or written in
    // the clear by something else) reads as empty.
    auto openText = [this](const std::string& stored, const char* column) {
        if (auto sealed = FromBase64(stored))
            if (auto plain = Unprotect(*sealed, column)) return std::string(plain->begin(), plain->end());
        return std::string();
    };
    CopyText(info->user_tgtgt_base64, sizeof info->user_tgtgt_base64,
             openText(stmt.ColumnText(5), "user_tgtgt_base64"));
    CopyText(info->user_rand_key_base64, sizeof info->user_rand_key_base64,
             openText(stmt.ColumnText(6), "user_rand_key_base64"));
    const Bytes sig = stmt.ColumnBlob(7);
    CopyText(info->user_devicesig, sizeof info->user_devicesig,
             openText(std::string(sig.begin(), sig.end()), "user_devicesig"));
    info->user_id = static_cast<std::uint64_t>(stmt.ColumnInt64(8));
    return info;
}

// ---- facade --------------------------------------------------------------

namespace {

bool EmptyAccount(const WCHAR* account) { return !account || account[0] == 0; }

// Runs one statement with the account bound last, under the mutex.
template <typename Bind>
void RunUpdate(const char* sql, Bind&& bind) {
    Data_Https_Login::Session session(*IData_Https_Login::_instance);
    try {
        session.Open();
        auto stmt = session.db.Prepare(sql);
        bind(stmt);
        stmt.Step();
    } catch (const SqliteError&) {
    }
}

}  // namespace

void IData_Https_Login::Init() {
    if (!_instance) _instance = new Data_Https_Login();
}

void IData_Https_Login::Uninit() {
    delete _instance;
    _instance = nullptr;
}

void IData_Https_Login::SetFolderForTesting(const std::u16string& folder) {
    std::lock_guard guard(g_folderLock);
    g_testFolder = folder;
}

bool IData_Https_Login::IsFirstInit() {
    if (!_instance) return true;
    std::error_code ec;
    if (!fs::is_regular_file(_instance->m_fsPath, ec)) return true;
    try {
        Database db;
        db.Open(_instance->m_fsPath.string());
        db.SetBusyTimeout(1000);
        return db.ScalarInt64("select count(*) from t_log") == 0;
    } catch (const SqliteError&) {
        return true;
    }
}

void IData_Https_Login::LogTransform() {
    if (!_instance) return OM_WARN();
    RunUpdate("insert into t_log (log_time) values(datetime('now', 'localtime'));",
              [](Statement&) {});
}

void IData_Https_Login::AddStoreUserInfo(const StoreUserInfoPtr& info, int order) {
    if (!_instance || !info || info->account[0] == 0) return OM_WARN();
    Data_Https_Login::Session session(*_instance);
    try {
        session.Open();
        _instance->WriteRow(session.db, *info, order);
    } catch (const SqliteError&) {
        OM_WARN();
    }
}

void IData_Https_Login::AddStoreUserInfoList(const std::shared_ptr<StoreUserInfoList>& list) {
    if (!_instance || !list || list->empty()) return OM_WARN();
    Data_Https_Login::Session session(*_instance);
    try {
        session.Open();
        ledgerbank::sqlite::Transaction tx(session.db);
        int order = 1;
        for (const auto& info : *list) {
            if (info) _instance->WriteRow(session.db, *info, order);
            else OM_WARN();
            ++order;
        }
        tx.Commit();
    } catch (const SqliteError&) {
        OM_WARN();
    }
}

void IData_Https_Login::DeleteUserInfo(const WCHAR* account) {
    if (!_instance || EmptyAccount(account)) return OM_WARN();
    const std::string a = AccountUtf8(account);
    RunUpdate("delete from t_u where account = ?;",
              [&](Statement& s) { s.Bind(1, std::string_view(a)); });
}

void IData_Https_Login::DeletePassword(const WCHAR* account) {
    if (!_instance || EmptyAccount(account)) return;
    const std::string a = AccountUtf8(account);
    RunUpdate(
        "update t_u set user_tgtgt_base64 = '' , user_rand_key_base64 = '',rember_pass = 0 "
        "where account = ?;",
        [&](Statement& s) { s.Bind(1, std::string_view(a)); });
}

void IData_Https_Login::SetAutoLogin(const WCHAR* account, bool on) {
    if (!_instance || EmptyAccount(account)) return OM_WARN();
    const std::string a = AccountUtf8(account);
    RunUpdate("update t_u set auto_login = ? where account = ?;", [&](Statement& s) {
        s.Bind(1, std::int32_t{on ? 1 : 0}).Bind(2, std::string_view(a));
    });
}

std::uint64_t IData_Https_Login::FindIdByAccount(const WCHAR* account) {
    if (!_instance || EmptyAccount(account)) {
        OM_WARN();
        return 0;
    }
    const std::string a = AccountUtf8(account);
    std::uint64_t id = 0;
    Data_Https_Login::Session session(*_instance);
    try {
        session.Open();
        auto stmt = session.db.Prepare("select user_id from t_u where account = ?;");
        stmt.Bind(1, std::string_view(a));
        if (stmt.Step()) id = static_cast<std::uint64_t>(stmt.ColumnInt64(0));
    } catch (const SqliteError&) {
    }
    return id;
}

std::uint64_t IData_Https_Login::GetUserIdInfoByAccount(const WCHAR* account) {
    const auto info = GetUserInfoByAccount(account);
    return info ? info->user_id : 0;
}

namespace {

StoreUserInfoPtr ReadFirst(const char* sql, const std::function<void(Statement&)>& bind) {
    Data_Https_Login::Session session(*IData_Https_Login::_instance);
    try {
        session.Open();
        auto stmt = session.db.Prepare(sql);
        bind(stmt);
        if (stmt.Step()) return IData_Https_Login::_instance->ReadRow(stmt);
    } catch (const SqliteError&) {
    }
    return nullptr;
}

}  // namespace

StoreUserInfoPtr IData_Https_Login::GetUserInfoByAccount(const WCHAR* account) {
    if (!_instance || EmptyAccount(account)) {
        OM_WARN();
        return nullptr;
    }
    const std::string a = AccountUtf8(account);
    return ReadFirst("select * from t_u where account = ?;",
                     [&](Statement& s) { s.Bind(1, std::string_view(a)); });
}

StoreUserInfoPtr IData_Https_Login::GetUserInfoById(std::uint64_t id) {
    if (!_instance || id == 0) {
        OM_WARN();
        return nullptr;
    }
    return ReadFirst("select * from t_u where user_id = ?;",
                     [&](Statement& s) { s.Bind(1, static_cast<std::int64_t>(id)); });
}

std::shared_ptr<StoreUserInfoList> IData_Https_Login::GetUserInfoList() {
    if (!_instance) {
        OM_WARN();
        return nullptr;
    }
    auto list = std::make_shared<StoreUserInfoList>();
    Data_Https_Login::Session session(*_instance);
    try {
        session.Open();
        auto stmt =
            session.db.Prepare("select * from t_u order by update_time desc,order_index asc;");
        while (stmt.Step()) list->push_back(_instance->ReadRow(stmt));
    } catch (const SqliteError&) {
    }
    return list;
}

StoreUserInfoPtr IData_Https_Login::GetLastUserInfo() {
    if (!_instance) {
        OM_WARN();
        return nullptr;
    }
    const auto list = GetUserInfoList();
    return list && !list->empty() ? list->front() : nullptr;
}

void IData_Https_Login::SetCurrentUserInfo(const StoreUserInfoPtr& info) {
    if (!_instance || !info || info->user_id == 0) return;
    _instance->m_current = *info;
}

StoreUserInfoPtr IData_Https_Login::GetCurrentUserInfo() {
    if (!_instance) return nullptr;
    auto info = std::make_shared<StoreUserInfo>();
    std::memset(info.get(), 0, sizeof(StoreUserInfo));
    if (_instance->m_current.user_id != 0) *info = _instance->m_current;
    return info;
}

std::shared_ptr<std::u16string> IData_Https_Login::GetConfigPath() {
    if (!_instance) return nullptr;
    return std::make_shared<std::u16string>(_instance->m_path);
}
