#include <Bedrock/OMWarn.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Trigger.h>

#include <map>

#include "Event/EventDelivery.h"
#include "Event/EventideState.h"
#include "Event/Handles.h"
#include "Receiver/ReceiverRegistry.h"
#include "Timer/OMTimer.h"
#include "Timer/TimerThreads.h"

// Lock order, everywhere: the OMTimer lock, then the trigger lock. Expiries
// run under the OMTimer lock and read the table, so AddTrigger and the
// others take the OMTimer lock first as well.
class Mgr_Trigger {
public:
    struct Entry {
        EventideReceiver* receiver;
        unsigned eventId;
    };

    Mgr_Trigger() { m_timer.Start(); }
    // The thread ends before the table goes: expiries read it.
    ~Mgr_Trigger() { m_timer.Finish(); }

    static std::int64_t Passes() {
        const auto impl = IMgr_Trigger::ms_pImpl.Get();
        return impl ? static_cast<std::int64_t>(impl->m_timer.PassCount()) : -1;
    }

    // Runs on the trigger thread under the OMTimer lock.
    static void Expiry(std::uint64_t owner, std::uint32_t triggerId, std::uint32_t value,
                       OMLParam* param);

    OMTimer m_timer;
    OMCriticalSection m_lock;
    std::uint32_t m_counter = 0;
    std::map<std::uint32_t, Entry> m_table;
};

plat::FacadeSlot<Mgr_Trigger> IMgr_Trigger::ms_pImpl;

std::int64_t eventide::TriggerPassCount() {
    return Mgr_Trigger::Passes();
}

void IMgr_Trigger::Init() {
    ms_pImpl.Create();
}

void IMgr_Trigger::UnInit() {
    ms_pImpl.Destroy();
}

bool IMgr_Trigger::IsInited() {
    return ms_pImpl.Exists();
}

void IMgr_Trigger::Stop() {
    const auto impl = ms_pImpl.Get();
    if (!impl) {
        OM_WARN();
        return;
    }
    impl->m_timer.Stop();
}

bool IMgr_Trigger::AddTrigger(EventideReceiver* receiver, unsigned eventId, unsigned delay,
                              unsigned value, const OMLParam* param) {
    const auto impl = ms_pImpl.Get();
    if (!impl || !receiver || !eventide::IsValidEventId(eventId)) {
        OM_WARN();
        return false;
    }
    Mgr_Trigger& m = *impl;
    OMCriticalSectionAutoEL timerGuard(&m.m_timer.Lock());
    OMCriticalSectionAutoEL guard(&m.m_lock);
    const std::uint32_t id = ++m.m_counter;
    // A wrapped counter meeting a live trigger is refused before any timer
    // item exists, so an item never fires for another receiver's entry.
    if (m.m_table.count(id) != 0) {
        OM_WARN();
        return false;
    }
    if (!m.m_timer.Add(eventide::OwnerOf(receiver), id, delay, &Mgr_Trigger::Expiry, true, value,
                       param)) {
        OM_WARN();
        return false;
    }
    m.m_table.emplace(id, Mgr_Trigger::Entry{receiver, eventId});
    return true;
}

void IMgr_Trigger::DelReceiverAllTrigger(EventideReceiver* receiver) {
    const auto impl = ms_pImpl.Get();
    if (!impl || !receiver) {
        OM_WARN();
        return;
    }
    Mgr_Trigger& m = *impl;
    OMCriticalSectionAutoEL timerGuard(&m.m_timer.Lock());
    OMCriticalSectionAutoEL guard(&m.m_lock);
    m.m_timer.RemoveAll(eventide::OwnerOf(receiver));
    std::erase_if(m.m_table, [receiver](const auto& kv) { return kv.second.receiver == receiver; });
}

void Mgr_Trigger::Expiry(std::uint64_t owner, std::uint32_t triggerId, std::uint32_t value,
                         OMLParam* param) {
    if (owner == 0) {
        OM_WARN();
        return;
    }
    // The trigger thread ends inside the manager's destructor, so while an
    // expiry runs the manager is there; it is read through the slot only
    // until then, and a closing slot already refuses.
    Mgr_Trigger* m = IMgr_Trigger::ms_pImpl.Held();
    if (!m || eventide::g_stopped) return;
    OMCriticalSectionAutoEL guard(&m->m_lock);
    auto it = m->m_table.find(triggerId);
    if (it == m->m_table.end()) {
        OM_WARN();
        return;
    }
    EventideReceiver* receiver = it->second.receiver;
    const std::uint64_t window = receiver->GetWindow();
    const QueuedReceiver target{receiver, ReceiverRegistry::SerialOf(receiver, window)};
    if (receiver->IsOK() && target.serial != 0)
        EventDelivery::Queue(window, it->second.eventId, value, *param, {&target, 1}, true);
    m->m_table.erase(it);
}
