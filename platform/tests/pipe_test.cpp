#include <platform/ipc.h>
#include <platform/pipe.h>
#include <platform/windows.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

class PipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vlpipe-XXXXXX";
        folder_ = mkdtemp(pattern);
        setenv("VL_RUNTIME_DIR", folder_.c_str(), 1);
        port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
        ASSERT_NE(port_, nullptr);
    }
    void TearDown() override {
        CloseHandle(port_);
        unsetenv("VL_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // A connected pair on `name`, both ends overlapped and on the port
    // (server key 1, client key 2).
    void Connect(const char16_t* name, HANDLE& server, HANDLE& client) {
        server = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, 0, 255, 8192,
                                  8192, 5000, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        ASSERT_EQ(CreateIoCompletionPort(server, port_, 1, 0), port_);
        OVERLAPPED connect{};
        ASSERT_FALSE(ConnectNamedPipe(server, &connect));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        client = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(client, INVALID_HANDLE_VALUE);
        ASSERT_EQ(CreateIoCompletionPort(client, port_, 2, 0), port_);
        Packet done = Next();
        EXPECT_TRUE(done.ok);
        EXPECT_EQ(done.key, 1u);
        EXPECT_EQ(done.ov, &connect);
        EXPECT_EQ(done.bytes, 0u);
    }

    struct Packet {
        bool ok;
        DWORD error;
        DWORD bytes;
        ULONG_PTR key;
        LPOVERLAPPED ov;
    };
    Packet Next(DWORD ms = 5000) {
        Packet p{};
        p.ok = GetQueuedCompletionStatus(port_, &p.bytes, &p.key, &p.ov, ms) != FALSE;
        p.error = p.ok ? 0 : GetLastError();
        return p;
    }

    std::string folder_;
    HANDLE port_ = nullptr;
};

constexpr const char16_t* kName = u"\\\\.\\pipe\\net\\endpoint_1";

TEST_F(PipeTest, BytesCrossBothWaysAndEveryOperationPostsItsPacket) {
    HANDLE server, client;
    Connect(kName, server, client);
    char in[64] = {};
    OVERLAPPED read{};
    DWORD n = 0;
    // Nothing there yet: the read waits, then completes through the port.
    ASSERT_FALSE(ReadFile(server, in, sizeof in, &n, &read));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_FALSE(GetOverlappedResult(server, &read, &n, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
    OVERLAPPED write{};
    const char hello[] = "hello";
    // A write that fits goes out at once and still posts its packet.
    EXPECT_TRUE(WriteFile(client, hello, 5, &n, &write));
    EXPECT_EQ(n, 5u);
    Packet a = Next(), b = Next();
    if (a.key == 2) std::swap(a, b);
    EXPECT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.ov, &read);
    EXPECT_EQ(a.bytes, 5u);
    EXPECT_EQ(std::string(in, 5), "hello");
    EXPECT_EQ(b.ov, &write);
    EXPECT_EQ(b.bytes, 5u);
    EXPECT_TRUE(GetOverlappedResult(server, &read, &n, TRUE));
    EXPECT_EQ(n, 5u);

    // The other way, with an event instead of the port (low bit set).
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED quiet{};
    quiet.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(event) | 1);
    ASSERT_FALSE(ReadFile(client, in, sizeof in, &n, &quiet));
    EXPECT_TRUE(WriteFile(server, "ok", 2, &n, &write));
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetOverlappedResult(client, &quiet, &n, FALSE));
    EXPECT_EQ(n, 2u);
    Packet w = Next();
    EXPECT_EQ(w.ov, &write);  // only the write's packet: the read asked for none
    EXPECT_EQ(Next(50).error, static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
    CloseHandle(client);
    CloseHandle(server);
}

TEST_F(PipeTest, LargeWritesCompleteWholeAndInQueueOrder) {
    HANDLE server, client;
    Connect(kName, server, client);
    // Far beyond the socket buffer: the writes wait for the reader.
    constexpr DWORD kSize = 4 << 20;
    std::vector<char> first(kSize, 'a'), second(kSize, 'b');
    OVERLAPPED w1{}, w2{};
    DWORD n = 0;
    ASSERT_FALSE(WriteFile(client, first.data(), kSize, &n, &w1));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_FALSE(WriteFile(client, second.data(), kSize, &n, &w2));
    std::vector<char> got;
    std::vector<LPOVERLAPPED> writesDone;
    std::vector<char> chunk(1 << 16);
    while (got.size() < 2 * kSize) {
        OVERLAPPED r{};
        DWORD read = 0;
        if (!ReadFile(server, chunk.data(), static_cast<DWORD>(chunk.size()), &read, &r)) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        }
        for (;;) {
            Packet p = Next();
            ASSERT_TRUE(p.ok) << p.error;
            if (p.ov == &r) {
                got.insert(got.end(), chunk.data(), chunk.data() + p.bytes);
                break;
            }
            EXPECT_EQ(p.bytes, kSize);
            writesDone.push_back(p.ov);
        }
    }
    while (writesDone.size() < 2) writesDone.push_back(Next().ov);
    EXPECT_EQ(writesDone, (std::vector<LPOVERLAPPED>{&w1, &w2}));
    EXPECT_EQ(std::count(got.begin(), got.begin() + kSize, 'a'), kSize);
    EXPECT_EQ(std::count(got.begin() + kSize, got.end(), 'b'), kSize);
    CloseHandle(client);
    CloseHandle(server);
}

