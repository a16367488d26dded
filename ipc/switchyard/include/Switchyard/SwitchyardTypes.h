// The pipe library's shared vocabulary: endpoint addresses, the 44-byte
// message descriptor, result codes and the interfaces every endpoint speaks.
// All results are HRESULTs (int32_t); ids and lengths are 32-bit.
#pragma once

#include <platform/ipc.h>
#include <platform/kernel.h>
#include <Switchyard/SwitchyardExport.h>

#include <cstdint>

// The address of an endpoint: {kind, process id, tag}.
struct tagSwitchyardNode {
    std::uint32_t kind = 0;
    std::uint32_t processId = 0;
    std::uint32_t tag = 0;
};
static_assert(sizeof(tagSwitchyardNode) == 12);
inline bool operator==(const tagSwitchyardNode& a, const tagSwitchyardNode& b) {
    return a.kind == b.kind && a.processId == b.processId && a.tag == b.tag;
}
inline bool operator<(const tagSwitchyardNode& a, const tagSwitchyardNode& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.processId != b.processId) return a.processId < b.processId;
    return a.tag < b.tag;
}

namespace switchyard {

inline constexpr tagSwitchyardNode kEmptyNode{0, 0, 0};
inline constexpr tagSwitchyardNode kAnyNode{0, 0, 1};
// Endpoints with a tag at or above this never listen, and are reached only
// over connections they opened themselves.
inline constexpr std::uint32_t kNoListenTag = 100000000;
inline constexpr std::uint32_t kDescriptorSize = 44;
inline constexpr std::uint32_t kDefaultMaxMessage = 524288;
inline constexpr std::uint32_t kMinMaxMessage = 1024;
inline constexpr std::uint32_t kMaxMaxMessage = 16777216;

enum MessageKind : std::uint16_t { kRequest = 0, kResponse = 1, kDirectRequest = 2 };

// Origin tokens of received messages: 0 a response, 1 delivered inside the
// process, anything else the connection a request came in on.
inline constexpr UINT_PTR kOriginResponse = 0;
inline constexpr UINT_PTR kOriginLocal = 1;

// The descriptor as it lies on the wire (little-endian, no padding).
struct Descriptor {
    tagSwitchyardNode receiver;
    tagSwitchyardNode sender;
    std::uint16_t format = 1;
    std::uint16_t kind = 0;
    std::uint32_t msgId = 0;
    std::uint32_t total = kDescriptorSize;
    std::uint32_t serial = 0;
    std::uint32_t status = 0;
};
static_assert(sizeof(Descriptor) == 44);
static_assert(offsetof(Descriptor, sender) == 12 && offsetof(Descriptor, format) == 24 &&
              offsetof(Descriptor, kind) == 26 && offsetof(Descriptor, msgId) == 28 &&
              offsetof(Descriptor, total) == 32 && offsetof(Descriptor, serial) == 36 &&
              offsetof(Descriptor, status) == 40);

}  // namespace switchyard

#define OLE_E_ADVF (static_cast<HRESULT>(0x80040001L))
#define OLE_E_ENUM_NOMORE (static_cast<HRESULT>(0x80040002L))
#define OLE_E_ADVISENOTSUPPORTED (static_cast<HRESULT>(0x80040003L))
#define OLE_E_NOCONNECTION (static_cast<HRESULT>(0x80040004L))
#define OLE_E_NOTRUNNING (static_cast<HRESULT>(0x80040005L))
#define OLE_E_NOCACHE (static_cast<HRESULT>(0x80040006L))
#define OLE_E_BLANK (static_cast<HRESULT>(0x80040007L))
#define OLE_E_CLASSDIFF (static_cast<HRESULT>(0x80040008L))
#define OLE_E_CANT_GETMONIKER (static_cast<HRESULT>(0x80040009L))
#define OLE_E_CANT_BINDTOSOURCE (static_cast<HRESULT>(0x8004000AL))

inline constexpr IID IID_ISwitchyardMessage = {
    0x154CE03A, 0x7770, 0x468C, {0xA9, 0x99, 0xC5, 0xEB, 0xEC, 0x4C, 0xD7, 0xE2}};
inline constexpr IID IID_ISwitchyardRequestHandle = {
    0x28E1642C, 0x7D14, 0x4AB6, {0x8A, 0x71, 0xA4, 0xF3, 0x89, 0xF6, 0xE2, 0x84}};
inline constexpr IID IID_ISwitchyardManager = {
    0x1A7E17E7, 0x997E, 0x4D23, {0xB4, 0x9B, 0xC2, 0x60, 0x05, 0xF7, 0xDC, 0x86}};
inline constexpr IID IID_ISwitchyard = {
    0x54AA9F90, 0x9F15, 0x4BF6, {0x90, 0xFC, 0xE5, 0xEA, 0xAC, 0x51, 0x29, 0xA7}};
inline constexpr IID IID_ISwitchyardInit = {
    0x4B289AF3, 0xF7B8, 0x400A, {0xA6, 0x00, 0xE8, 0x78, 0xB9, 0x5C, 0x8A, 0xEC}};
inline constexpr IID IID_IBDMApcDispatcher = {
    0x2AC9EAD1, 0x8CFE, 0x45C0, {0xA9, 0x75, 0xA8, 0xF4, 0xBB, 0x8E, 0x0E, 0x0F}};

