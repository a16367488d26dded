// The worker that writes a downloaded broker list into the working copy of
// the broker database and, when the copy is complete, asks the list on the
// message bus (channel 300) to swap it in.
#pragma once

#include <Ledgerbank/MiniThread.h>

#include <cstdint>
#include <set>
#include <string>

#include "../stocklist/StockDb.h"

namespace brokerlist {

constexpr unsigned kChannelReplace = 300;
constexpr int kMaxTagLength = 256;

// The three tables and two indexes of a broker database, in order.
extern const char* const kSchema[5];
// Row 2 of the tag table, at least one code and one issuer.
bool IsComplete(ledgerbank::sqlite::Database& db);
// The same on a connection of its own; false for a missing file or a folder.
bool IsCompleteFile(const std::string& path, const char* logText);

class CUpdateBrokerListThread : public minilib::CThread {
public:
    CUpdateBrokerListThread() = default;
    ~CUpdateBrokerListThread() override;

    // False for missing inputs, a tag over 256 bytes, or a run that would
    // not stop within a second.
    bool StartUpdate(const char* data, int length, const char* tag, int tagLength,
                     const std::string& path);

    // One run without the notice: whether the working copy is complete.
    bool Run();

protected:
    void OnRunning() override;

private:
    void CreateDb();
    bool CheckDb();
    bool LoadXmlAndSaveDb(const std::string& data);
    bool AddItem(std::int64_t id, const std::string& enName, const std::string& scName,
                 const std::string& tcName, const std::string& enAbbr, const std::string& scAbbr,
                 const std::string& tcAbbr, const std::set<std::uint64_t>& codes);
    bool SaveTag(const char* tag, int length);

    std::string m_data;
    std::string m_path;
    char m_tag[kMaxTagLength] = {};
    int m_tagLength = 0;
    stocklist::Connection m_db;
};

}  // namespace brokerlist
