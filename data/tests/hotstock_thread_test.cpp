#include <testing/WarnProbe.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "VLCmd6741_6750.pb.h"
#include "sqlite/SqliteDb.h"
#include "stores/HotStockThread.h"
#include "stores/PathText.h"

namespace {

namespace fs = std::filesystem;
using ledgerbank::sqlite::Database;

std::string Reply(std::int64_t seq, std::uint32_t apply,
                  std::vector<std::pair<std::int64_t, std::uint32_t>> entries) {
    VLCMD6741::HotStockList_Rsp rsp;
    rsp.set_sequence(seq);
    rsp.set_apply(apply);
    rsp.set_reserved_4(0);
    for (auto [id, degree] : entries) {
        auto* e = rsp.add_stock_list();
        e->set_stock_id(id);
        e->set_hot_degree(degree);
    }
    return rsp.SerializeAsString();
}

class HotStockThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = fs::temp_directory_path() / ("vl_hotthread_" + std::to_string(getpid()) + ".db");
        fs::remove(m_file);
        m_path = ledgerbank::FromFsPath(m_file);
        Database db;
        db.Open(m_file.string());
        db.Exec(
            "create table t_search(stock_id uint64 primary key, frequence int default 0, "
            "hot_degree int default 0, name text default 'unnamed');");
    }
    void TearDown() override { fs::remove(m_file); }

    int Post(HotStockThread& t, const std::string& reply) {
        return t.Post(reinterpret_cast<const WCHAR*>(m_path.c_str()), reply.data(),
                      static_cast<int>(reply.size()));
    }
    void Seed(std::int64_t id, int frequence, int degree) {
        Database db;
        db.Open(m_file.string());
        auto st = db.Prepare("insert into t_search(stock_id,frequence,hot_degree) values(?,?,?);");
        st.Bind(1, id).Bind(2, frequence).Bind(3, degree);
        st.Step();
    }
    struct Row {
        int frequence, degree;
        std::string name;
        bool operator==(const Row&) const = default;
    };
    std::map<std::int64_t, Row> Rows() {
        Database db;
        db.Open(m_file.string());
        auto st = db.Prepare("select stock_id,frequence,hot_degree,name from t_search;");
        std::map<std::int64_t, Row> rows;
        while (st.Step())
            rows[st.ColumnInt64(0)] = {st.ColumnInt(1), st.ColumnInt(2), st.ColumnText(3)};
        return rows;
    }
    std::vector<std::pair<int, std::int64_t>> HotReq() {
        Database db;
        db.Open(m_file.string());
        if (db.ScalarInt64("select count(*) from sqlite_master where name='t_hot_req';") == 0)
            return {};
        auto st = db.Prepare("select id,sequence from t_hot_req;");
        std::vector<std::pair<int, std::int64_t>> rows;
        while (st.Step()) rows.emplace_back(st.ColumnInt(0), st.ColumnInt64(1));
        return rows;
    }

    fs::path m_file;
    std::u16string m_path;
};

TEST_F(HotStockThreadTest, HotStocksGetTheirSearchWeight) {
    const struct {
        std::int64_t id;
        int stored;  // -1: no row
        int weight;
    } cases[] = {{1, -1, 1000}, {2, 50, 1050},   {3, 100, 1100},
                 {4, 101, 101}, {5, 1050, 1050}, {6, 0, 1000}};
    std::vector<std::pair<std::int64_t, std::uint32_t>> entries{{0, 99}};
    for (const auto& c : cases) {
        if (c.stored >= 0) Seed(c.id, c.stored, 3);
        entries.emplace_back(c.id, static_cast<std::uint32_t>(c.id * 10));
    }
    HotStockThread thread;
    ASSERT_EQ(Post(thread, Reply(42, 1, entries)), 1);
    ASSERT_TRUE(thread.WaitForExit(10000));
    const auto rows = Rows();
    EXPECT_EQ(rows.count(0), 0u);
    for (const auto& c : cases) {
        ASSERT_TRUE(rows.count(c.id)) << c.id;
        EXPECT_EQ(rows.at(c.id).frequence, c.weight) << c.id;
        EXPECT_EQ(rows.at(c.id).degree, c.id * 10) << c.id;
    }
    EXPECT_EQ(rows.at(1).name, "unnamed");  // only weight and degree are written
    EXPECT_EQ(HotReq(), (std::vector<std::pair<int, std::int64_t>>{{6, 42}}));

    ASSERT_EQ(Post(thread, Reply(43, 1, {{1, 7}})), 1);
    ASSERT_TRUE(thread.WaitForExit(10000));
    EXPECT_EQ(Rows().at(1), (Row{1000, 7, "unnamed"}));  // weight above 100 is kept
    EXPECT_EQ(HotReq(), (std::vector<std::pair<int, std::int64_t>>{{6, 43}}));
}