TEST_F(PipeTest, HangUpIsAZeroByteCompletionWithBrokenPipe) {
    HANDLE server, client;
    Connect(kName, server, client);
    char buffer[16];
    OVERLAPPED read{};
    DWORD n = 0;
    ASSERT_FALSE(ReadFile(server, buffer, sizeof buffer, &n, &read));
    CloseHandle(client);
    Packet p = Next();
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_EQ(p.ov, &read);
    EXPECT_EQ(p.bytes, 0u);
    // Afterwards reads fail at once, writes with "no data".
    EXPECT_FALSE(ReadFile(server, buffer, sizeof buffer, &n, &read));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_FALSE(WriteFile(server, "x", 1, &n, &read));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
    // The instance takes the next client after a disconnect.
    EXPECT_TRUE(DisconnectNamedPipe(server));
    OVERLAPPED connect{};
    EXPECT_FALSE(ConnectNamedPipe(server, &connect));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    HANDLE again = CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Next().ov, &connect);
    CloseHandle(again);
    CloseHandle(server);
}

TEST_F(PipeTest, CancelAndCloseAbortWhatIsPending) {
    HANDLE server, client;
    Connect(kName, server, client);
    char buffer[16];
    OVERLAPPED r1{}, r2{};
    DWORD n = 0;
    ASSERT_FALSE(ReadFile(server, buffer, sizeof buffer, &n, &r1));
    EXPECT_TRUE(CancelIo(server));
    Packet p = Next();
    EXPECT_EQ(p.ov, &r1);
    EXPECT_EQ(p.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // The pipe still works after a cancel.
    EXPECT_TRUE(WriteFile(client, "z", 1, &n, &r2));
    EXPECT_EQ(Next().ov, &r2);
    EXPECT_TRUE(ReadFile(server, buffer, sizeof buffer, &n, &r1));
    EXPECT_EQ(Next().ov, &r1);
    // Closing a handle with a read pending aborts it too.
    ASSERT_FALSE(ReadFile(client, buffer, sizeof buffer, &n, &r2));
    CloseHandle(client);
    p = Next();
    EXPECT_EQ(p.ov, &r2);
    EXPECT_EQ(p.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    CloseHandle(server);
}

TEST_F(PipeTest, ConnectingFirstIsReportedAtOnceAndSynchronousHandlesBlock) {
    HANDLE server = CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // Only one instance allowed.
    EXPECT_EQ(CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    HANDLE client =
        CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(client, "abc", 3, &written, nullptr));
    });
    char buffer[8];
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(server, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "abc");
    writer.join();
    CloseHandle(client);
    CloseHandle(server);
}

