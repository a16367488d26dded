#include <Linkhouse/CReportMgr.h>
#include <Linkhouse/CSyncHttpNetwork.h>

#include <Bedrock/OMEncode.h>
#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_User.h>
#include <WinHttp/WinHttpClient.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>
#include <vltesting_https/HttpsServer.h>

#include <gtest/gtest.h>
#include <json/json.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "Report/ReportBody.h"

namespace {

namespace fs = std::filesystem;
using namespace linkhouse::report;

Json::Value ParseJson(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << errors << text;
    return v;
}

// The batch array a post body carries: Base64, then zlib, then JSON.
Json::Value Unpack(const std::string& body) {
    const Json::Value head = ParseJson(body);
    const std::string data = head["data"].asString();
    std::string packed(data.size(), '\0');
    const int n = OM::Base64_Decode(data.data(), int(data.size()), packed.data(), int(packed.size()));
    EXPECT_GT(n, 0);
    std::string plain(1 << 20, '\0');
    uLongf plainLen = plain.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainLen,
                         reinterpret_cast<const Bytef*>(packed.data()), uLong(n)),
              Z_OK);
    plain.resize(plainLen);
    return ParseJson(plain);
}

CReportData Record(std::int32_t id, std::map<std::string, std::string> values, std::int64_t time) {
    CReportData r;
    r.m_nReportType = id;
    r.m_mapKeys = std::move(values);
    r.m_nTime = time;
    return r;
}

TEST(ReportBody, EnvelopeAndBatchCarryTheRecordsInOrder) {
    const Identity who{"1203", "4567", 123456};
    const Envelope env{1700000000, "Maker-Model", "Linux 6.1.0", "abcdef"};
    const std::vector<CReportData> records = {
        Record(4, {{"event_id", "77"}, {"net", "lan"}}, 1699999999),
        Record(23, {{"cpu_avg", "5"}}, 0),
    };
    const std::string body = PostBody(records, who, env);
    const Json::Value head = ParseJson(body);
    EXPECT_EQ(head["now"].asString(), "1700000000");
    EXPECT_EQ(head["zlib"].asString(), "on");
    EXPECT_EQ(head["gzip"].asString(), "off");
    EXPECT_EQ(head["dev_type"].asString(), "Maker-Model");
    EXPECT_EQ(head["os_type"].asString(), "Linux 6.1.0");
    EXPECT_EQ(head["clt_type"].asString(), "10");
    EXPECT_EQ(head["unique_id"].asString(), "abcdef");
    // Compact, members in the byte order of their names.
    EXPECT_EQ(body.find('\n'), std::string::npos);
    EXPECT_LT(body.find("\"clt_type\""), body.find("\"data\""));
    EXPECT_LT(body.find("\"data\""), body.find("\"dev_type\""));
    EXPECT_LT(body.find("\"unique_id\""), body.find("\"zlib\""));

    const Json::Value batch = Unpack(body);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0]["client_time"].asString(), "1699999999");
    EXPECT_EQ(batch[0]["client_ver"].asString(), "1203");
    EXPECT_EQ(batch[0]["build_ver"].asString(), "4567");
    EXPECT_EQ(batch[0]["uid"].asString(), "123456");
    EXPECT_EQ(batch[0]["report_id"].asString(), "4");
    EXPECT_EQ(batch[0]["event_id"].asString(), "77");
    EXPECT_EQ(batch[1]["client_time"].asString(), "0");
    EXPECT_EQ(batch[1]["report_id"].asString(), "23");
    EXPECT_EQ(batch[1]["cpu_avg"].asString(), "5");
    EXPECT_TRUE(PostBody({}, who, env).empty());
}

TEST(ReportBody, ACallerKeyNamedLikeAFixedOneDropsItselfAndEveryLaterKey) {
    const Json::Value batch = ParseJson(BatchJson(
        {Record(9, {{"a", "1"}, {"net", "lan"}, {"report_id", "forged"}, {"z", "2"}}, 5)},
        Identity{"1", "2", 1000}));
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0]["report_id"].asString(), "9");
    EXPECT_EQ(batch[0]["a"].asString(), "1");
    EXPECT_EQ(batch[0]["net"].asString(), "lan");
    EXPECT_FALSE(batch[0].isMember("z"));
}

