#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <thread>

#include <platform/process.h>
#include <platform/user.h>
#include <Switchyard/CIPCManageHelper.h>
#include <testing/LoopDriver.h>

#include "SwitchyardTestSupport.h"

namespace switchyard_test {
namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------- dispatcher

struct Calls {
    std::vector<UINT_PTR> order;
    std::atomic<int> count{0};
};

void Record(UINT_PTR user, UINT_PTR calls, UINT_PTR, UINT_PTR, UINT_PTR) {
    auto* c = reinterpret_cast<Calls*>(calls);
    c->order.push_back(user);
    ++c->count;
}

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(S_OK, dispatcher->Init()); }
    void TearDown() override { dispatcher->Uninit(); }
    IBDMApcDispatcher* dispatcher = GetBDMApcDispatcher();
};

TEST_F(DispatcherTest, OwnerRunsAtOnceOthersInQueueOrderOnTheOwner) {
    Calls calls;
    EXPECT_EQ(S_OK, dispatcher->Post(&Record, 1, reinterpret_cast<UINT_PTR>(&calls), 0, 0, 0));
    EXPECT_EQ(calls.count.load(), 1);  // ran before Post returned
    std::thread worker([&] {
        for (UINT_PTR i = 10; i < 20; ++i) {
            EXPECT_EQ(S_OK,
                      dispatcher->Post(&Record, i, reinterpret_cast<UINT_PTR>(&calls), 0, 0, 0));
        }
        // A second Init from another thread leaves the owner as it was.
        EXPECT_EQ(S_OK, dispatcher->Init());
        EXPECT_EQ(S_OK, dispatcher->Post(&Record, 20, reinterpret_cast<UINT_PTR>(&calls), 0, 0, 0));
    });
    worker.join();
    EXPECT_EQ(calls.count.load(), 1);  // nothing runs until the owner pumps
    ASSERT_TRUE(vltest::PumpUntil([&] { return calls.count == 12; }));
    for (UINT_PTR i = 0; i <= 10; ++i) EXPECT_EQ(calls.order[1 + i], 10 + i);
}

TEST_F(DispatcherTest, CancelDropsOnlyThatUserAndUninitRefusesPosts) {
    Calls calls;
    std::thread worker([&] {
        for (UINT_PTR user : {7, 8, 7, 9}) {
            dispatcher->Post(&Record, user, reinterpret_cast<UINT_PTR>(&calls), 0, 0, 0);
        }
    });
    worker.join();
    EXPECT_EQ(S_OK, dispatcher->Cancel(7));
    ASSERT_TRUE(vltest::PumpUntil([&] { return calls.count == 2; }));
    EXPECT_EQ(calls.order, (std::vector<UINT_PTR>{8, 9}));
    EXPECT_EQ(E_FAIL, dispatcher->Post(nullptr, 1, 0, 0, 0, 0));
    dispatcher->Uninit();
    std::thread late([&] {
        EXPECT_EQ(E_FAIL, dispatcher->Post(&Record, 1, reinterpret_cast<UINT_PTR>(&calls), 0, 0, 0));
    });
    late.join();
}

// ---------------------------------------------------------- manager interface

class ManageHelperTest : public ::testing::Test {
protected:
    void TearDown() override { CIPCManageHelper::Uninit(); }
    vltest::RuntimeDirScope runtime;
    int owner = 0;
    int otherOwner = 0;
};

