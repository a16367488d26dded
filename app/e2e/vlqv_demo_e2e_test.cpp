// The client and the demo broker as a user runs them: the server started,
// its line handed to `vlqv --console --demo-order`, the terminal output read
// for the login, moving quotes of the whole watch list and the demo order in
// the client's order listing; both stopped by signal, nothing left behind.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A child with its standard output (and error) on a pipe we read.
class Child {
public:
    explicit Child(std::vector<std::string> args, const std::string& logDir = "") {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        if (!logDir.empty()) env.push_back("VL_LOG_DIR=" + logDir);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_fd = out[0];
    }
    ~Child() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) ::close(m_fd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_pid; }
    const std::string& Output() const { return m_out; }

    // Reads until `done(output)` holds, the pipe closes or the time is up.
    bool ReadUntil(const std::function<bool(const std::string&)>& done, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done(m_out)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
            char buf[4096];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) return done(m_out);
            m_out.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Signals the child and waits for it; its exit status, or -1.
    int StopWith(int sig) {
        if (m_pid <= 0 || ::kill(m_pid, sig) != 0) return -1;
        ReadUntil([](const std::string&) { return false; }, std::chrono::seconds(20));  // drain to EOF
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

    int Wait() {
        ReadUntil([](const std::string&) { return false; }, std::chrono::seconds(20));
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = 0;
    int m_fd = -1;
    bool m_reaped = false;
    std::string m_out;
};

bool Listening(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// The demo watch list's codes: every one must be quoted, and move.
const char* const kCodes[] = {"08801", "08802", "08803", "DMOA", "DMOB", "688991", "300991"};

// Per code, the distinct quote lines seen.
std::map<std::string, std::set<std::string>> QuotesByCode(const std::string& out) {
    std::map<std::string, std::set<std::string>> by;
    for (const std::string& line : Lines(out, "QUOTE ")) {
        std::istringstream in(line.substr(6));
        std::string code;
        in >> code;
        by[code].insert(line);
    }
    return by;
}

TEST(VlqvDemo, LogsInStreamsTheWatchListAndListsTheDemoOrderThenBothStopCleanly) {
    char tmpl[] = "/tmp/vlqv_demo_e2e_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string logDir = tmpl;

    Child server({VL_DEMO_SERVER_PATH});
    ASSERT_GT(server.Pid(), 0);
    ASSERT_TRUE(server.ReadUntil([](const std::string& o) { return o.find('\n') != std::string::npos; },
                                 std::chrono::seconds(20)));
    const std::string line = server.Output().substr(0, server.Output().find('\n'));
    ASSERT_EQ(line.rfind("VL_DEMO_SERVER ", 0), 0u) << line;
    const unsigned port = static_cast<unsigned>(std::atoi(line.substr(line.find(" port=") + 6).c_str()));
    ASSERT_TRUE(Listening(port));

    Child client({VLQV_PATH, "--console", "--demo-line", line, "--demo-order"}, logDir);
    ASSERT_GT(client.Pid(), 0);
    ASSERT_TRUE(client.ReadUntil([](const std::string& o) { return o.find("LOGIN ok user=10086") != std::string::npos; },
                                 std::chrono::seconds(30)))
        << client.Output();

    // Every security of the watch list is quoted, and each one's line changes.
    const auto allMoved = [](const std::string& o) {
        const auto by = QuotesByCode(o);
        for (const char* code : kCodes)
            if (!by.count(code) || by.at(code).size() < 2) return false;
        return true;
    };
    EXPECT_TRUE(client.ReadUntil(allMoved, std::chrono::seconds(60))) << client.Output();

    // The demo buy reaches the order listing under the server's id, working
    // at first, then filled or (unfilled after a few seconds) cancelled.
    const auto settled = [](const std::string& o) {
        for (const std::string& l : Lines(o, "ORDER D1 buy 08801 qty=100 "))
            if (l.find(" filled=100 filled") != std::string::npos || l.find(" cancelled") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(client.ReadUntil(settled, std::chrono::seconds(60))) << client.Output();
    EXPECT_FALSE(Lines(client.Output(), "ORDER D1 buy 08801 qty=100 ").empty()) << client.Output();
    // A cancel, when the buy did not fill in time, names the server's order.
    for (const std::string& l : Lines(client.Output(), "DEMO-ORDER cancel "))
        EXPECT_EQ(l.rfind("DEMO-ORDER cancel D1 ", 0), 0u) << l;
    EXPECT_FALSE(Lines(client.Output(), "BOOK 08801 | ").empty()) << client.Output();
    EXPECT_FALSE(Lines(client.Output(), "POSITION 08801 qty=").empty()) << client.Output();

    EXPECT_EQ(client.StopWith(SIGINT), 0) << client.Output();
    EXPECT_NE(client.Output().find("vlqv: stopping"), std::string::npos);
    EXPECT_EQ(server.StopWith(SIGTERM), 0) << server.Output();
    EXPECT_EQ(::kill(client.Pid(), 0), -1);
    EXPECT_EQ(::kill(server.Pid(), 0), -1);
    EXPECT_FALSE(Listening(port)) << "nothing listens after the stop";
    std::filesystem::remove_all(logDir);
}

TEST(VlqvDemo, RefusesAConsoleWithoutAUsableServerLine) {
    const std::vector<std::vector<std::string>> cases = {
        {VLQV_PATH, "--console"},
        {VLQV_PATH, "--console", "--demo-line", "hello"},
        {VLQV_PATH, "--console", "--demo-line", "VL_DEMO_SERVER port=0 user=1 client_key=a client_sig=b hk_account=2"},
        {VLQV_PATH, "--console", "--demo-line", "VL_DEMO_SERVER port=70000 user=1 client_key=a client_sig=b hk_account=2"},
        {VLQV_PATH, "--console", "--demo-line", "VL_DEMO_SERVER port=5000 client_key=a client_sig=b hk_account=2"},
        {VLQV_PATH, "--console", "--demo-line-file", "/nonexistent/line"},
        {VLQV_PATH, "--demo-order"},
    };
    for (const auto& args : cases) {
        Child c(args);
        EXPECT_EQ(c.Wait(), 2) << args.back() << ": " << c.Output();
    }
}

}  // namespace
