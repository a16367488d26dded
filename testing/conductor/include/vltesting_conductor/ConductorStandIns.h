// Fills every empty place of the control center's table with a recording
// stand-in while it lives, and empties those places again when it goes. One
// at a time.
//
// A start-up stand-in creates its facade ("create <facade>") unless it
// exists; a shutdown stand-in destroys it ("destroy <place>") when it exists;
// the IM host manager and the IM SDK shut down unconditionally
// ("destroy TIMUninit"). A clear-on-close stand-in records
// "clear <place>" when its facade exists, the server-time probe
// "probe <place>" likewise. A binding stand-in behaves as its
// row's style says and records "<place> <cmd-less reply summary>".
#pragma once

#include <Conductor/CC_ConductorTable.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vltest {

class ConductorStandIns {
public:
    ConductorStandIns();
    ~ConductorStandIns();
    ConductorStandIns(const ConductorStandIns&) = delete;
    ConductorStandIns& operator=(const ConductorStandIns&) = delete;

    // Everything recorded, in order.
    std::vector<std::string> Log() const;
    void ClearLog();
    bool Exists(const std::string& facade) const;
    // As if the facade had created its implementation on demand.
    void MarkCreated(const std::string& facade);
    // Handler deliveries recorded for a binding place ("ICC_X::OnY").
    int Deliveries(const std::string& place) const;
    // The facade part of a place: "ICC_Dim2Cfg::UnInitDld" -> "ICC_Dim2Cfg".
    static std::string FacadeOf(const std::string& place);
};

}  // namespace vltest
