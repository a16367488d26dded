#include "Report/ReportBody.h"

#include <Bedrock/OMEncode.h>

#include <json/json.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace linkhouse::report {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The wire form was written by jsoncpp's classic writers (styled for the
// batch, compact for the envelope); the builders' output differs in
// whitespace, which the collector's parser would take but which is not the
// form it was made for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string Styled(const Json::Value& v) { return Json::StyledWriter().write(v); }
std::string Compact(const Json::Value& v) { return Json::FastWriter().write(v); }
#pragma GCC diagnostic pop

}  // namespace

std::string BatchJson(const std::vector<CReportData>& records, const Identity& who) {
    Json::Value array(Json::arrayValue);
    for (const CReportData& r : records) {
        Json::Value obj(Json::objectValue);
        obj["client_time"] = std::to_string(static_cast<long long>(r.m_nTime));
        obj["client_ver"] = who.clientVersion;
        obj["build_ver"] = who.buildVersion;
        obj["uid"] = std::to_string(static_cast<long long>(who.userId));
        obj["report_id"] = std::to_string(r.m_nReportType);
        for (const auto& [key, value] : r.m_mapKeys) {
            if (obj.isMember(key)) break;  // refused, and so is every later key
            obj[key] = value;
        }
        array.append(obj);
    }
    return Styled(array);
}

std::string PostBody(const std::vector<CReportData>& records, const Identity& who,
                     const Envelope& envelope) {
    if (records.empty()) return {};
    Json::Value head(Json::objectValue);
    head["now"] = std::to_string(static_cast<long long>(envelope.now));
    head["zlib"] = "on";
    head["gzip"] = "off";
    head["dev_type"] = envelope.devType;
    head["os_type"] = envelope.osType;
    head["clt_type"] = "10";
    head["unique_id"] = envelope.uniqueId;

    const std::string batch = BatchJson(records, who);
    uLongf packedLen = compressBound(static_cast<uLong>(batch.size()));
    std::string packed(packedLen, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedLen,
                 reinterpret_cast<const Bytef*>(batch.data()), static_cast<uLong>(batch.size())) == Z_OK &&
        packedLen <= 0x7FFFFFFF / 2) {
        const int n = static_cast<int>(packedLen);
        const int cap = OM::Base64_CalcEncBufLen(n);
        std::string text(static_cast<std::size_t>(cap > 0 ? cap : 0), '\0');
        const int written = cap > 0 ? OM::Base64_Encode(packed.data(), n, text.data(), cap) : 0;
        if (written > 0) {
            text.resize(static_cast<std::size_t>(written));
            head["data"] = text;
        }
    }
    std::string out = Compact(head);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string AdapterKind(const std::string& description, unsigned type) {
    const std::string d = Lower(description.substr(0, 260));
    if (d.find("virtual") != std::string::npos) return {};
    if (d.find("wi-fi") != std::string::npos || d.find("wireless") != std::string::npos) return "wifi";
    switch (type) {
        case 1: return "other";
        case 9: return "tokenring";
        case 15: return "fddi";
        case 28: return "slip";
        case 71: return "wifi";
        default: return "lan";
    }
}

void PerfCounters::AddSample(std::uint32_t cpu, std::uint32_t memoryMiB) {
    const std::uint64_t n = ++samples;
    cpuAvg = static_cast<std::uint32_t>((std::uint64_t(cpuAvg) * (n - 1) + cpu) / n);
    memoryAvg = static_cast<std::uint32_t>((std::uint64_t(memoryAvg) * (n - 1) + memoryMiB) / n);
    cpuMax = std::max(cpuMax, cpu);
    memoryMax = std::max(memoryMax, memoryMiB);
}

CReportData PerfCounters::ToReport() const {
    CReportData r;
    r.m_nReportType = 23;
    const auto put = [&](const char* key, std::uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
        r.m_mapKeys[key] = text;
    };
    put("monitor_count", monitorCount);
    put("resolution_sum", resolutionSum);
    put("cpu_avg", cpuAvg);
    put("cpu_max", cpuMax);
    put("memory_avg", memoryAvg);
    put("memory_max", memoryMax);
    put("lag_count", lagCount);
    return r;
}

namespace {

struct Attr {
    const char* name;
    std::uint32_t PerfCounters::*field;
};
constexpr Attr kAttrs[] = {
    {"Usable", &PerfCounters::usable},           {"monitor_count", &PerfCounters::monitorCount},
    {"resolution_sum", &PerfCounters::resolutionSum}, {"cpu_avg", &PerfCounters::cpuAvg},
    {"cpu_max", &PerfCounters::cpuMax},          {"memory_avg", &PerfCounters::memoryAvg},
    {"memory_max", &PerfCounters::memoryMax},    {"lag_count", &PerfCounters::lagCount},
};

// Position just after the next start tag's name, skipping declarations,
// comments and end tags; npos when there is none. *name gets the name.
std::size_t NextStartTag(const std::string& t, std::size_t at, std::string* name) {
    while ((at = t.find('<', at)) != std::string::npos) {
        if (t.compare(at, 4, "<!--") == 0) {
            at = t.find("-->", at);
            if (at == std::string::npos) return at;
            continue;
        }
        const char c = at + 1 < t.size() ? t[at + 1] : '\0';
        if (c == '?' || c == '!' || c == '/') {
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < t.size() && !std::isspace(static_cast<unsigned char>(t[end])) && t[end] != '>' &&
               t[end] != '/')
            ++end;
        if (end == at + 1) return std::string::npos;
        *name = t.substr(at + 1, end - at - 1);
        return end;
    }
    return at;
}

}  // namespace

std::string PerfFileText(const PerfCounters& c) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<config>\n    <Type";
    for (const Attr& a : kAttrs) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(c.*a.field));
        out += std::string(" ") + a.name + "=\"" + text + "\"";
    }
    out += " />\n</config>\n";
    return out;
}

bool ParsePerfFile(const std::string& text, PerfCounters* out) {
    std::string name;
    std::size_t at = NextStartTag(text, 0, &name);
    if (at == std::string::npos) return false;
    const std::size_t rootEnd = text.find('>', at);
    if (rootEnd == std::string::npos || text[rootEnd - 1] == '/') return false;
    at = NextStartTag(text, rootEnd + 1, &name);
    if (at == std::string::npos) return false;
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos) return false;
    const std::string attrs = text.substr(at, end - at);
    PerfCounters c;
    for (const Attr& a : kAttrs) {
        const std::string key = std::string(a.name) + "=\"";
        std::size_t p = 0;
        // A whole attribute name: preceded by blank space.
        while ((p = attrs.find(key, p)) != std::string::npos &&
               (p == 0 || !std::isspace(static_cast<unsigned char>(attrs[p - 1]))))
            ++p;
        if (p == std::string::npos) continue;
        c.*a.field = static_cast<std::uint32_t>(std::strtol(attrs.c_str() + p + key.size(), nullptr, 10));
    }
    *out = c;
    return true;
}

}  // namespace linkhouse::report
