// The latest value of each reported user setting, kept per user in
// config_report.db so that it survives restarts; the report manager reads the
// whole table and sends every row.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A usage report: type, key/value texts (local code page) and a time in
// seconds since 1970. A new record already holds "net" = "lan".
class LEDGERBANK_EXPORT CReportData {
public:
    CReportData();
    // An event report: type 4, the current time, "event_id" in decimal, then
    // up to four texts as "ext1".."ext4" (a null text ends the list). Event
    // id 0 makes no event: the record keeps its default state, which the
    // report manager refuses.
    explicit CReportData(std::int64_t eventId, const char* ext1 = nullptr, const char* ext2 = nullptr,
                         const char* ext3 = nullptr, const char* ext4 = nullptr);
    virtual ~CReportData() = default;

    std::int32_t m_nReportType = 0;
    std::map<std::string, std::string> m_mapKeys;
    std::int64_t m_nTime = 0;
};

// A setting's report: type 6, the current time, "event_id" and "value" in
// decimal, then up to four further texts as "ext1".."ext4" (a null text ends
// the list).
class LEDGERBANK_EXPORT CConfigReportData : public CReportData {
public:
    CConfigReportData() = default;
    CConfigReportData(std::int64_t eventId, std::int64_t value, const char* ext1 = nullptr,
                      const char* ext2 = nullptr, const char* ext3 = nullptr,
                      const char* ext4 = nullptr);
};

using ReportDataList = std::vector<CReportData*>;

class ConfigLedgerbankImpl;

class LEDGERBANK_EXPORT CConfigLedgerbank {
public:
    // With create true, calls Init first. Null while the store does not exist.
    static CConfigLedgerbank* GetInstance(bool create);
    static void Init();
    // Writes what is still pending, then closes the database.
    static void Uninit();

    // Queues the record; replace true overwrites the event's row, false keeps
    // an existing one. Writes in batches (more than 10 pending, or more than a
    // second since the last write) from the process that opened the file.
    void Save(const CConfigReportData* data, bool replace);
    // Every row as a new record in a new list; the number of records.
    int Load(ReportDataList** out);
    static void ReleaseList(ReportDataList** list);

    // Tests: the database file in place of the user folder's.
    LEDGERBANK_TEST_ONLY static void SetPathForTesting(const std::u16string& path);

    ~CConfigLedgerbank();

private:
    CConfigLedgerbank();
    std::unique_ptr<ConfigLedgerbankImpl> m_impl;
};
