// Fixtures for the data-center tests: every test starts and ends with no
// store, and events raised meanwhile are recorded.
#pragma once

#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Event.h>
#include <Ledgerbank/ILedgerbank.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace lbtest {

// Records the id of every event raised while it is installed.
class EventRecorder : public IEventidePreReceiver {
public:
    EventRecorder() {
        IMgr_Event::Init();
        IMgr_Event::SetPreReceiver(this);
    }
    ~EventRecorder() override {
        IMgr_Event::SetPreReceiver(nullptr);
        IMgr_Event::UnInit();
    }
    bool IsEnabled() override { return true; }
    unsigned OnEvent(unsigned eventId, unsigned, const OMLParam&, bool) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ids.push_back(eventId);
        return 0;
    }
    // The ids since the last Take, in order.
    std::vector<unsigned> Take() {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::exchange(m_ids, {});
    }

private:
    std::mutex m_lock;
    std::vector<unsigned> m_ids;
};

class StoresTest : public ::testing::Test {
protected:
    void SetUp() override { ILedgerbank::UnInit(); }
    void TearDown() override { ILedgerbank::UnInit(); }
};

inline const LedgerbankRowForTesting* FindRow(const std::vector<LedgerbankRowForTesting>& rows,
                                              const std::string& facade) {
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.facade == facade; });
    return it == rows.end() ? nullptr : &*it;
}

}  // namespace lbtest