TEST_F(ManageHelperTest, CallsBeforeInitAndDoubleInit) {
    EXPECT_EQ(S_OK, CIPCManageHelper::Uninit());
    EXPECT_EQ(E_FAIL, CIPCManageHelper::Register(&owner, [](ISwitchyardMessage*) { return 0L; }, 5));
    EXPECT_EQ(E_FAIL, CIPCManageHelper::UnRegister(&owner));
    EXPECT_EQ(E_FAIL, CIPCManageHelper::PostRequest({}, 5, nullptr, 0));
    ISwitchyardMessage* response = reinterpret_cast<ISwitchyardMessage*>(1);
    EXPECT_EQ(E_FAIL, CIPCManageHelper::SendRequest({}, 5, nullptr, 0, &response));
    EXPECT_EQ(response, nullptr);
    EXPECT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
    EXPECT_EQ(E_FAIL, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
    EXPECT_EQ(S_FALSE, CIPCManageHelper::Register(nullptr, [](ISwitchyardMessage*) { return 0L; }, 5));
}

TEST_F(ManageHelperTest, LocalHandlersRunOnTheInitThreadOnlyTheFirstOwnerGetsAnId) {
    ASSERT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
    const DWORD self = GetCurrentThreadId();
    std::atomic<int> firstHits{0}, secondHits{0};
    std::atomic<DWORD> ranOn{0};
    CIPCManageHelper::Register(&owner, [&](ISwitchyardMessage* r) -> long {
        ++firstHits;
        ranOn = GetCurrentThreadId();
        CIPCManageHelper::PostResponse(r, 0, reinterpret_cast<const unsigned char*>("ok"), 2);
        return 0;
    }, 60);
    EXPECT_EQ(S_OK, CIPCManageHelper::Register(&otherOwner, [&](ISwitchyardMessage*) -> long {
        ++secondHits;
        return 0;
    }, 60));
    // A post to the own node runs later, inside the message loop.
    EXPECT_EQ(S_OK, CIPCManageHelper::PostRequest({}, 60, nullptr, 0));
    EXPECT_EQ(firstHits.load(), 0);
    ASSERT_TRUE(vltest::PumpUntil([&] { return firstHits == 1; }));
    EXPECT_EQ(ranOn.load(), self);
    // A send from the init thread to itself runs the handler at once.
    Held response;
    EXPECT_EQ(S_OK, CIPCManageHelper::SendRequest({}, 60, nullptr, 0, &response.message));
    ASSERT_NE(response.message, nullptr);
    EXPECT_EQ(Payload(response.message), (std::vector<std::uint8_t>{'o', 'k'}));
    EXPECT_EQ(secondHits.load(), 0);
    // Leaving drops the id entirely: the second owner stays unregistered.
    CIPCManageHelper::UnRegister(&owner);
    EXPECT_EQ(OLE_E_NOCACHE, CIPCManageHelper::SendRequest({}, 60, nullptr, 0, nullptr));
}

TEST_F(ManageHelperTest, UnRegisterDropsQueuedCallsUnanswered) {
    ASSERT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
    std::atomic<int> hits{0};
    CIPCManageHelper::Register(&owner, [&](ISwitchyardMessage*) -> long {
        ++hits;
        return 0;
    }, 61);
    for (int i = 0; i < 3; ++i) CIPCManageHelper::PostRequest({}, 61, nullptr, 0);
    Sleep(100);  // the workers queue them to this thread, which does not pump yet
    CIPCManageHelper::UnRegister(&owner);
    MSG msg;
    const auto until = std::chrono::steady_clock::now() + 500ms;
    while (std::chrono::steady_clock::now() < until) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
    EXPECT_EQ(hits.load(), 0);
}

// ---------------------------------------------------------- two processes

class TwoProcessTest : public ManageHelperTest {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
    }
    bool StartPeer(vltest::IpcPeer& peer, std::uint32_t processId) {
        return peer.Start({"echo", "5", std::to_string(processId), "80"});
    }
    static constexpr std::uint32_t kPeerId = 777001;
    const tagSwitchyardNode peerNode{5, kPeerId, 80};
};

