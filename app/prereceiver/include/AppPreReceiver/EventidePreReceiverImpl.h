// The main program's pre-receiver: timer tasks run on the UI thread through
// bus message 5325, and the A-share trade unlock events 33326, 33329 and
// 33330 are copied onto the bus under their own ids.
#pragma once

#include <AppPreReceiver/AppPreReceiverExport.h>
#include <Common/IMessageDispatch.h>
#include <Eventide/EventideReceiver.h>

#include <cstdint>
#include <memory>

// What the bus handler of the trade unlock events drives in the control
// center's unlock service and the trade protocol.
class ICNTradeUnlockActions {
public:
    virtual ~ICNTradeUnlockActions() = default;
    virtual void LoginOrLogoutCNTrade(std::uint64_t accId, bool login) = 0;
    // Asks for the account list of the logged-in user.
    virtual void GetAccList() = 0;
    virtual bool OnLoginOrLogoutCNTrade(std::uint64_t accId, bool login) = 0;
    virtual void ReqAccAllProto(std::uint64_t accId, bool flag) = 0;
};

class APPPRERECEIVER_EXPORT EventidePreReceiverImpl : public IEventidePreReceiver {
public:
    static constexpr unsigned kTimerTaskMsg = 5325;
    static constexpr unsigned kEventCNTradeLogin = 33326;
    static constexpr unsigned kEventCNTradeLoginDone = 33329;
    static constexpr unsigned kEventCNTradeLogout = 33330;

    // Binds its bus ids; the bus must be initialised on the UI thread first.
    // `actions` may be null: the trade events then travel but change nothing.
    explicit EventidePreReceiverImpl(ICNTradeUnlockActions* actions = nullptr);
    ~EventidePreReceiverImpl() override;

    bool IsEnabled() override { return true; }
    unsigned OnEvent(unsigned eventId, unsigned value, const OMLParam& param, bool async) override;
    void OnTimerTask(OMTimerTaskFunc func, std::uint64_t handle, std::uint64_t taskId,
                     const OMLParam& param) override;

    void OnTimerTaskMsg(unsigned id, unsigned code, qv_common::MsgBodyPtr body);
    void OnCNTradeMsg(unsigned id, unsigned code, qv_common::MsgBodyPtr body);

private:
    struct KnownTasks;

    ICNTradeUnlockActions* m_pActions;
    // Task functions handed to the bus by OnTimerTask: a 5325 message naming
    // any other address (for instance one forwarded from another process)
    // is not run.
    std::unique_ptr<KnownTasks> m_pKnownTasks;
    std::unique_ptr<qv_common::MsgReceiver<EventidePreReceiverImpl>> m_pReceiver;
};
