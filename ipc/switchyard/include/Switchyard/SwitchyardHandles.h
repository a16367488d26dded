// Registration handles: what the manager interface registers with an
// endpoint for each (owner, message id).
#pragma once

#include <Switchyard/SwitchyardTypes.h>

#include <functional>
#include <mutex>
#include <set>

using SwitchyardHandler = std::function<long(ISwitchyardMessage*)>;

// Calls its handler on the endpoint's worker thread.
class SWITCHYARD_EXPORT CSwitchyardRequestHandle : public ISwitchyardRequestHandle {
public:
    CSwitchyardRequestHandle() = default;
    CSwitchyardRequestHandle(const CSwitchyardRequestHandle&) = delete;
    CSwitchyardRequestHandle& operator=(const CSwitchyardRequestHandle&) = delete;
    virtual ~CSwitchyardRequestHandle();

    // Answers IUnknown and its own id without adding a reference; the
    // handle lives as long as its shared owners.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // E_FAIL without a handler, else the handler's result.
    HRESULT OnRequest(ISwitchyardMessage* request) override;

    // False (nothing changed) for an empty handler or a null endpoint, or
    // when attached to another endpoint.
    virtual bool Attach(SwitchyardHandler handler, ISwitchyard* endpoint, std::uint32_t msgId);
    // Unregisters (waiting until no worker is inside) and forgets the handler.
    virtual void Detach();

protected:
    ISwitchyard* endpoint_ = nullptr;
    SwitchyardHandler handler_;
};

// Queues each request to the dispatcher's owner thread and runs the handler
// there; requests still queued at Detach are dropped unanswered.
class SWITCHYARD_EXPORT CVLQVApcRequestHandle : public CSwitchyardRequestHandle {
public:
    explicit CVLQVApcRequestHandle(IBDMApcDispatcher* dispatcher);
    ~CVLQVApcRequestHandle() override;

    HRESULT OnRequest(ISwitchyardMessage* request) override;
    void Detach() override;

private:
    static void Run(UINT_PTR self, UINT_PTR message, UINT_PTR, UINT_PTR, UINT_PTR);
    IBDMApcDispatcher* dispatcher_;
    std::mutex lock_;
    std::multiset<ISwitchyardMessage*> queued_;
};
