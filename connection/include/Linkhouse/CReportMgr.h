// Client reports: records from every module of every process are queued
// and posted in batches to the report endpoint as one zlib-compressed,
// Base64-encoded JSON document. A report call never waits for the network:
// a report thread posts at the sixth queued record, on demand, or after a
// quiet minute, and consecutive posts are at least a second apart. The main
// process also samples its own performance once a minute and reports a
// summary every twelve hours and again at the next start.
//
// Every public member is static and forwards to the one instance; before
// Init and after Uninit they do nothing. Report, RecordLag and
// DoReportImmediately may be called from any thread; Init, Uninit and
// ReportConfig on the user-interface thread.
#pragma once

#include <Linkhouse/LinkhouseExport.h>
#include <Ledgerbank/ConfigLedgerbank.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CReportThread;
class CReport23Thread;

class LINKHOUSE_EXPORT CReportMgr {
public:
    static void Init();
    static void Uninit();
    // A record built from the id and the values (the values replace the
    // default "net" pair; client time = now). Id 0 or no values: nothing.
    static void Report(std::uint32_t reportId, std::map<std::string, std::string> values);
    // A copy of a prepared record, its client time as set (0 included). A
    // null record, id 0 or no values: nothing.
    static void Report(const CReportData* data);
    // Main process: queues every stored configuration report and posts now.
    static void ReportConfig();
    // One user-interface lag event for the performance report; a tab
    // process forwards it to the main process (tab-IPC message 14).
    static void RecordLag();
    // With an instance: the user id of later posts, saved as "report"/"uid".
    static void SetUserID(std::uint64_t userId);
    // Posts what is queued now.
    static void DoReportImmediately();
    // The adapter kind of a local IP address ("lan", "wifi", "other",
    // "tokenring", "fddi", "slip") into out (10 bytes at least): true when
    // the address is known; "lan" and false otherwise; false without
    // touching out when there is no instance.
    static bool GetAddressType(const char* ip, char* out);

    static constexpr std::uint32_t kPerformanceReportId = 23;
    static constexpr unsigned kLagTabMessage = 14;

    // The instance's side of the statics.
    void _Init();
    void _Uninit();
    void _Report(std::uint32_t reportId, std::map<std::string, std::string> values);
    void _Report(const CReportData* data);
    void _ReportConfig();
    void _SetUserID(std::uint64_t userId);
    void _DoReportImmediately();
    void _RecordLag();
    bool _GetAddressType(const char* ip, char* out);
    void _LoadAdaptersInfo();

    ~CReportMgr();
    CReportMgr(const CReportMgr&) = delete;
    CReportMgr& operator=(const CReportMgr&) = delete;

private:
    CReportMgr();
    void Queue(const CReportData& data);

    std::unique_ptr<CReportThread> m_reportThread;
    std::unique_ptr<CReport23Thread> m_perfThread;  // main process only
    std::map<std::string, std::string> m_addressTypes;
};
