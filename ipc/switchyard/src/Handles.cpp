#include <Switchyard/SwitchyardHandles.h>

CSwitchyardRequestHandle::~CSwitchyardRequestHandle() { CSwitchyardRequestHandle::Detach(); }

HRESULT CSwitchyardRequestHandle::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISwitchyardRequestHandle) {
        *object = static_cast<ISwitchyardRequestHandle*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CSwitchyardRequestHandle::OnRequest(ISwitchyardMessage* request) {
    if (!handler_) return E_FAIL;
    return static_cast<HRESULT>(handler_(request));
}

bool CSwitchyardRequestHandle::Attach(SwitchyardHandler handler, ISwitchyard* endpoint,
                                      std::uint32_t msgId) {
    if (!handler || !endpoint) return false;
    if (endpoint_) {
        if (endpoint_ != endpoint) return false;
        endpoint_->RegisterHandler(msgId, this);
        return true;
    }
    handler_ = std::move(handler);
    endpoint->AddRef();
    endpoint_ = endpoint;
    endpoint_->RegisterHandler(msgId, this);  // E_FAIL: the id keeps its first handler
    return true;
}

void CSwitchyardRequestHandle::Detach() {
    if (!endpoint_) return;
    endpoint_->UnregisterHandler(this);
    endpoint_->Release();
    endpoint_ = nullptr;
    handler_ = nullptr;
}

CVLQVApcRequestHandle::CVLQVApcRequestHandle(IBDMApcDispatcher* dispatcher)
    : dispatcher_(dispatcher) {
    if (dispatcher_) dispatcher_->AddRef();
}

CVLQVApcRequestHandle::~CVLQVApcRequestHandle() {
    CVLQVApcRequestHandle::Detach();
    if (dispatcher_) dispatcher_->Release();
}

HRESULT CVLQVApcRequestHandle::OnRequest(ISwitchyardMessage* request) {
    {
        std::lock_guard guard(lock_);
        request->AddRef();
        queued_.insert(request);
    }
    if (dispatcher_ &&
        SUCCEEDED(dispatcher_->Post(&CVLQVApcRequestHandle::Run, reinterpret_cast<UINT_PTR>(this),
                                    reinterpret_cast<UINT_PTR>(request), 0, 0, 0))) {
        return S_OK;
    }
    {
        std::lock_guard guard(lock_);
        auto it = queued_.find(request);
        if (it != queued_.end()) queued_.erase(it);
    }
    request->Release();
    return OLE_E_CANT_BINDTOSOURCE;
}

void CVLQVApcRequestHandle::Run(UINT_PTR self, UINT_PTR message, UINT_PTR, UINT_PTR, UINT_PTR) {
    auto* handle = reinterpret_cast<CVLQVApcRequestHandle*>(self);
    auto* request = reinterpret_cast<ISwitchyardMessage*>(message);
    {
        std::lock_guard guard(handle->lock_);
        auto it = handle->queued_.find(request);
        if (it == handle->queued_.end()) return;  // detached meanwhile
        handle->queued_.erase(it);
    }
    if (handle->handler_) handle->handler_(request);
    request->Release();
}

void CVLQVApcRequestHandle::Detach() {
    CSwitchyardRequestHandle::Detach();
    if (dispatcher_) dispatcher_->Cancel(reinterpret_cast<UINT_PTR>(this));
    std::multiset<ISwitchyardMessage*> dropped;
    {
        std::lock_guard guard(lock_);
        dropped.swap(queued_);
    }
    for (auto* message : dropped) message->Release();
}