TEST_F(TwoProcessTest, RoundTripsAndAnswersAcrossProcesses) {
    vltest::IpcPeer peer;
    ASSERT_TRUE(StartPeer(peer, kPeerId));
    for (std::uint32_t size : {0u, 3u, CIPCManageHelper::kMaxMessage - kDescriptorSize}) {
        std::vector<unsigned char> data(size, 0x5A);
        if (size) data.back() = 0xA5;
        Held response;
        ASSERT_EQ(S_OK, CIPCManageHelper::SendRequest(peerNode, 10, data.data(), size,
                                                      &response.message))
            << size;
        ASSERT_NE(response.message, nullptr);
        EXPECT_EQ(Payload(response.message), std::vector<std::uint8_t>(data.begin(), data.end()));
    }
    EXPECT_EQ(5, CIPCManageHelper::SendRequest(peerNode, 12, nullptr, 0, nullptr));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OLE_E_NOCACHE, CIPCManageHelper::SendRequest(peerNode, 99, nullptr, 0, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
    Held none;
    EXPECT_EQ(OLE_E_ENUM_NOMORE,
              CIPCManageHelper::SendRequest(peerNode, 11, nullptr, 0, &none.message));
    EXPECT_EQ(none.message, nullptr);
    EXPECT_EQ(OLE_E_NOCONNECTION,
              CIPCManageHelper::SendRequest({5, kPeerId + 1, 80}, 10, nullptr, 0, nullptr));
}

TEST_F(TwoProcessTest, KilledPeerFailsItsWaitersAndTheNextRequestReconnects) {
    vltest::IpcPeer peer;
    ASSERT_TRUE(StartPeer(peer, kPeerId));
    ASSERT_EQ(S_OK, CIPCManageHelper::SendRequest(peerNode, 10, nullptr, 0, nullptr));
    std::atomic<HRESULT> waited{S_OK};
    std::thread waiter([&] {
        waited = CIPCManageHelper::SendRequest(peerNode, 13, nullptr, 0, nullptr);
    });
    // Killed while the request waits for its answer, however slow the start.
    EXPECT_EQ(peer.ReadLine(5000), "got 13");
    peer.Kill();
    waiter.join();
    EXPECT_EQ(waited.load(), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(OLE_E_NOCONNECTION, CIPCManageHelper::SendRequest(peerNode, 10, nullptr, 0, nullptr));
    // A new process for the same node takes over the name the dead one left.
    vltest::IpcPeer second;
    ASSERT_TRUE(StartPeer(second, kPeerId));
    EXPECT_EQ(S_OK, CIPCManageHelper::SendRequest(peerNode, 10, nullptr, 0, nullptr));
    second.Kill();
}

TEST_F(TwoProcessTest, AnotherUserCannotTalkToAnEndpoint) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    // Open the folders so the other user can reach the socket file at all:
    // what must refuse it is the peer check.
    const std::string folder = runtime.Path() + "/pipe/VelnorQVIpcNetName";
    const std::string path = folder + "/3_" + std::to_string(GetCurrentProcessId()) + "_80";
    chmod(runtime.Path().c_str(), 0755);
    chmod((runtime.Path() + "/pipe").c_str(), 0755);
    chmod(folder.c_str(), 0755);
    chmod(path.c_str(), 0777);
    std::atomic<int> hits{0};
    CIPCManageHelper::Register(&owner, [&](ISwitchyardMessage*) -> long {
        ++hits;
        return 0;
    }, 62);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(4);
        Descriptor d;
        d.sender = {9, 9, 80};
        d.msgId = 62;
        d.serial = 1;
        std::vector<std::uint8_t> bytes;
        BuildMessage(d, nullptr, 0, kDefaultMaxMessage, &bytes);
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        timeval tv{5, 0};  // an accepted stranger would leave us waiting here
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::uint8_t b;
        _exit(recv(fd, &b, 1, 0) == 0 || errno == ECONNRESET ? 0 : 5);  // closed (or reset) without an answer
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(hits.load(), 0);
}

TEST_F(TwoProcessTest, NothingIsLeftInTheRuntimeFolder) {
    {
        vltest::IpcPeer peer;
        ASSERT_TRUE(StartPeer(peer, kPeerId));
        ASSERT_EQ(S_OK, CIPCManageHelper::SendRequest(peerNode, 10, nullptr, 0, nullptr));
        peer.Kill();  // leaves its socket and lock file behind
    }
    CIPCManageHelper::Uninit();
    // Whoever opens an endpoint of the net next sweeps what the dead left.
    ASSERT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
    CIPCManageHelper::Uninit();
    EXPECT_EQ(runtime.Files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace switchyard_test

namespace switchyard_test {
namespace {

// The way other builds of the manager interface reach this library.
TEST(LibraryByName, TheExportsAreFoundThroughTheWindowsName) {
    HMODULE library = LoadLibraryW(u"Switchyard.dll");
    ASSERT_NE(library, nullptr);
    using GetManager = ISwitchyardManager* (*)();
    auto get = reinterpret_cast<GetManager>(GetProcAddress(library, "GetSwitchyardManager"));
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get(), GetSwitchyardManager());
    EXPECT_NE(GetProcAddress(library, "GetBDMApcDispatcher"), nullptr);
    EXPECT_EQ(GetProcAddress(library, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetModuleHandleW(u"SWITCHYARD.DLL"), GetModuleHandleW(u"Switchyard.dll"));
    EXPECT_NE(GetModuleHandleW(u"Switchyard.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(LoadLibraryW(u"NoSuchModule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
}  // namespace switchyard_test