TEST_F(HotStockThreadTest, AListNotToApplyWritesNothing) {
    HotStockThread thread;
    ASSERT_EQ(Post(thread, Reply(5, 0, {{1, 2}})), 1);
    ASSERT_TRUE(thread.WaitForExit(10000));
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(HotReq().empty());
}

TEST_F(HotStockThreadTest, PostsThatCannotRunAreDropped) {
    HotStockThread thread;
    vltest::WarnProbe warns;
    const std::string good = Reply(5, 1, {{1, 2}});
    EXPECT_EQ(thread.Post(nullptr, good.data(), static_cast<int>(good.size())), 0);
    EXPECT_TRUE(warns.Expect(1));
    EXPECT_EQ(thread.Post(reinterpret_cast<const WCHAR*>(m_path.c_str()), nullptr, 3), 0);
    EXPECT_EQ(Post(thread, std::string()), 0);
    VLCMD6741::HotStockList_Rsp partial;
    partial.set_sequence(1);
    partial.set_apply(1);
    EXPECT_EQ(Post(thread, partial.SerializePartialAsString()), 0);  // field 4 missing
    EXPECT_TRUE(warns.Expect(0));
    EXPECT_FALSE(thread.IsRunning());
}

TEST_F(HotStockThreadTest, APostDuringARunIsRefusedAndAStoppedRunRollsBack) {
    Database other;
    other.Open(m_file.string());
    other.Exec("begin exclusive;");  // holds the run at its first statement
    HotStockThread thread;
    ASSERT_EQ(Post(thread, Reply(8, 1, {{1, 2}, {2, 3}})), 1);
    vltest::WarnProbe warns;
    EXPECT_EQ(Post(thread, Reply(9, 1, {{3, 4}})), 0);
    EXPECT_TRUE(warns.Expect(1));
    thread.Stop();
    other.Exec("commit;");
    other.Close();
    ASSERT_TRUE(thread.WaitForExit(10000));
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(HotReq().empty());  // asked for again with the old sequence

    ASSERT_EQ(Post(thread, Reply(10, 1, {{3, 4}})), 1);  // a new run starts clean
    ASSERT_TRUE(thread.WaitForExit(10000));
    EXPECT_EQ(Rows().size(), 1u);
}

TEST(HotStockMessages, RequiredFieldsAndSingleMessages) {
    VLCMD6741::HotStockList_Rsp rsp;
    rsp.set_sequence(1);
    rsp.set_apply(1);
    auto* e = rsp.add_stock_list();
    e->set_stock_id(5);
    e->set_hot_degree(6);
    VLCMD6741::HotStockList_Rsp back;
    EXPECT_FALSE(back.ParseFromString(rsp.SerializePartialAsString()));
    rsp.set_reserved_4(0);
    EXPECT_TRUE(back.ParseFromString(rsp.SerializeAsString()));
    EXPECT_EQ(back.stock_list(0).hot_degree(), 6u);
    EXPECT_EQ(back.GetTypeName(), "VLCMD6741.HotStockList_Rsp");

    VLCMD6741::StockExtraInfoRsp extra;
    extra.set_result(3);
    EXPECT_EQ(extra.SerializeAsString(), std::string("\x10\x03", 2));
    VLCMD6741::StockExtraInfoRsp read;
    ASSERT_TRUE(read.ParseFromString(extra.SerializeAsString()));
    EXPECT_FALSE(read.has_extra_info());
    EXPECT_EQ(read.extra_info().stock_id(), 0);
}

}  // namespace
