// Endpoints opened straight through the manager, for tests in one process.
#pragma once

#include <gtest/gtest.h>

#include <Switchyard/DescriptorStream.h>
#include <Switchyard/SwitchyardHandles.h>
#include <vltesting_ipc/IpcPeer.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace switchyard_test {
using namespace switchyard;

inline constexpr WCHAR kNet[] = u"TestNet";

// An endpoint of `node`, opened; shut down and released at the end.
class TestEndpoint {
public:
    explicit TestEndpoint(tagSwitchyardNode node, const WCHAR* net = kNet) {
        EXPECT_EQ(S_OK, GetSwitchyardManager()->CreateIpc(net, &node, &pipe));
        void* init = nullptr;
        EXPECT_EQ(S_OK, pipe->QueryInterface(IID_ISwitchyardInit, &init));
        control = static_cast<ISwitchyardInit*>(init);
        EXPECT_EQ(S_OK, control->Open(this));
    }
    ~TestEndpoint() {
        handles.clear();
        control->Shutdown();
        control->Release();
        pipe->Release();
    }
    // A handler on the workers for `msgId`.
    CSwitchyardRequestHandle& Handle(std::uint32_t msgId, SwitchyardHandler handler) {
        handles.push_back(std::make_unique<CSwitchyardRequestHandle>());
        handles.back()->Attach(std::move(handler), pipe, msgId);
        return *handles.back();
    }
    ISwitchyard* pipe = nullptr;
    ISwitchyardInit* control = nullptr;
    std::vector<std::unique_ptr<CSwitchyardRequestHandle>> handles;
};

inline std::vector<std::uint8_t> Payload(const ISwitchyardMessage* message) {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    const_cast<ISwitchyardMessage*>(message)->GetData(&data, &length);
    return data ? std::vector<std::uint8_t>(data, data + length) : std::vector<std::uint8_t>{};
}

// Releases a message at the end of scope.
struct Held {
    ISwitchyardMessage* message = nullptr;
    ~Held() {
        if (message) message->Release();
    }
};

}  // namespace switchyard_test
