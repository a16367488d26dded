// The pure pieces of the client reports, apart from threads and the network
// so the tests can hold them to the wire form.
#pragma once

#include <Ledgerbank/ConfigLedgerbank.h>

#include <cstdint>
#include <string>
#include <vector>

namespace linkhouse::report {

// What every record of a post carries besides its own values.
struct Identity {
    std::string clientVersion;
    std::string buildVersion;
    std::int64_t userId = 0;
};

// What the post's outer object carries.
struct Envelope {
    std::int64_t now = 0;
    std::string devType;  // "maker-model" or "unknow"
    std::string osType;
    std::string uniqueId;
};

// The batch array (styled JSON) of the records in order: per record
// "client_time", "client_ver", "build_ver", "uid", "report_id", then the
// record's values in key order; a value whose key is taken refuses itself
// and every later one.
std::string BatchJson(const std::vector<CReportData>& records, const Identity& who);

// The post body: the envelope as compact JSON with "data" = Base64 of the
// zlib stream of BatchJson. Empty for no records. Without "data" when
// compression or encoding fails.
std::string PostBody(const std::vector<CReportData>& records, const Identity& who,
                     const Envelope& envelope);

// The adapter kind by its description and its interface type (the MIB
// numbers: 1 other, 6 Ethernet, 9 token ring, 15 FDDI, 28 SLIP, 71
// 802.11); empty when the adapter is to be skipped (a virtual one).
std::string AdapterKind(const std::string& description, unsigned type);

// The performance counters of the main process.
struct PerfCounters {
    std::uint32_t usable = 0;
    std::uint32_t monitorCount = 0;
    std::uint32_t resolutionSum = 0;
    std::uint32_t cpuAvg = 0;
    std::uint32_t cpuMax = 0;
    std::uint32_t memoryAvg = 0;
    std::uint32_t memoryMax = 0;
    std::uint32_t lagCount = 0;
    std::uint64_t samples = 0;
    std::uint32_t minutes = 0;

    // One sample: running means in 64-bit unsigned arithmetic cut to 32
    // bits, maxima by unsigned comparison.
    void AddSample(std::uint32_t cpu, std::uint32_t memoryMiB);
    // The performance report (id 23, client time 0, "net" = "lan" kept).
    CReportData ToReport() const;
};

// ReportData.dat: an XML document, root "config", child "Type" with the
// eight counters as integer attributes.
std::string PerfFileText(const PerfCounters& c);
// Reads the first element's first child, whatever their names; a missing
// attribute reads 0. False when the text is not such a document.
bool ParsePerfFile(const std::string& text, PerfCounters* out);

}  // namespace linkhouse::report
