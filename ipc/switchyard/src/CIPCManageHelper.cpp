#include <Switchyard/CIPCManageHelper.h>

CIPCManageHelper* CIPCManageHelper::_instance = nullptr;

namespace {
IBDMApcDispatcher* LibraryDispatcher() {
    static IBDMApcDispatcher* dispatcher = GetBDMApcDispatcher();
    return dispatcher;
}
}  // namespace

HRESULT CIPCManageHelper::Init(const tagSwitchyardNode& node) {
    if (_instance) return E_FAIL;
    _instance = new CIPCManageHelper;
    return _instance->_Init(node);
}

HRESULT CIPCManageHelper::Uninit() {
    if (!_instance) return S_OK;
    const HRESULT result = _instance->_Uninit();
    delete _instance;
    _instance = nullptr;
    return result;
}

HRESULT CIPCManageHelper::Register(void* owner, SwitchyardHandler handler, std::uint32_t msgId) {
    return _instance ? _instance->_Register(owner, std::move(handler), msgId) : E_FAIL;
}
HRESULT CIPCManageHelper::UnRegister(void* owner) {
    return _instance ? _instance->_UnRegister(owner) : E_FAIL;
}
HRESULT CIPCManageHelper::PostRequest(tagSwitchyardNode target, std::uint32_t msgId,
                                      const unsigned char* data, std::uint32_t length) {
    return _instance ? _instance->_PostRequest(target, msgId, data, length) : E_FAIL;
}
HRESULT CIPCManageHelper::SendRequest(tagSwitchyardNode target, std::uint32_t msgId,
                                      const unsigned char* data, std::uint32_t length,
                                      ISwitchyardMessage** response) {
    if (response) *response = nullptr;
    return _instance ? _instance->_SendRequest(target, msgId, data, length, response) : E_FAIL;
}
HRESULT CIPCManageHelper::PostResponse(ISwitchyardMessage* request, std::uint32_t status,
                                       const unsigned char* data, std::uint32_t length) {
    return _instance ? _instance->_PostResponse(request, status, data, length) : E_FAIL;
}

CIPCManageHelper::CIPCManageHelper() = default;

CIPCManageHelper::CIPCManageHelper(const CIPCManageHelper& other)
    : registrations_(other.registrations_),
      pipe_(other.pipe_),
      dispatcher_(other.dispatcher_),
      init_(other.init_) {
    if (pipe_) pipe_->AddRef();
    if (dispatcher_) dispatcher_->AddRef();
    if (init_) init_->AddRef();
}

CIPCManageHelper& CIPCManageHelper::operator=(const CIPCManageHelper& other) {
    if (this == &other) return *this;
    CIPCManageHelper copy(other);
    std::swap(registrations_, copy.registrations_);
    std::swap(pipe_, copy.pipe_);
    std::swap(dispatcher_, copy.dispatcher_);
    std::swap(init_, copy.init_);
    return *this;
}

CIPCManageHelper::~CIPCManageHelper() {
    registrations_.clear();
    if (init_) init_->Release();
    if (pipe_) pipe_->Release();
    if (dispatcher_) dispatcher_->Release();
}

HRESULT CIPCManageHelper::_Init(const tagSwitchyardNode& node) {
    if (!dispatcher_) {
        dispatcher_ = LibraryDispatcher();
        if (dispatcher_) dispatcher_->AddRef();
    }
    if (dispatcher_) dispatcher_->Init();
    if (!pipe_) {
        if (ISwitchyardManager* manager = GetSwitchyardManager()) {
            manager->AddRef();
            if (FAILED(manager->CreateIpc(kNetName, &node, &pipe_))) pipe_ = nullptr;
            manager->Release();
        }
    }
    if (pipe_ && !init_) {
        void* init = nullptr;
        if (SUCCEEDED(pipe_->QueryInterface(IID_ISwitchyardInit, &init))) {
            init_ = static_cast<ISwitchyardInit*>(init);
            init_->SetThreadCount(2);
            init_->SetMaxThreads(10);
            init_->Open(this);
            init_->SetMaxMessageSize(kMaxMessage);
        }
    }
    return S_OK;
}

HRESULT CIPCManageHelper::_Uninit() {
    for (auto& [owner, handle] : registrations_) handle->Detach();
    registrations_.clear();
    if (init_) {
        init_->Shutdown();
        init_->Release();
        init_ = nullptr;
    }
    if (dispatcher_) dispatcher_->Uninit();
    if (pipe_) {
        pipe_->Release();
        pipe_ = nullptr;
    }
    return S_OK;
}

HRESULT CIPCManageHelper::_Register(void* owner, SwitchyardHandler handler, std::uint32_t msgId) {
    if (!owner) return S_FALSE;
    if (!dispatcher_) {
        dispatcher_ = LibraryDispatcher();
        if (dispatcher_) dispatcher_->AddRef();
    }
    auto handle = std::make_shared<CVLQVApcRequestHandle>(dispatcher_);
    registrations_.emplace_back(owner, handle);
    handle->Attach(std::move(handler), pipe_, msgId);
    return S_OK;
}

HRESULT CIPCManageHelper::_UnRegister(void* owner) {
    for (auto it = registrations_.begin(); it != registrations_.end();) {
        if (it->first == owner) {
            it->second->Detach();
            it = registrations_.erase(it);
        } else {
            ++it;
        }
    }
    return S_OK;
}

HRESULT CIPCManageHelper::_PostRequest(tagSwitchyardNode target, std::uint32_t msgId,
                                       const unsigned char* data, std::uint32_t length) {
    if (!pipe_) return OLE_E_CLASSDIFF;
    return pipe_->PostRequest(&target, msgId, data, length, nullptr, kRequestTimeout, 0);
}

HRESULT CIPCManageHelper::_SendRequest(tagSwitchyardNode target, std::uint32_t msgId,
                                       const unsigned char* data, std::uint32_t length,
                                       ISwitchyardMessage** response) {
    if (response) *response = nullptr;
    if (!pipe_) return OLE_E_CLASSDIFF;
    return pipe_->SendRequest(&target, msgId, data, length, kRequestTimeout, nullptr, response);
}

HRESULT CIPCManageHelper::_PostResponse(ISwitchyardMessage* request, std::uint32_t status,
                                        const unsigned char* data, std::uint32_t length) {
    if (!pipe_) return OLE_E_CLASSDIFF;
    return pipe_->PostResponse(request, status, data, length);
}
