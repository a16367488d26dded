#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <testing/LoopDriver.h>

#include "SwitchyardTestSupport.h"

namespace switchyard_test {
namespace {

using namespace std::chrono_literals;

class EndpointTest : public ::testing::Test {
protected:
    vltest::RuntimeDirScope runtime;
};

// Echoes the payload back with status 0.
SwitchyardHandler Echo(ISwitchyard* pipe) {
    return [pipe](ISwitchyardMessage* request) -> long {
        const auto bytes = Payload(request);
        return pipe->PostResponse(request, 0, bytes.data(),
                                  static_cast<std::uint32_t>(bytes.size()));
    };
}

TEST_F(EndpointTest, RoundTripsEmptySmallAndLimitSizedPayloads) {
    TestEndpoint server({3, 1001, 80});
    TestEndpoint client({3, 1002, 80});
    server.Handle(10, Echo(server.pipe));
    const tagSwitchyardNode target{3, 1001, 80};
    for (std::uint32_t size : {0u, 5u, kDefaultMaxMessage - kDescriptorSize}) {
        std::vector<std::uint8_t> data(size);
        for (std::uint32_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
        Held response;
        EXPECT_EQ(S_OK, client.pipe->SendRequest(&target, 10, data.data(), size, 5000, nullptr,
                                                 &response.message))
            << size;
        ASSERT_NE(response.message, nullptr);
        EXPECT_EQ(Payload(response.message), data);
        const std::uint8_t* raw = reinterpret_cast<const std::uint8_t*>(1);
        response.message->GetData(&raw, nullptr);
        EXPECT_EQ(raw == nullptr, size == 0);
    }
    std::vector<std::uint8_t> tooBig(kDefaultMaxMessage - kDescriptorSize + 1);
    EXPECT_EQ(OLE_E_ADVF, client.pipe->SendRequest(&target, 10, tooBig.data(),
                                                   static_cast<std::uint32_t>(tooBig.size()),
                                                   500, nullptr, nullptr));
}

TEST_F(EndpointTest, ResultsForMissingHandlersStatusesAndTimeOuts) {
    TestEndpoint server({3, 1011, 80});
    TestEndpoint client({3, 1012, 80});
    server.Handle(12, [&](ISwitchyardMessage* r) -> long {
        return server.pipe->PostResponse(r, 5, nullptr, 0);
    });
    server.Handle(11, [](ISwitchyardMessage*) -> long { return S_OK; });  // never answers
    server.Handle(14, [](ISwitchyardMessage*) -> long { return E_NOTIMPL; });
    const tagSwitchyardNode target{3, 1011, 80};

    Held five;
    EXPECT_EQ(5, client.pipe->SendRequest(&target, 12, nullptr, 0, 5000, nullptr, &five.message));
    EXPECT_NE(five.message, nullptr);

    // No handler: answered at once, long before the time-out.
    const auto start = std::chrono::steady_clock::now();
    Held none;
    EXPECT_EQ(OLE_E_NOCACHE,
              client.pipe->SendRequest(&target, 99, nullptr, 0, 10000, nullptr, &none.message));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // The handler's own error comes back as the status.
    EXPECT_EQ(E_NOTIMPL, client.pipe->SendRequest(&target, 14, nullptr, 0, 10000, nullptr,
                                                  nullptr));

    Held late;
    EXPECT_EQ(OLE_E_ENUM_NOMORE,
              client.pipe->SendRequest(&target, 11, nullptr, 0, 500, nullptr, &late.message));
    EXPECT_EQ(late.message, nullptr);

    // An extra wait handle that fires first.
    HANDLE extra = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(OLE_E_BLANK, client.pipe->SendRequest(&target, 11, nullptr, 0, 5000, extra, nullptr));
    CloseHandle(extra);

    const tagSwitchyardNode nobody{3, 1019, 80};
    EXPECT_EQ(OLE_E_NOCONNECTION,
              client.pipe->SendRequest(&nobody, 10, nullptr, 0, 500, nullptr, nullptr));
}

TEST_F(EndpointTest, CatchAllTakesUnhandledRequestsButNotDirectOnes) {
    TestEndpoint local({3, 1021, 80});
    std::atomic<std::uint32_t> seenByCatchAll{0};
    local.Handle(1, [&](ISwitchyardMessage* r) -> long {
        std::uint32_t id = 0;
        r->GetMsgId(&id);
        seenByCatchAll = id;
        return local.pipe->PostResponse(r, 0, nullptr, 0);
    });
    EXPECT_EQ(S_OK, local.pipe->SendLocalRequest(1, nullptr, 0, 5000, nullptr, nullptr));
    // Three bytes stay a request of id 1.
    const std::uint8_t three[] = {9, 0, 0};
    EXPECT_EQ(S_OK, local.pipe->SendLocalRequest(1, three, 3, 5000, nullptr, nullptr));
    // Four bytes make a direct request for id 9, which has no handler.
    const std::uint8_t direct[] = {9, 0, 0, 0, 0xAB};
    EXPECT_EQ(OLE_E_NOCACHE, local.pipe->SendLocalRequest(1, direct, 5, 5000, nullptr, nullptr));

    // Over a connection, an id without handler falls back to the catch-all.
    TestEndpoint client({3, 1022, 80});
    const tagSwitchyardNode target{3, 1021, 80};
    EXPECT_EQ(S_OK, client.pipe->SendRequest(&target, 77, nullptr, 0, 5000, nullptr, nullptr));
    EXPECT_EQ(seenByCatchAll.load(), 77u);
}

TEST_F(EndpointTest, RegistrationAndLifeCycleRules) {
    TestEndpoint e({3, 1031, 80});
    CSwitchyardRequestHandle first, second;
    std::atomic<int> hits{0};
    first.Attach([&](ISwitchyardMessage* r) -> long {
        ++hits;
        return e.pipe->PostResponse(r, 0, nullptr, 0);
    }, e.pipe, 20);
    EXPECT_EQ(E_FAIL, e.pipe->RegisterHandler(20, &second));
    EXPECT_EQ(S_OK, e.pipe->SendLocalRequest(20, nullptr, 0, 5000, nullptr, nullptr));
    EXPECT_EQ(hits.load(), 1);
    first.Detach();
    EXPECT_EQ(OLE_E_NOCACHE, e.pipe->SendLocalRequest(20, nullptr, 0, 5000, nullptr, nullptr));

    ISwitchyard* again = nullptr;
    const tagSwitchyardNode node{3, 1031, 80};
    EXPECT_EQ(S_OK, GetSwitchyardManager()->CreateIpc(kNet, &node, &again));
    EXPECT_EQ(again, e.pipe);
    again->Release();
    EXPECT_EQ(S_OK, GetSwitchyardManager()->CreateIpc(kNet, &kAnyNode, &again));
    EXPECT_NE(again, nullptr);
    again->Release();
    const tagSwitchyardNode bad{0, 0, 2};
    EXPECT_EQ(E_INVALIDARG, GetSwitchyardManager()->CreateIpc(u"Other", &bad, &again));
    EXPECT_EQ(E_INVALIDARG, GetSwitchyardManager()->CreateIpc(u"Other", nullptr, &again));

    int stranger;
    EXPECT_EQ(S_OK, e.control->Close(&stranger));  // never opened: nothing changes
    std::uint32_t state = 0;
    e.pipe->GetState(&state);
    EXPECT_EQ(state, kStateRunning);
    EXPECT_EQ(S_OK, e.control->Shutdown());
    EXPECT_EQ(E_FAIL, e.control->Open(&stranger));
    EXPECT_EQ(OLE_E_NOTRUNNING, e.pipe->SendLocalRequest(20, nullptr, 0, 500, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, e.control->SetMaxMessageSize(1023));
    EXPECT_EQ(E_INVALIDARG, e.control->SetMaxMessageSize(16777217));
}

TEST_F(EndpointTest, NonListeningTagIsReachedOnlyOverItsOwnConnection) {
    TestEndpoint server({3, 1041, 80});
    TestEndpoint quiet({3, 1042, kNoListenTag});
    server.Handle(10, Echo(server.pipe));
    const tagSwitchyardNode quietNode{3, 1042, kNoListenTag};
    const tagSwitchyardNode serverNode{3, 1041, 80};
    std::atomic<std::uint32_t> asked{0};
    quiet.Handle(30, [&](ISwitchyardMessage* r) -> long {
        ++asked;
        return quiet.pipe->PostResponse(r, 0, nullptr, 0);
    });
    EXPECT_EQ(OLE_E_NOCONNECTION,
              server.pipe->SendRequest(&quietNode, 30, nullptr, 0, 500, nullptr, nullptr));
    for (const auto& file : runtime.Files()) EXPECT_EQ(file.find("100000000"), std::string::npos);
    // Once the quiet endpoint has spoken, its connection carries requests back.
    EXPECT_EQ(S_OK, quiet.pipe->SendRequest(&serverNode, 10, nullptr, 0, 5000, nullptr, nullptr));
    EXPECT_EQ(S_OK, server.pipe->SendRequest(&quietNode, 30, nullptr, 0, 5000, nullptr, nullptr));
    EXPECT_EQ(asked.load(), 1u);
}

TEST_F(EndpointTest, RequestsOfOneConnectionReachTheHandlerInArrivalOrder) {
    TestEndpoint server({3, 1051, 80});
    TestEndpoint client({3, 1052, 80});
    ASSERT_EQ(S_OK, server.control->SetThreadCount(4));
    std::mutex lock;
    std::vector<std::uint32_t> order;
    server.Handle(40, [&](ISwitchyardMessage* r) -> long {
        std::uint32_t value = 0;
        std::memcpy(&value, Payload(r).data(), 4);
        std::lock_guard guard(lock);
        order.push_back(value);
        return S_OK;
    });
    const tagSwitchyardNode target{3, 1051, 80};
    constexpr std::uint32_t kCount = 300;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(S_OK, client.pipe->PostRequest(&target, 40, reinterpret_cast<std::uint8_t*>(&i),
                                                 4, nullptr, 500, 0));
    }
    ASSERT_TRUE(vltest::WaitUntil([&] {
        std::lock_guard guard(lock);
        return order.size() == kCount;
    }));
    for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(order[i], i);
}

// A listener that could not be made is tried again (with back-off), not
// given up for good.
TEST_F(EndpointTest, AFailedListenerIsRetried) {
    chmod(runtime.Path().c_str(), 0755);  // a folder open to others is refused
    TestEndpoint server({3, 1081, 80});
    server.Handle(10, Echo(server.pipe));
    TestEndpoint client({3, 1082, 80});
    const tagSwitchyardNode target{3, 1081, 80};
    EXPECT_EQ(OLE_E_NOCONNECTION, client.pipe->SendRequest(&target, 10, nullptr, 0, 500, nullptr, nullptr));
    chmod(runtime.Path().c_str(), 0700);
    EXPECT_TRUE(vltest::WaitUntil([&] {
        return client.pipe->SendRequest(&target, 10, nullptr, 0, 500, nullptr, nullptr) == S_OK;
    }));
}

TEST_F(EndpointTest, SerialsAreSharedByEveryEndpointOfTheProcess) {
    TestEndpoint a({3, 1061, 80});
    TestEndpoint b({3, 1062, 80});
    std::mutex lock;
    std::set<std::uint32_t> serials;
    auto record = [&](ISwitchyard* pipe) {
        return [&, pipe](ISwitchyardMessage* r) -> long {
            std::uint32_t serial = 0;
            r->GetSerial(&serial);
            std::lock_guard guard(lock);
            serials.insert(serial);
            return pipe->PostResponse(r, 0, nullptr, 0);
        };
    };
    a.Handle(50, record(a.pipe));
    b.Handle(50, record(b.pipe));
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(S_OK, a.pipe->SendLocalRequest(50, nullptr, 0, 5000, nullptr, nullptr));
        ASSERT_EQ(S_OK, b.pipe->SendLocalRequest(50, nullptr, 0, 5000, nullptr, nullptr));
    }
    EXPECT_EQ(serials.size(), 40u);
}

// A client speaking the wire format by hand.
class RawClient {
public:
    explicit RawClient(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        connected = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        timeval tv{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawClient() { close(fd_); }
    void Write(const std::vector<std::uint8_t>& bytes, bool byteByByte) {
        if (!byteByByte) {
            ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(bytes.size()));
            return;
        }
        for (std::uint8_t b : bytes) ASSERT_EQ(send(fd_, &b, 1, MSG_NOSIGNAL), 1);
    }
    // Reads one whole message; empty at end of stream.
    std::vector<std::uint8_t> ReadMessage() {
        std::vector<std::uint8_t> out(44);
        if (!ReadExact(out.data(), 44)) return {};
        std::uint32_t total = 0;
        std::memcpy(&total, out.data() + 32, 4);
        out.resize(total);
        if (total > 44 && !ReadExact(out.data() + 44, total - 44)) return {};
        return out;
    }
    bool AtEnd() {
        std::uint8_t b;
        return recv(fd_, &b, 1, 0) == 0;
    }
    bool connected = false;

private:
    bool ReadExact(std::uint8_t* p, std::size_t n) {
        while (n) {
            const ssize_t got = recv(fd_, p, n, 0);
            if (got <= 0) return false;
            p += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    int fd_;
};

std::vector<std::uint8_t> RawRequest(std::uint32_t msgId, std::uint32_t serial,
                                     const std::vector<std::uint8_t>& payload) {
    switchyard::Descriptor d;
    d.receiver = {3, 1071, 80};
    d.sender = {9, 1079, 80};
    d.msgId = msgId;
    d.serial = serial;
    std::vector<std::uint8_t> out;
    switchyard::BuildMessage(d, payload.data(), static_cast<std::uint32_t>(payload.size()),
                             switchyard::kDefaultMaxMessage, &out);
    return out;
}

TEST_F(EndpointTest, HandWrittenStreamsByteByByteOrJoinedAndBadLengths) {
    TestEndpoint server({3, 1071, 80});
    server.Handle(10, Echo(server.pipe));
    const std::string path = runtime.Path() + "/pipe/TestNet/3_1071_80";
    {
        RawClient raw(path);
        ASSERT_TRUE(raw.connected);
        raw.Write(RawRequest(10, 500, {1, 2, 3}), true);
        auto joined = RawRequest(10, 501, {4});
        const auto second = RawRequest(10, 502, {});
        joined.insert(joined.end(), second.begin(), second.end());
        raw.Write(joined, false);
        for (std::uint32_t serial : {500u, 501u, 502u}) {
            const auto reply = raw.ReadMessage();
            ASSERT_GE(reply.size(), 44u);
            const auto d = switchyard::ReadDescriptor(reply.data());
            EXPECT_EQ(d.serial, serial);
            EXPECT_EQ(d.kind, switchyard::kResponse);
            EXPECT_EQ(d.receiver, (tagSwitchyardNode{9, 1079, 80}));
            EXPECT_EQ(d.sender, (tagSwitchyardNode{3, 1071, 80}));
        }
    }
    for (std::uint32_t badTotal : {43u, switchyard::kDefaultMaxMessage + 1}) {
        RawClient raw(path);
        auto bad = RawRequest(10, 600, {});
        std::memcpy(bad.data() + 32, &badTotal, 4);
        const auto after = RawRequest(10, 601, {});
        bad.insert(bad.end(), after.begin(), after.end());
        raw.Write(bad, false);
        EXPECT_TRUE(raw.AtEnd()) << badTotal;  // closed, and nothing answered
    }
}

}  // namespace
}  // namespace switchyard_test
