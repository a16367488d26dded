// The platform's overlapped pipes between two processes: the peer helper
// serves an echo pipe through a completion port.
#include <gtest/gtest.h>

#include <platform/pipe.h>
#include <platform/windows.h>
#include <vltesting_ipc/IpcPeer.h>

#include <vector>

namespace {

constexpr const char16_t* kName = u"\\\\.\\pipe\\peer\\echo";

struct Packet {
    BOOL ok;
    DWORD error;
    DWORD bytes;
    LPOVERLAPPED ov;
};

Packet Next(HANDLE port) {
    Packet p{};
    ULONG_PTR key = 0;
    p.ok = GetQueuedCompletionStatus(port, &p.bytes, &key, &p.ov, 10000);
    p.error = p.ok ? 0 : GetLastError();
    return p;
}

TEST(PipesAcrossProcesses, EchoRoundTripThenAKilledServerBreaksThePendingRead) {
    vltest::RuntimeDirScope runtime;
    vltest::IpcPeer server;
    ASSERT_TRUE(server.Start({"pipeecho"}));
    HANDLE client = CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    HANDLE port = CreateIoCompletionPort(client, nullptr, 7, 0);
    ASSERT_NE(port, nullptr);

    // Larger than the socket buffers and the server's reads: it comes back
    // in pieces, whole and in order.
    std::vector<unsigned char> sent(300000);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<unsigned char>(i * 31);
    OVERLAPPED write{}, read{};
    WriteFile(client, sent.data(), static_cast<DWORD>(sent.size()), nullptr, &write);
    std::vector<unsigned char> back;
    std::vector<unsigned char> chunk(70000);
    bool written = false;
    while (back.size() < sent.size()) {
        ReadFile(client, chunk.data(), static_cast<DWORD>(chunk.size()), nullptr, &read);
        for (;;) {
            const Packet p = Next(port);
            ASSERT_TRUE(p.ok) << p.error;
            if (p.ov == &write) {
                EXPECT_EQ(p.bytes, sent.size());
                written = true;
                continue;
            }
            ASSERT_EQ(p.ov, &read);
            back.insert(back.end(), chunk.begin(), chunk.begin() + p.bytes);
            break;
        }
    }
    if (!written) {
        EXPECT_EQ(Next(port).ov, &write);
    }
    EXPECT_EQ(back, sent);

    // The server dies with our read pending: 0 bytes, broken pipe.
    ASSERT_FALSE(ReadFile(client, chunk.data(), 16, nullptr, &read));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    server.Kill();
    const Packet broken = Next(port);
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_EQ(broken.bytes, 0u);
    EXPECT_EQ(broken.ov, &read);
    CloseHandle(client);
    // Nobody serves the name any more, and a new server takes over what the
    // dead one left.
    EXPECT_EQ(CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    vltest::IpcPeer second;
    ASSERT_TRUE(second.Start({"pipeecho"}));
    client = CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    char reply[4] = {};
    EXPECT_TRUE(WriteFile(client, "ping", 4, &n, nullptr));
    EXPECT_TRUE(ReadFile(client, reply, 4, &n, nullptr));
    EXPECT_EQ(std::string(reply, n), "ping");
    CloseHandle(client);
    CloseHandle(port);
}

}  // namespace