// A received request or response. The payload pointer stays valid while a
// reference is held.
struct ISwitchyardMessage : IUnknown {
    virtual HRESULT GetReceiver(tagSwitchyardNode* node) = 0;
    virtual HRESULT GetSender(tagSwitchyardNode* node) = 0;
    virtual HRESULT GetMsgId(std::uint32_t* id) = 0;
    virtual HRESULT GetSerial(std::uint32_t* serial) = 0;
    virtual HRESULT GetOrigin(UINT_PTR* origin) = 0;
    virtual HRESULT GetKind(std::uint32_t* kind) = 0;
    virtual HRESULT GetStatus(std::uint32_t* status) = 0;
    // Null data for an empty payload; either argument may be null.
    virtual HRESULT GetData(const std::uint8_t** data, std::uint32_t* length) = 0;
};

struct ISwitchyardRequestHandle : IUnknown {
    virtual HRESULT OnRequest(ISwitchyardMessage* request) = 0;
};

// Completion of a request posted with a handler (user value as given).
struct ISwitchyardResponseHandle : IUnknown {
    virtual void OnResponse(ISwitchyardMessage* response, std::uint32_t user) = 0;
};

struct ISwitchyard : IUnknown {
    virtual HRESULT GetNetName(BSTR* name) = 0;
    virtual HRESULT GetNode(tagSwitchyardNode* node) = 0;
    virtual HRESULT GetThreadCount(std::uint32_t* count) = 0;
    virtual HRESULT GetMaxMessageSize(std::uint32_t* size) = 0;
    virtual HRESULT GetBufferSize(std::uint32_t* size) = 0;
    virtual HRESULT GetState(std::uint32_t* state) = 0;
    virtual HRESULT PostRequest(const tagSwitchyardNode* target, std::uint32_t msgId,
                                const std::uint8_t* data, std::uint32_t length,
                                ISwitchyardResponseHandle* handler, std::uint32_t timeout,
                                std::uint32_t user) = 0;
    virtual HRESULT SendRequest(const tagSwitchyardNode* target, std::uint32_t msgId,
                                const std::uint8_t* data, std::uint32_t length,
                                std::uint32_t timeout, HANDLE extraWait,
                                ISwitchyardMessage** response) = 0;
    virtual HRESULT PostLocalRequest(std::uint32_t msgId, const std::uint8_t* data,
                                     std::uint32_t length, ISwitchyardResponseHandle* handler,
                                     std::uint32_t timeout, std::uint32_t user) = 0;
    virtual HRESULT SendLocalRequest(std::uint32_t msgId, const std::uint8_t* data,
                                     std::uint32_t length, std::uint32_t timeout,
                                     HANDLE extraWait, ISwitchyardMessage** response) = 0;
    virtual HRESULT PostResponse(ISwitchyardMessage* request, std::uint32_t status,
                                 const std::uint8_t* data, std::uint32_t length) = 0;
    virtual HRESULT CancelResponseHandler(ISwitchyardResponseHandle* handler) = 0;
    virtual HRESULT RegisterHandler(std::uint32_t msgId, ISwitchyardRequestHandle* handler) = 0;
    virtual HRESULT UnregisterHandler(ISwitchyardRequestHandle* handler) = 0;
};

// Endpoint states.
enum : std::uint32_t {
    kStateStopped = 0,
    kStateStopping = 1,
    kStateRunning = 2,
    kStateStarting = 3,
    kStateShutDown = 4
};

struct ISwitchyardInit : IUnknown {
    virtual HRESULT SetThreadCount(std::uint32_t count) = 0;
    virtual HRESULT SetAutoThreads(std::uint32_t on) = 0;
    virtual HRESULT SetMaxMessageSize(std::uint32_t size) = 0;
    virtual HRESULT SetBufferSize(std::uint32_t size) = 0;
    virtual HRESULT SetNodeFlags(const tagSwitchyardNode* node, std::uint32_t set,
                                 std::uint32_t clear, std::uint32_t* result) = 0;
    virtual HRESULT Open(void* owner) = 0;
    virtual HRESULT Close(void* owner) = 0;
    virtual HRESULT Shutdown() = 0;
    virtual HRESULT SetMinThreads(std::uint32_t count) = 0;
    virtual HRESULT SetMaxThreads(std::uint32_t count) = 0;
};

struct ISwitchyardManager : IUnknown {
    virtual HRESULT CreateIpc(LPCWSTR netName, const tagSwitchyardNode* node,
                              ISwitchyard** out) = 0;
};

using ApcFunction = void (*)(UINT_PTR user, UINT_PTR a, UINT_PTR b, UINT_PTR c, UINT_PTR d);

// Runs calls on the one thread that initialised it.
struct IBDMApcDispatcher : IUnknown {
    virtual HRESULT Init() = 0;
    virtual HRESULT Uninit() = 0;
    virtual HRESULT Post(ApcFunction function, UINT_PTR user, UINT_PTR a, UINT_PTR b,
                         UINT_PTR c, UINT_PTR d) = 0;
    virtual HRESULT Cancel(UINT_PTR user) = 0;
};

extern "C" {
// The process's manager and dispatcher, made on first call; never destroyed.
SWITCHYARD_EXPORT ISwitchyardManager* GetSwitchyardManager();
SWITCHYARD_EXPORT IBDMApcDispatcher* GetBDMApcDispatcher();
}
