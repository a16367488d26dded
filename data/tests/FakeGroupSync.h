// The tab group as the shared stores see it: what they post and share, and
// their bound handlers, so a test delivers what other processes would send.
#pragma once

#include <Ledgerbank/LedgerbankGroupSync.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lbtest {

class FakeGroupSync : public ledgerbank::GroupSync {
public:
    struct Sent {
        ledgerbank::GroupMessage message;
        std::uint32_t target;
        bool toTabs;
    };

    FakeGroupSync() { ledgerbank::SetGroupSyncForTesting(this); }
    ~FakeGroupSync() override { ledgerbank::SetGroupSyncForTesting(nullptr); }
    FakeGroupSync(const FakeGroupSync&) = delete;
    FakeGroupSync& operator=(const FakeGroupSync&) = delete;

    bool IsTab() override { return tab; }
    bool IsPeerRunning(std::uint32_t processId) override { return ended.count(processId) == 0; }
    void Bind(unsigned id, ledgerbank::GroupMessageHandler handler, void* owner) override {
        handlers.push_back({id, std::move(handler), owner});
    }
    void UnBind(void* owner) override {
        std::erase_if(handlers, [owner](const Handler& h) { return h.owner == owner; });
    }
    bool Post(const ledgerbank::GroupMessage& message, std::uint32_t target) override {
        sent.push_back({message, target, false});
        return true;
    }
    bool PostToTabs(const ledgerbank::GroupMessage& message) override {
        sent.push_back({message, 0, true});
        return true;
    }
    void SetSharedDim2Cfg(const std::string& bytes) override {
        shared = std::make_shared<std::string>(bytes);
    }
    std::shared_ptr<std::string> GetSharedDim2Cfg() override { return shared; }

    // Runs the handlers bound to the message's id; false when none took it.
    bool Deliver(const ledgerbank::GroupMessage& message) {
        bool handled = false;
        const auto bound = handlers;  // a handler may bind or unbind
        for (const Handler& h : bound)
            if (h.id == message.id) handled = h.handler(message) || handled;
        return handled;
    }
    bool Deliver(unsigned id) {
        ledgerbank::GroupMessage message;
        message.id = id;
        return Deliver(message);
    }
    std::size_t Bound(unsigned id) const {
        std::size_t n = 0;
        for (const Handler& h : handlers) n += h.id == id;
        return n;
    }
    std::size_t SentWithId(unsigned id) const {
        std::size_t n = 0;
        for (const Sent& s : sent) n += s.message.id == id;
        return n;
    }

    bool tab = false;
    std::set<std::uint32_t> ended;
    std::shared_ptr<std::string> shared;
    std::vector<Sent> sent;

private:
    struct Handler {
        unsigned id;
        ledgerbank::GroupMessageHandler handler;
        void* owner;
    };
    std::vector<Handler> handlers;
};

}  // namespace lbtest