TEST(ReportBody, AdapterKinds) {
    struct Case {
        const char* description;
        unsigned type;
        const char* kind;  // "" = skipped
    } cases[] = {
        {"Intel(R) WI-FI 6 AX201", 6, "wifi"},
        {"Some Wireless Card", 6, "wifi"},
        {"VirtualBox Host-Only Ethernet", 6, ""},
        {"Hyper-V VIRTUAL Switch Wi-Fi", 71, ""},
        {"eth", 1, "other"},
        {"eth", 6, "lan"},
        {"tr", 9, "tokenring"},
        {"ring", 15, "fddi"},
        {"serial", 28, "slip"},
        {"radio", 71, "wifi"},
        {"ppp", 23, "lan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdapterKind(c.description, c.type), c.kind) << c.description << " " << c.type;
}

TEST(ReportBody, PerformanceCountersSampleReportAndFile) {
    PerfCounters c;
    c.AddSample(10, 100);
    c.AddSample(20, 50);
    c.AddSample(3, 300);
    EXPECT_EQ(c.samples, 3u);
    EXPECT_EQ(c.cpuAvg, 11u);     // (10 + 20 + 3) / 3 in steps: 10, 15, 11
    EXPECT_EQ(c.memoryAvg, 150u);  // 100, 75, 150
    EXPECT_EQ(c.cpuMax, 20u);
    EXPECT_EQ(c.memoryMax, 300u);
    c.usable = 1;
    c.monitorCount = 2;
    c.resolutionSum = 3840u * 1080u;
    c.lagCount = 4;

    const CReportData r = c.ToReport();
    EXPECT_EQ(r.m_nReportType, 23);
    EXPECT_EQ(r.m_nTime, 0);
    const std::map<std::string, std::string> expected = {
        {"net", "lan"},          {"monitor_count", "2"}, {"resolution_sum", "4147200"},
        {"cpu_avg", "11"},       {"cpu_max", "20"},      {"memory_avg", "150"},
        {"memory_max", "300"},   {"lag_count", "4"}};
    EXPECT_EQ(r.m_mapKeys, expected);

    PerfCounters back;
    ASSERT_TRUE(ParsePerfFile(PerfFileText(c), &back));
    EXPECT_EQ(back.usable, 1u);
    EXPECT_EQ(back.resolutionSum, c.resolutionSum);
    EXPECT_EQ(back.cpuAvg, 11u);
    EXPECT_EQ(back.lagCount, 4u);

    // Any element names; a missing attribute reads 0.
    PerfCounters other;
    ASSERT_TRUE(ParsePerfFile("<?xml version=\"1.0\"?><root><!-- x --><Item Usable=\"1\" xcpu_max=\"9\" "
                              "cpu_max=\"7\"/></root>",
                              &other));
    EXPECT_EQ(other.usable, 1u);
    EXPECT_EQ(other.cpuMax, 7u);
    EXPECT_EQ(other.memoryMax, 0u);
    EXPECT_FALSE(ParsePerfFile("not xml", &other));
    EXPECT_FALSE(ParsePerfFile("<config/>", &other));
}

// Settings and data folders in a temporary folder; the report endpoint on a
// loopback HTTPS server trusted through the CA-bundle setting.
class ReportEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("vlreport_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        CommSettings::UseFolder(m_dir.string());
        const std::string root = (m_dir / "data").string() + "/";
        IComm_Path::SetDataRootForTesting(std::u16string(root.begin(), root.end()));
        const std::string db = (m_dir / "config_report.db").string();
        CConfigLedgerbank::SetPathForTesting(std::u16string(db.begin(), db.end()));
        m_server.Post("/client_report", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"result\":0}", "application/json");
        });
        ASSERT_TRUE(CommSettings::SaveCommBlob("Linkhouse", "ReportHost",
                                               "127.0.0.1:" + std::to_string(m_server.Port())));
        ASSERT_TRUE(CommSettings::SaveCommBlob("Linkhouse", "CaBundle", vltest::HttpsServer::CaBundle()));
    }
    void TearDown() override {
        CReportMgr::SetUserID(0);  // the user id is process-wide
        CReportMgr::Uninit();
        IData_User::Login_SetUserID(0);
        CommSettings::UseFolder("");
        IComm_Path::SetDataRootForTesting(u"");
        CConfigLedgerbank::SetPathForTesting(u"");
        fs::remove_all(m_dir);
    }
    std::vector<Json::Value> Batches() const {
        std::vector<Json::Value> out;
        for (const auto& r : m_server.Requests()) out.push_back(Unpack(r.body));
        return out;
    }

    fs::path m_dir;
    vltest::HttpsServer m_server;
};