TEST_F(PipeTest, NamesStayInsideThePipeFolderAndUnservedNamesFail) {
    struct Case {
        const char16_t* name;
        DWORD error;  // 0: accepted
    } cases[] = {
        {u"\\\\.\\pipe\\a\\..\\..\\escape", ERROR_INVALID_NAME},
        {u"\\\\.\\pipe\\a\\\\b", ERROR_INVALID_NAME},
        {u"\\\\.\\pipe\\", ERROR_INVALID_NAME},
        {u"C:\\temp\\file", ERROR_INVALID_NAME},
        {u"\\\\.\\PIPE\\we/ird na*me", 0},
    };
    for (const Case& c : cases) {
        HANDLE pipe = CreateNamedPipeW(c.name, PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr);
        if (c.error) {
            EXPECT_EQ(pipe, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.error);
        } else {
            ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
            struct stat info{};
            EXPECT_EQ(stat((folder_ + "/pipe/we_ird_na_me").c_str(), &info), 0);
            EXPECT_TRUE(S_ISSOCK(info.st_mode));
            EXPECT_TRUE(WaitNamedPipeW(c.name, 0));
            CloseHandle(pipe);
        }
    }
    EXPECT_EQ(CreateFileW(u"\\\\.\\pipe\\nobody", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(WaitNamedPipeW(u"\\\\.\\pipe\\nobody", 500));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PipeTest, ClosingTheLastInstanceRemovesTheSocketAndItsLock) {
    HANDLE server = CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX, 0, 2, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string socketPath = folder_ + "/pipe/net/endpoint_1";
    EXPECT_TRUE(std::filesystem::exists(socketPath));
    EXPECT_TRUE(std::filesystem::exists(socketPath + ".lock"));
    CloseHandle(server);
    for (int i = 0; i < 500 && std::filesystem::exists(socketPath); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(std::filesystem::exists(socketPath));
    EXPECT_FALSE(std::filesystem::exists(socketPath + ".lock"));
}

TEST_F(PipeTest, ANameServedElsewhereIsBusyAndItsFilesStay) {
    // Another live owner: its lock is held through another open file.
    const std::string socketPath = plat::RuntimeSubdir("pipe/net") + "/endpoint_1";
    const int owner = plat::TakeOwnerLock(socketPath + ".lock");
    ASSERT_GE(owner, 0);
    close(creat(socketPath.c_str(), 0600));
    EXPECT_EQ(CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    EXPECT_TRUE(std::filesystem::exists(socketPath));
    EXPECT_TRUE(std::filesystem::exists(socketPath + ".lock"));
    // Once the owner is gone, what it left is replaced.
    close(owner);
    HANDLE server = CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    struct stat info{};
    ASSERT_EQ(stat(socketPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    CloseHandle(server);
}

TEST_F(PipeTest, PortPacketsTimeOutAndClosingThePortReleasesItsWaiter) {
    DWORD n;
    ULONG_PTR key;
    LPOVERLAPPED ov = reinterpret_cast<LPOVERLAPPED>(1);
    EXPECT_FALSE(GetQueuedCompletionStatus(port_, &n, &key, &ov, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(ov, nullptr);
    OVERLAPPED marker{};
    EXPECT_TRUE(PostQueuedCompletionStatus(port_, 7, 9, &marker));
    EXPECT_TRUE(GetQueuedCompletionStatus(port_, &n, &key, &ov, INFINITE));
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(key, 9u);
    EXPECT_EQ(ov, &marker);

    HANDLE other = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    DWORD error = 0;
    std::thread waiter([&] {
        DWORD bytes;
        ULONG_PTR k;
        LPOVERLAPPED o;
        EXPECT_FALSE(GetQueuedCompletionStatus(other, &bytes, &k, &o, INFINITE));
        error = GetLastError();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CloseHandle(other);
    waiter.join();
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ABANDONED_WAIT_0));
}

TEST_F(PipeTest, AnotherUsersProcessIsClosedUnanswered) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    HANDLE server = CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, 0, 1, 0,
                                     0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    ASSERT_EQ(CreateIoCompletionPort(server, port_, 1, 0), port_);
    OVERLAPPED connect{};
    ASSERT_FALSE(ConnectNamedPipe(server, &connect));
    // The folders are opened so the stranger reaches the socket at all: what
    // must refuse it is the peer check.
    const std::string path = folder_ + "/pipe/net/endpoint_1";
    for (const std::string& p : {folder_, folder_ + "/pipe", folder_ + "/pipe/net"}) {
        chmod(p.c_str(), 0755);
    }
    chmod(path.c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
        send(fd, "x", 1, MSG_NOSIGNAL);
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char b;
        _exit(recv(fd, &b, 1, 0) == 0 || errno == ECONNRESET ? 0 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Next(100).error, static_cast<DWORD>(WAIT_TIMEOUT)) << "the stranger was connected";
    // The instance still waits for a client of ours (a runtime folder open
    // to others is refused, so close it again first).
    chmod(folder_.c_str(), 0700);
    HANDLE client = CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Next().ov, &connect);
    CloseHandle(client);
    CloseHandle(server);
}

}  // namespace
