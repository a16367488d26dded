// The process-wide table of endpoints by (net name, node).
#include <sched.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "Endpoint.h"

namespace switchyard {
namespace {

class CSwitchyardManager final : public ISwitchyardManager {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISwitchyardManager) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT CreateIpc(LPCWSTR netName, const tagSwitchyardNode* node, ISwitchyard** out) override {
        if (out) *out = nullptr;
        if (!node || !out || !netName) return E_INVALIDARG;
        if (node->kind == 0 && !(*node == kAnyNode)) return E_INVALIDARG;
        const std::u16string name(netName);
        std::lock_guard guard(lock);
        for (auto& entry : entries) {
            if (entry.endpoint->netName != name) continue;
            if (!(entry.node == *node) && !(entry.node == kAnyNode) && !(*node == kAnyNode)) {
                continue;
            }
            if (!(*node == kAnyNode) && !(entry.node == *node)) {
                entry.endpoint->Retarget(*node);
                entry.node = *node;
            }
            entry.endpoint->AddRef();
            *out = entry.endpoint;
            return S_OK;
        }
        auto endpoint = std::make_shared<Endpoint>(name, *node);
        endpoint->Adopt(endpoint);
        entries.push_back({*node, endpoint.get()});
        *out = endpoint.get();
        return S_OK;
    }

    void Forget(Endpoint* endpoint) {
        std::shared_ptr<Endpoint> doomed;
        {
            std::lock_guard guard(lock);
            // A new reference may have been handed out meanwhile.
            if (endpoint->RefCount() != 0) return;
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->endpoint == endpoint) {
                    entries.erase(it);
                    break;
                }
            }
            doomed = endpoint->shared_from_this();
            endpoint->Adopt(nullptr);
        }
        doomed->Shutdown();
    }

private:
    struct Entry {
        tagSwitchyardNode node;
        Endpoint* endpoint;
    };
    std::mutex lock;
    std::vector<Entry> entries;
};

// Never destroyed: endpoints may be released during exit.
CSwitchyardManager& Manager() {
    static auto* manager = new CSwitchyardManager;
    return *manager;
}

}  // namespace

void ManagerForget(Endpoint* endpoint) { Manager().Forget(endpoint); }

}  // namespace switchyard

ISwitchyardManager* GetSwitchyardManager() { return &switchyard::Manager(); }