TEST_F(ReportEndToEnd, PosterSendsOneContentLengthAndTheContentType) {
    CSyncHttpNetwork poster;
    int code = 77;
    EXPECT_TRUE(poster.Post(nullptr, 5, code).empty());
    EXPECT_TRUE(poster.Post("x", 0, code).empty());
    EXPECT_EQ(code, 77);
    EXPECT_EQ(m_server.RequestCount(), 0u);

    poster.m_strContentType = u"application/json; charset=utf-8";
    poster.m_strHeader = u"X-Extra: 1\r\n";
    EXPECT_EQ(poster.Post("{\"a\":1}", 7, code), u"{\"result\":0}");
    EXPECT_EQ(code, 0);
    ASSERT_EQ(m_server.RequestCount(), 1u);
    const auto seen = m_server.Requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "{\"a\":1}");
    EXPECT_EQ(seen.headers.count("Content-Length"), 1u);
    EXPECT_EQ(seen.headers.find("Content-Length")->second, "7");
    EXPECT_EQ(seen.headers.count("Content-Type"), 1u);
    EXPECT_EQ(seen.headers.find("Content-Type")->second, "application/json; charset=utf-8");
    EXPECT_EQ(seen.headers.count("ContentType"), 0u);
    EXPECT_EQ(seen.headers.find("X-Extra")->second, "1");
    EXPECT_EQ(seen.headers.find("User-Agent")->second,
              "Mozilla/5.0 (compatible; MSIE 8.0; Windows NT 6.1; VLClinic1.0)");

    // Without a content type only the length goes.
    poster.Reset();
    poster.Post("zz", 2, code);
    ASSERT_EQ(m_server.RequestCount(), 2u);
    EXPECT_EQ(m_server.Requests()[1].headers.count("Content-Type"), 0u);
}

TEST_F(ReportEndToEnd, ARefusedEndpointGivesTheClientsErrorNumber) {
    int closedPort;
    { vltest::HttpsServer gone; closedPort = gone.Port(); }
    ASSERT_TRUE(CommSettings::SaveCommBlob("Linkhouse", "ReportHost", "127.0.0.1:" + std::to_string(closedPort)));
    CSyncHttpNetwork poster;
    int code = 0;
    EXPECT_TRUE(poster.Post("{}", 2, code).empty());
    EXPECT_EQ(code, ERROR_WINHTTP_CANNOT_CONNECT);
}

TEST_F(ReportEndToEnd, FiveRecordsWaitForTheMinuteTheSixthPostsAtOnce) {
    vltest::FakeClock clock;
    CReportMgr::Init();  // nobody logged in yet: user id 0
    IData_User::Login_SetUserID(88888);
    // Ignored: id 0, no values.
    CReportMgr::Report(0, {{"k", "v"}});
    CReportMgr::Report(7, {});
    CReportData empty;
    empty.m_nReportType = 7;
    empty.m_mapKeys.clear();
    CReportMgr::Report(&empty);
    CReportMgr::Report(nullptr);
    for (int i = 0; i < 5; ++i) CReportMgr::Report(100 + i, {{"n", std::to_string(i)}});
    // Only the passing minute posts them.
    std::uint64_t advanced = 0;
    ASSERT_TRUE(vltest::WaitUntil([&] {
        if (m_server.RequestCount() > 0) return true;
        clock.Advance(500);
        advanced += 500;
        return false;
    }));
    EXPECT_GE(advanced, 60000u);
    auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(batches[0][i]["report_id"].asString(), std::to_string(100 + i));
        EXPECT_EQ(batches[0][i]["n"].asString(), std::to_string(i));
        EXPECT_FALSE(batches[0][i].isMember("net"));  // the map replaced the default pair
        EXPECT_EQ(batches[0][i]["uid"].asString(), "88888");
    }
    // The user id below 1000 was replaced by the logged-in one and saved.
    EXPECT_EQ(CommSettings::GetCommInt("report", "uid", 0), 88888);

    // Six records post without waiting for the minute (after the one second
    // between posts).
    for (int i = 0; i < 6; ++i) CReportMgr::Report(200 + i, {{"n", "x"}});
    ASSERT_TRUE(vltest::WaitUntil([&] {
        if (m_server.RequestCount() > 1) return true;
        clock.Advance(100);
        return false;
    }));
    batches = Batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].size(), 6u);
}

