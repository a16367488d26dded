#include "BrokerListThread.h"

#include <Bedrock/OMWarn.h>
#include <Common/IMessageDispatch.h>
#include <Logbook/Logbook.h>
#include <tinyxml.h>
#include <vlqv_broker.pb.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#define BLLOG(level)                   \
    if (Logbook::IsLevelEnable(level)) \
    Logbook(level, "QT", "CUpdateBrokerListThread", __func__, __LINE__)

using ledgerbank::sqlite::Database;
using ledgerbank::sqlite::SqliteError;

namespace brokerlist {

const char* const kSchema[5] = {
    "create table if not exists t_issuer(issuer_id uint64 primary key not null,en_name text,"
    "sc_name text,tc_name text,en_abbr text,sc_abbr text,tc_abbr text,search_text text,"
    "code_count int,content blob);",
    "create table if not exists t_broker(code uint64 primary key not null,issuer_id uint64,"
    "code_text text);",
    "create table if not exists t_issuer_tag(id int primary key not null,tag_buff blob,"
    "updatetime timestamp);",
    "create index if not exists search_text_index on t_issuer(search_text);",
    "create index if not exists count_index on t_issuer(code_count);",
};

namespace {

// Leading decimal digits (with an optional sign) as a signed 64-bit number;
// anything else reads as 0. Overflow wraps, as the server's own reader does.
std::int64_t ReadDecimal(const char* text) {
    if (!text) return 0;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    std::uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + std::uint64_t(*text - '0');
    return static_cast<std::int64_t>(negative ? 0 - value : value);
}

std::string Attr(const TiXmlElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v ? v : "";
}

}  // namespace

bool IsComplete(Database& db) {
    return db.ScalarInt64("select count(*) from t_issuer_tag where id = 2") >= 1 &&
           db.ScalarInt64("select count(*) from t_broker") >= 1 &&
           db.ScalarInt64("select count(*) from t_issuer") >= 1;
}

bool IsCompleteFile(const std::string& path, const char* logText) {
    if (!stocklist::FileExists(path)) return false;
    try {
        stocklist::Connection db;
        db.Open(path, false);
        return IsComplete(db.Db());
    } catch (const SqliteError& e) {
        if (Logbook::IsLevelEnable(4))
            Logbook(4, "QT", "CNewBrokerList", __func__, __LINE__) << logText << e.what();
        return false;
    }
}

CUpdateBrokerListThread::~CUpdateBrokerListThread() {
    Stop();
    // Never killed: a run still going keeps this object alive through its
    // own reference and ends at its next issuer.
    if (IsAlive() && !WaitForExit(5000)) Terminate();
    if (!IsAlive()) m_db.Close();
}

bool CUpdateBrokerListThread::StartUpdate(const char* data, int length, const char* tag,
                                          int tagLength, const std::string& path) {
    if (!data || !tag || path.empty() || length <= 0 || tagLength <= 0 ||
        tagLength > kMaxTagLength)
        return false;
    if (IsAlive()) {
        Stop();
        if (!WaitForExit(1000)) return false;
    }
    m_data.assign(data, static_cast<std::size_t>(length));
    m_path = path;
    std::memset(m_tag, 0, sizeof m_tag);
    std::memcpy(m_tag, tag, static_cast<std::size_t>(tagLength));
    m_tagLength = tagLength;
    return Start();
}

void CUpdateBrokerListThread::OnRunning() {
    if (m_data.empty() || m_path.empty()) return;
    if (Run()) qv_common::IMessageDispatch::Send(kChannelReplace, 0, nullptr, false);
}

bool CUpdateBrokerListThread::Run() {
    try {
        m_db.Close();
        // A copy that is not complete is rebuilt from the new list alone; a
        // file another process still has open is kept and written over.
        if (!CheckDb()) stocklist::DeleteDbFile(m_path);
        m_db.Open(m_path, true);
        CreateDb();
        if (LoadXmlAndSaveDb(m_data)) SaveTag(m_tag, m_tagLength);
    } catch (const SqliteError& e) {
        BLLOG(4) << "CUpdateBrokerListThread::OnRunning Error = " << e.what();
    }
    m_db.Close();
    return CheckDb();
}

void CUpdateBrokerListThread::CreateDb() {
    try {
        for (const char* sql : kSchema) m_db.Db().Exec(sql);
    } catch (const SqliteError& e) {
        BLLOG(4) << "CUpdateBrokerListThread::CreateDb Error = " << e.what();
    }
}

bool CUpdateBrokerListThread::CheckDb() {
    m_db.Close();
    return IsCompleteFile(m_path, "CUpdateBrokerListThread::CheckDb Error = ");
}

bool CUpdateBrokerListThread::LoadXmlAndSaveDb(const std::string& data) {
    ledgerbank::sqlite::Transaction transaction(m_db.Db());
    TiXmlDocument doc;
    doc.Parse(data.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    const TiXmlElement* root = doc.FirstChildElement("root");
    if (!root) {
        OM_WARN();
        return false;
    }
    for (const TiXmlElement* issuer = root->FirstChildElement("issuer"); issuer;
         issuer = issuer->NextSiblingElement("issuer")) {
        if (IsStopRequested()) return false;  // the guard rolls back
        const char* idText = issuer->Attribute("id");
        const std::int64_t id = ReadDecimal(idText ? idText : "0");
        std::string scName = Attr(issuer, "sc_name");
        const std::string scAbbr = Attr(issuer, "sc_abbr");
        std::set<std::uint64_t> codes;
        for (const TiXmlElement* b = issuer->FirstChildElement("broker"); b;
             b = b->NextSiblingElement("broker")) {
            const char* code = b->Attribute("code");
            if (code && *code) codes.insert(static_cast<std::uint64_t>(ReadDecimal(code)));
        }
        if (scName.empty() && !scAbbr.empty()) scName = scAbbr;
        if (id != 0 && !scName.empty() && !scAbbr.empty()) {
            AddItem(id, Attr(issuer, "en_name"), scName, Attr(issuer, "tc_name"),
                    Attr(issuer, "en_abbr"), scAbbr, Attr(issuer, "tc_abbr"), codes);
        } else {
            BLLOG(5) << "CUpdateBrokerListThread::LoadXmlAndSaveDb Error id = " << id;
        }
    }
    if (IsStopRequested()) return false;
    transaction.Commit();
    return true;
}

bool CUpdateBrokerListThread::AddItem(std::int64_t id, const std::string& enName,
                                      const std::string& scName, const std::string& tcName,
                                      const std::string& enAbbr, const std::string& scAbbr,
                                      const std::string& tcAbbr,
                                      const std::set<std::uint64_t>& codes) {
    BLLOG(1) << "CUpdateBrokerListThread::AddItem Start  id = " << id;
    vlqv_broker::broker message;
    message.set_issuer_id(static_cast<std::uint64_t>(id));
    message.set_en_name(enName);
    message.set_sc_name(scName);
    message.set_tc_name(tcName);
    message.set_en_abbr(enAbbr);
    message.set_sc_abbr(scAbbr);
    message.set_tc_abbr(tcAbbr);
    for (std::uint64_t code : codes) message.add_broker_id(code);
    const std::string content = message.SerializeAsString();

    std::string search = std::to_string(id) + "|" + enName + "|" + scName + "|" + tcName + "|" +
                         enAbbr + "|" + scAbbr + "|" + tcAbbr;
    for (std::uint64_t code : codes) search += "|" + std::to_string(code);
    // The stored search text is bounded like every formatted text here.
    constexpr std::size_t kMaxSearchText = 1023;
    if (search.size() > kMaxSearchText) search.resize(kMaxSearchText);

    bool ok = true;
    try {
        auto st = m_db.Db().Prepare("replace into t_issuer values(?,?,?,?,?,?,?,?,?,?);");
        st.Bind(1, id).Bind(2, enName).Bind(3, scName).Bind(4, tcName);
        st.Bind(5, enAbbr).Bind(6, scAbbr).Bind(7, tcAbbr).Bind(8, search);
        st.Bind(9, static_cast<std::int32_t>(codes.size()));
        st.BindBlob(10, content.data(), content.size());
        st.Step();
    } catch (const SqliteError& e) {
        ok = false;
        BLLOG(4) << "CUpdateBrokerListThread::AddItem t_issuer Error = " << e.what();
    }
    for (std::uint64_t code : codes) {
        BLLOG(1) << "CUpdateBrokerListThread::AddItem  " << code << "  |  " << id;
        try {
            auto st = m_db.Db().Prepare("replace into t_broker values(?,?,?);");
            st.Bind(1, static_cast<std::int64_t>(code)).Bind(2, id).Bind(3, std::to_string(code));
            st.Step();
        } catch (const SqliteError& e) {
            ok = false;
            BLLOG(4) << "CUpdateBrokerListThread::AddItem t_broker Error = " << e.what();
        }
    }
    return ok;
}

bool CUpdateBrokerListThread::SaveTag(const char* tag, int length) {
    try {
        auto st = m_db.Db().Prepare(
            "replace into t_issuer_tag values(2,?,datetime('now','localtime'));");
        st.BindBlob(1, tag, static_cast<std::size_t>(length));
        st.Step();
        return true;
    } catch (const SqliteError& e) {
        BLLOG(4) << "CUpdateBrokerListThread::SaveTag t_issuer_tag Error = " << e.what();
        return false;
    }
}

}  // namespace brokerlist
