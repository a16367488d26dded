// The client and the demo broker as a user runs them: the server started,
// its line handed to `vlqv --console --demo-order`, the terminal output read
// for the login, the configuration fetched over HTTPS, moving quotes of the
// whole watch list and the demo orders (one filled, one cancelled) in the
// client's order listing; keys on a terminal; both stopped by signal,
// nothing left behind.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <fcntl.h>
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
    // stdinFd: what the child reads (-1: this process's own input).
    explicit Child(std::vector<std::string> args, const std::string& logDir = "", int stdinFd = -1) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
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
    bool Running() const { return m_pid > 0 && !m_reaped && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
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

std::string Field(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 2;
    return line.substr(from, line.find_first_of(" \r\n", from) - from);
}

// The last listing line of an order, or "".
std::string LastOrderLine(const std::string& out, const std::string& id) {
    const auto lines = Lines(out, "ORDER " + id + " ");
    return lines.empty() ? "" : lines.back();
}

// The pair of demo orders a round places, in the listing as they end: the
// first (at the ask side) filled, the second (far below) cancelled unfilled.
bool RoundSettled(const std::string& out, const std::string& filledId, const std::string& cancelledId) {
    const std::string f = LastOrderLine(out, filledId), c = LastOrderLine(out, cancelledId);
    return f.find(" buy 08801 qty=100 ") != std::string::npos && f.find(" filled=100 filled") != std::string::npos &&
           c.find(" buy 08801 qty=100 ") != std::string::npos && c.find(" filled=0 cancelled") != std::string::npos;
}

// The demo server as a process, its line read.
struct DemoServerProcess {
    Child child{{VL_DEMO_SERVER_PATH}};
    std::string line;
    unsigned port = 0;

    bool Start() {
        if (child.Pid() <= 0 || !child.ReadUntil([](const std::string& o) { return o.find('\n') != std::string::npos; },
                                                 std::chrono::seconds(20)))
            return false;
        line = child.Output().substr(0, child.Output().find('\n'));
        port = static_cast<unsigned>(std::atoi(Field(line, "port").c_str()));
        return line.rfind("VL_DEMO_SERVER ", 0) == 0 && port != 0;
    }
};

TEST(VlqvDemo, LogsInStreamsTheWatchListAndListsTheDemoOrderThenBothStopCleanly) {
    char tmpl[] = "/tmp/vlqv_demo_e2e_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string logDir = tmpl;
    // Both programs keep their runtime files (locks, pipes, sockets) in a
    // folder of this run, so what they leave behind can be seen.
    const std::string runDir = logDir + "/run";
    ASSERT_TRUE(std::filesystem::create_directory(runDir));
    std::filesystem::permissions(runDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    ::setenv("VL_RUNTIME_DIR", runDir.c_str(), 1);

    DemoServerProcess demo;
    ASSERT_TRUE(demo.Start()) << demo.child.Output();
    Child& server = demo.child;
    const std::string line = demo.line;
    const unsigned port = demo.port;
    ASSERT_TRUE(Listening(port));
    const unsigned configPort = static_cast<unsigned>(std::atoi(Field(line, "config_port").c_str()));
    const std::string caBundle = Field(line, "ca_bundle");
    ASSERT_NE(configPort, 0u) << line;
    ASSERT_TRUE(std::filesystem::exists(caBundle)) << line;

    // Keys on an input that is not a terminal do nothing: neither a demo
    // round for the b nor a stop for the q.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::write(input[1], "bq", 2), 2);
    Child client({VLQV_PATH, "--console", "--demo-line", line, "--demo-order"}, logDir, input[0]);
    ::close(input[0]);
    ASSERT_GT(client.Pid(), 0);
    ASSERT_TRUE(client.ReadUntil([](const std::string& o) { return o.find("LOGIN ok user=10086") != std::string::npos; },
                                 std::chrono::seconds(30)))
        << client.Output();

    // The configuration service answers over HTTPS, trusted through the
    // test CA the server made; what it said reaches the data center.
    const std::string configLine = "CONFIG fetched over https://127.0.0.1:" + std::to_string(configPort) +
                                   "/conf/conf_update: US pre-market 4:00-9:30, after-hours 16:00-20:00; "
                                   "HK auction tip \"Demo auction: orders queue until the 16:08 match.\"";
    EXPECT_TRUE(client.ReadUntil([&](const std::string& o) { return o.find(configLine) != std::string::npos; },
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

    // Two buys reach the order store under the server's ids: the first fills,
    // the second (far below the market) is cancelled by the client unfilled.
    EXPECT_TRUE(client.ReadUntil([](const std::string& o) { return RoundSettled(o, "D1", "D2"); },
                                 std::chrono::seconds(60)))
        << client.Output();
    EXPECT_EQ(Lines(client.Output(), "DEMO-ORDER cancel ").size(), 1u) << client.Output();
    EXPECT_FALSE(Lines(client.Output(), "DEMO-ORDER cancel D2 ").empty()) << client.Output();
    EXPECT_FALSE(Lines(client.Output(), "BOOK 08801 | ").empty()) << client.Output();
    EXPECT_FALSE(Lines(client.Output(), "POSITION 08801 qty=").empty()) << client.Output();
    // The filled lot is in the position: 2000 held at start, 100 bought.
    EXPECT_TRUE(client.ReadUntil([](const std::string& o) { return o.find("POSITION 08801 qty=2100 ") != std::string::npos; },
                                 std::chrono::seconds(20)))
        << client.Output();
    EXPECT_TRUE(Lines(client.Output(), "ORDER D3 ").empty()) << client.Output();
    EXPECT_TRUE(Lines(client.Output(), "keys: ").empty()) << client.Output();
    EXPECT_TRUE(client.Running()) << "a q from a pipe stopped the client";

    EXPECT_EQ(client.StopWith(SIGINT), 0) << client.Output();
    ::close(input[1]);
    EXPECT_NE(client.Output().find("vlqv: stopping"), std::string::npos);
    EXPECT_EQ(server.StopWith(SIGTERM), 0) << server.Output();
    EXPECT_NE(server.Output().find(" and 1 configuration requests over https"), std::string::npos) << server.Output();
    EXPECT_EQ(::kill(client.Pid(), 0), -1);
    EXPECT_EQ(::kill(server.Pid(), 0), -1);
    EXPECT_FALSE(Listening(port)) << "nothing listens after the stop";
    EXPECT_FALSE(Listening(configPort)) << "nothing listens after the stop";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(caBundle).parent_path())) << "the test CA file is gone";
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(runDir))
        if (e.is_socket() || e.is_fifo()) left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << "socket or pipe file left: " << left.front();
    ::unsetenv("VL_RUNTIME_DIR");
    std::filesystem::remove_all(logDir);
}

// A pseudo-terminal as the client's input, the way a user types at it.
class Pty {
public:
    Pty() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        const char* name = ::ptsname(m_master);
        if (name) m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        if (m_slave >= 0) ::close(m_slave);
        if (m_master >= 0) ::close(m_master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Ok() const { return m_slave >= 0; }
    int Slave() const { return m_slave; }
    bool Type(char key) const { return ::write(m_master, &key, 1) == 1; }
    // Line editing and echo, as the terminal's settings say now.
    tcflag_t Modes() const {
        termios t{};
        ::tcgetattr(m_slave, &t);
        return t.c_lflag & (ICANON | ECHO);
    }

private:
    int m_master = -1, m_slave = -1;
};

// On a terminal: a one-line help, b runs a demo round, q quits, and the
// terminal gets its line editing and echo back on every way out.
TEST(VlqvDemo, KeysOnATerminalPlaceTheDemoOrdersAndQuitAndTheTerminalIsRestored) {
    char tmpl[] = "/tmp/vlqv_demo_e2e_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string logDir = tmpl;
    DemoServerProcess demo;
    ASSERT_TRUE(demo.Start()) << demo.child.Output();

    struct Case {
        const char* name;
        bool orderKey;
        int stopSignal;  // 0: the q key
    } cases[] = {
        {"b then q", true, 0},
        {"SIGINT", false, SIGINT},
        {"SIGQUIT", false, SIGQUIT},
        {"SIGHUP", false, SIGHUP},
    };
    for (const Case& c : cases) {
        Pty pty;
        ASSERT_TRUE(pty.Ok());
        const tcflag_t before = pty.Modes();
        ASSERT_EQ(before, tcflag_t(ICANON | ECHO)) << c.name;
        Child client({VLQV_PATH, "--console", "--demo-line", demo.line}, logDir, pty.Slave());
        ASSERT_TRUE(client.ReadUntil(
            [](const std::string& o) { return o.find("keys: b = demo orders") != std::string::npos; },
            std::chrono::seconds(30)))
            << c.name << ": " << client.Output();
        EXPECT_EQ(pty.Modes(), tcflag_t(0)) << c.name << ": keys are read one at a time, unechoed";
        if (c.orderKey) {
            ASSERT_TRUE(pty.Type('b'));
            EXPECT_TRUE(client.ReadUntil([](const std::string& o) { return RoundSettled(o, "D1", "D2"); },
                                         std::chrono::seconds(60)))
                << client.Output();
            ASSERT_TRUE(pty.Type('q'));
            EXPECT_EQ(client.Wait(), 0) << client.Output();
        } else {
            EXPECT_EQ(client.StopWith(c.stopSignal), 0) << c.name << ": " << client.Output();
        }
        EXPECT_NE(client.Output().find("vlqv: stopping"), std::string::npos) << c.name;
        EXPECT_EQ(pty.Modes(), before) << c.name << ": the terminal is as it was";
    }
    EXPECT_EQ(demo.child.StopWith(SIGTERM), 0) << demo.child.Output();
    std::filesystem::remove_all(logDir);
}

TEST(VlqvDemo, RefusesAConsoleWithoutAUsableServerLine) {
    const std::vector<std::vector<std::string>> cases = {
        {VLQV_PATH, "--console"},
        {VLQV_PATH, "--console", "--demo-line", "hello"},
        {VLQV_PATH, "--console", "--demo-line", "VL_DEMO_SERVER port=0 user=1 client_key=a client_sig=b hk_account=2"},
        {VLQV_PATH, "--console", "--demo-line", "VL_DEMO_SERVER port=70000 user=1 client_key=a client_sig=b hk_account=2"},
        {VLQV_PATH, "--console", "--demo-line", "VL_DEMO_SERVER port=5000 client_key=a client_sig=b hk_account=2"},
        {VLQV_PATH, "--console", "--demo-line",
         "VL_DEMO_SERVER port=5000 user=1 client_key=a client_sig=b hk_account=2 config_port=70000"},
        {VLQV_PATH, "--console", "--demo-line-file", "/nonexistent/line"},
        {VLQV_PATH, "--demo-order"},
    };
    for (const auto& args : cases) {
        Child c(args);
        EXPECT_EQ(c.Wait(), 2) << args.back() << ": " << c.Output();
    }
}

}  // namespace