TEST_F(ReportEndToEnd, FlushPostsAPreparedRecordAsItIsAndNothingWhenEmpty) {
    vltest::FakeClock clock;
    CReportMgr::SetUserID(5555);  // no instance: nothing
    CReportMgr::Init();
    CReportMgr::SetUserID(5555);
    CReportMgr::DoReportImmediately();
    CReportData prepared;  // "net" = "lan", client time 0
    prepared.m_nReportType = 4;
    prepared.m_mapKeys["event_id"] = "12";
    CReportMgr::Report(&prepared);
    CReportMgr::DoReportImmediately();
    ASSERT_TRUE(vltest::WaitUntil([&] {
        if (m_server.RequestCount() > 0) return true;
        clock.Advance(100);
        return false;
    }));
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);  // the empty flush posted nothing
    ASSERT_EQ(batches[0].size(), 1u);
    EXPECT_EQ(batches[0][0]["client_time"].asString(), "0");
    EXPECT_EQ(batches[0][0]["net"].asString(), "lan");
    EXPECT_EQ(batches[0][0]["uid"].asString(), "5555");
    EXPECT_EQ(CommSettings::GetCommInt("report", "uid", 0), 5555);
}

TEST_F(ReportEndToEnd, AShortRunWritesItsCountersAndTheNextStartReportsThem) {
    {
        vltest::FakeClock clock;
        CReportMgr::Init();
        CReportMgr::RecordLag();
        CReportMgr::RecordLag();
        CReportMgr::Uninit();
    }
    const fs::path file = m_dir / "data" / "Common" / "ReportData.dat";
    ASSERT_TRUE(fs::exists(file));
    std::ifstream in(file);
    PerfCounters stored;
    ASSERT_TRUE(ParsePerfFile(std::string(std::istreambuf_iterator<char>(in), {}), &stored));
    EXPECT_EQ(stored.usable, 0u);  // no minute passed: nothing worth reporting
    EXPECT_EQ(stored.lagCount, 2u);

    // A run that passed its first minute reports at the next start.
    PerfCounters usable;
    usable.usable = 1;
    usable.lagCount = 3;
    usable.cpuMax = 42;
    std::ofstream(file) << PerfFileText(usable);
    vltest::FakeClock clock;
    CReportMgr::Init();
    CReportMgr::DoReportImmediately();
    ASSERT_TRUE(vltest::WaitUntil([&] {
        if (m_server.RequestCount() > 0) return true;
        clock.Advance(100);
        return false;
    }));
    const auto batch = Batches()[0];
    ASSERT_GE(batch.size(), 1u);
    EXPECT_EQ(batch[0]["report_id"].asString(), "23");
    EXPECT_EQ(batch[0]["lag_count"].asString(), "3");
    EXPECT_EQ(batch[0]["cpu_max"].asString(), "42");
}

TEST_F(ReportEndToEnd, AddressTypes) {
    char out[16] = "untouched";
    EXPECT_FALSE(CReportMgr::GetAddressType("127.0.0.1", out));
    EXPECT_STREQ(out, "untouched");  // no instance
    CReportMgr::Init();
    EXPECT_FALSE(CReportMgr::GetAddressType("203.0.113.250", out));
    EXPECT_STREQ(out, "lan");
    std::strcpy(out, "x");
    EXPECT_FALSE(CReportMgr::GetAddressType(nullptr, out));
    EXPECT_STREQ(out, "lan");
    // The loopback adapter is virtual: it contributes no address.
    EXPECT_FALSE(CReportMgr::GetAddressType("127.0.0.1", out));
}

}  // namespace
