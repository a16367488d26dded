// The protocol center: starts its protocol modules in one fixed order, hands
// every reply and push that the switchboard delivers to the module that
// registered for its command, keys requests, and remembers which trade
// account a request belongs to.
//
// Threads: replies, pushes and closes arrive on the connection layer's
// user-interface thread. Reply and push handlers run under ms_safe, so a
// handler must not wait for another thread that needs it (registration,
// another reply). Lock order: ms_safe, then a module's lock, then the
// switchboard's send lock. ms_safe_serialNo and the key-to-account store's
// lock are independent of everything else.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class OMCriticalSection;
class OMLParam;
class QVProtoReceiverImpl_TCP;
class QVProtoReceiverImpl_HTTP;
class QVProtoReqKeyAccIDPair;

// A module's reply handler: (connection id, packet serial, result, body, length).
using QVProto_OnReplyFunc = void (*)(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                     const char* pData, int nLen);
// A module's push handler: (connection id, body, length).
using QVProto_OnPushFunc = void (*)(unsigned nConnID, const char* pData, int nLen);
// Told when a server connection closed, so a module can expire what it still
// waits for on that connection.
using QVProto_OnCloseFunc = void (*)(unsigned nConnID);
// The host's way of raising an event (installed by the control center).
using QVProto_NotifyEventFunc = void (*)(unsigned nEventID, unsigned nValue, const OMLParam& param,
                                         bool bAsync);

// High half of a key for a request answered without a server round trip.
constexpr std::uint32_t QVProto_LocalReqKeyHigh = 19950515;

class PROTOFORGE_EXPORT IProtoforge {
public:
    IProtoforge() {}
    ~IProtoforge() {}

    // Start-up, on the main thread after the switchboard and the data center:
    // creates and registers the TCP and HTTP receivers and the key-to-account
    // store (once), appends the module table to the start and stop lists,
    // runs every start entry in list order and then selects the partner
    // broker's trading environment from its setting.
    static void InitAll();
    // Shut-down, before the data center and the switchboard stop: removes the
    // receivers from the switchboard (so no reply reaches a stopped module),
    // drops the store, runs every stop entry in list order (the start order)
    // and empties both lists. The protobuf runtime stays: every library of
    // the process shares it.
    static void UnInitAll();

    static bool IsMain();
    static void SetMain(bool bIsMain);

    // Null: failed check, false, the old callback stays. A callback already
    // installed is replaced with a failed check; true.
    static bool RegisterCallBack_NotifyEventideent(QVProto_NotifyEventFunc lpFunc);
    // Calls the installed callback and returns true; without one a failed
    // check and false. Any thread.
    static bool NotifyEventideent(unsigned nEventID, unsigned nValue, const OMLParam& param,
                                  bool bAsync);

    // One reply handler per command. Null, or a command that already has one
    // (the first stays): failed check, false.
    static bool RegisterCallBack_OnReply(unsigned nCmd, QVProto_OnReplyFunc lpFunc);
    // One push handler per command. Null: failed check, false. A command that
    // already has one keeps it: false without a report.
    static bool RegisterCallBack_OnPush(unsigned nCmd, QVProto_OnPushFunc lpFunc);
    // Removes the command's push handler whichever function it is; true when
    // there was one. Null: failed check, false.
    static bool UnRegisterCallBack_OnPush(unsigned nCmd, QVProto_OnPushFunc lpFunc);
    // Close hooks, called in registration order with the connection id of
    // every close the receivers see. Null: failed check, false; a function
    // registered already: false.
    static bool RegisterCallBack_OnClose(QVProto_OnCloseFunc lpFunc);
    // True when the function was registered.
    static bool UnRegisterCallBack_OnClose(QVProto_OnCloseFunc lpFunc);

    // Under ms_safe: a result other than -33333, -10000, -10001 or -11999 is
    // reported and becomes -44444; the command's handler runs with
    // (connection, serial, result, data, length). False, without a report,
    // for a command nobody registered. The extra value is not passed on.
    static bool OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                            const char* pData, int nLen, int nExtra);
    // Under ms_safe: the command's push handler with (connection, data,
    // length); false for a command nobody registered.
    static bool OnRecvPush(unsigned nCmd, unsigned nConnID, const char* pData, int nLen);
    // Drops the connection's account pairs (failed check when the store does
    // not exist), then calls the close hooks with no lock held.
    static void OnClose(unsigned nConnID);

    // (19950515 << 32) | the next serial. The serial is shared with
    // CreateReqID and skips 0 when it wraps.
    static std::uint64_t CreateLocalReqkey();
    // A fresh 32-character Base64 request id for the partner broker's open
    // interface; takes the serial before it is incremented.
    static std::string CreateReqID(std::uint64_t nAccID);

    // Remembers the account of a request. Failed check and false without the
    // store; a serial already stored keeps its account (two failed checks,
    // false).
    static bool AddReqKeyAccIDPair(std::uint64_t nReqKey, std::uint64_t nAccID);
    // The account of a request, 0 (with a failed check) when unknown or
    // stored as 0; with bErase the pair is forgotten, and a connection
    // without pairs too.
    static std::uint64_t FindAccIDByReqKey(std::uint64_t nReqKey, bool bErase);

    // Tests only: installs a notify callback (null included) without any
    // check and returns the one it replaces.
    PROTOFORGE_TEST_ONLY static QVProto_NotifyEventFunc SwapNotifyEventForTesting(QVProto_NotifyEventFunc lpFunc);
    // Tests only: called with the module's name before every start or stop
    // entry runs (null: nothing). Not thread-safe; set it while idle.
    using ModuleObserver = void (*)(const char* pszModule, bool bInit);
    PROTOFORGE_TEST_ONLY static void SetModuleObserverForTesting(ModuleObserver observer);
    // Tests only: lengths of the start and stop lists.
    PROTOFORGE_TEST_ONLY static std::size_t StartListSizeForTesting();
    PROTOFORGE_TEST_ONLY static std::size_t StopListSizeForTesting();

private:
    struct ModuleEntry {
        const char* pszName;
        void (*lpFunc)();
    };
    static void RunList(const std::vector<ModuleEntry>& list, bool bInit);

    // Null while not initialised; written only by InitAll / UnInitAll.
    static QVProtoReceiverImpl_TCP* ms_pProtoReceiverImpl_TCP;
    static QVProtoReceiverImpl_HTTP* ms_pProtoReceiverImpl_HTTP;
    // Points to the process-long store between InitAll and UnInitAll.
    static std::atomic<QVProtoReqKeyAccIDPair*> ms_pProtoReqKeyAccIDPair;
    static std::atomic<bool> ms_bIsMain;
    // Written under ms_safe, read without a lock by NotifyEventideent.
    static std::atomic<QVProto_NotifyEventFunc> ms_lpFuncCallBackNotifyEvent;

    // The routing tables and their lock live as long as the process (never
    // destroyed), so a late reply during exit still finds them.
    static std::map<unsigned, QVProto_OnReplyFunc>& ms_mapCallBack_OnReply;  // under ms_safe
    static std::map<unsigned, QVProto_OnPushFunc>& ms_mapCallBack_OnPush;    // under ms_safe
    static std::vector<QVProto_OnCloseFunc>& ms_vecCallBack_OnClose;         // under ms_safe
    static OMCriticalSection& ms_safe;
    static OMCriticalSection& ms_safe_serialNo;
    static std::uint32_t ms_nSerialNo;  // under ms_safe_serialNo

    // Main thread only.
    static std::vector<ModuleEntry>& ms_vecModuleInit;
    static std::vector<ModuleEntry>& ms_vecModuleUnInit;
};
