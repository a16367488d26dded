// The process's one pipe endpoint for its own node, as every deliverable
// uses it. Handlers run on the thread that called Init, inside its message
// loop; SendRequest blocks for at most 500 ms (plus opening a connection).
#pragma once

#include <Switchyard/SwitchyardHandles.h>

#include <list>
#include <memory>
#include <utility>

class SWITCHYARD_EXPORT CIPCManageHelper {
public:
    static inline constexpr WCHAR kNetName[] = u"VelnorQVIpcNetName";
    static constexpr std::uint32_t kRequestTimeout = 500;
    static constexpr std::uint32_t kMaxMessage = 2097152;

    // E_FAIL when already initialised; else S_OK, even when no endpoint
    // could be had (the message functions then answer OLE_E_CLASSDIFF).
    static HRESULT Init(const tagSwitchyardNode& node);
    static HRESULT Uninit();
    // S_FALSE for a null owner. Only the first registration of an id gets
    // its requests.
    static HRESULT Register(void* owner, SwitchyardHandler handler, std::uint32_t msgId);
    static HRESULT UnRegister(void* owner);
    static HRESULT PostRequest(tagSwitchyardNode target, std::uint32_t msgId,
                               const unsigned char* data, std::uint32_t length);
    // `*response` (when not null) holds the response with a reference for the caller, or null.
    static HRESULT SendRequest(tagSwitchyardNode target, std::uint32_t msgId,
                               const unsigned char* data, std::uint32_t length,
                               ISwitchyardMessage** response);
    static HRESULT PostResponse(ISwitchyardMessage* request, std::uint32_t status,
                                const unsigned char* data, std::uint32_t length);

    CIPCManageHelper();
    CIPCManageHelper(const CIPCManageHelper& other);
    CIPCManageHelper& operator=(const CIPCManageHelper& other);
    ~CIPCManageHelper();

    HRESULT _Init(const tagSwitchyardNode& node);
    HRESULT _Uninit();
    HRESULT _Register(void* owner, SwitchyardHandler handler, std::uint32_t msgId);
    HRESULT _UnRegister(void* owner);
    HRESULT _PostRequest(tagSwitchyardNode target, std::uint32_t msgId, const unsigned char* data,
                         std::uint32_t length);
    HRESULT _SendRequest(tagSwitchyardNode target, std::uint32_t msgId, const unsigned char* data,
                         std::uint32_t length, ISwitchyardMessage** response);
    HRESULT _PostResponse(ISwitchyardMessage* request, std::uint32_t status,
                          const unsigned char* data, std::uint32_t length);

    static CIPCManageHelper* _instance;

private:
    std::list<std::pair<void*, std::shared_ptr<CVLQVApcRequestHandle>>> registrations_;
    ISwitchyard* pipe_ = nullptr;
    IBDMApcDispatcher* dispatcher_ = nullptr;
    ISwitchyardInit* init_ = nullptr;
};
