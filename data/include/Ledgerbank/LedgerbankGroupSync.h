// How the stores that stay equal across the group (a main process and its
// tabs) reach the other processes: whole tab messages with every body field,
// the role of this process and the group's shared configuration text. The
// library's own link goes over Tabrelay; tests install their own.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ledgerbank {

// One tab message body. A field that was not set stays absent on the wire.
struct GroupMessage {
    unsigned id = 0;
    bool hasWParam = false;
    std::uint32_t wParam = 0;  // the sender's process id on arrival
    std::uint64_t p[5] = {};
    bool hasExParam = false;
    std::string exParam;
    bool hasExData = false;
    std::string exData;
};

using GroupMessageHandler = std::function<bool(const GroupMessage&)>;

class LEDGERBANK_EXPORT GroupSync {
public:
    virtual ~GroupSync();
    virtual bool IsTab() = 0;
    // False once the process has ended: it left the group for good.
    virtual bool IsPeerRunning(std::uint32_t processId) = 0;
    virtual void Bind(unsigned id, GroupMessageHandler handler, void* owner) = 0;
    virtual void UnBind(void* owner) = 0;
    // Posted, never waited for: to process `target`, or to every other
    // process of the group when it is 0.
    virtual bool Post(const GroupMessage& message, std::uint32_t target) = 0;
    // Posted from the main process to every tab.
    virtual bool PostToTabs(const GroupMessage& message) = 0;
    // The two-dimensional configuration the group shares.
    virtual void SetSharedDim2Cfg(const std::string& bytes) = 0;
    virtual std::shared_ptr<std::string> GetSharedDim2Cfg() = 0;
};

// The link in use; null restores the library's own.
LEDGERBANK_TEST_EXPORT void SetGroupSyncForTesting(GroupSync* link);
GroupSync& CurrentGroupSync();

}  // namespace ledgerbank
