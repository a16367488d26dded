#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/LedgerbankTabLink.h>

#include <atomic>

namespace ledgerbank {

TabLink::~TabLink() = default;

namespace {

// A process without a group transport: the main process, alone.
class LoneProcess : public TabLink {
public:
    bool IsMain() override { return true; }
    void Bind(unsigned, TabMessageHandler, void*) override {}
    void UnBind(void*) override {}
    bool Send(const TabMessage&, bool) override { return false; }
    bool SendToMain(const TabMessage&, bool) override { return false; }
    void NotifyEventAll(unsigned eventId, bool async) override {
        IMgr_Event::NotifyEvent(eventId, 0, OMLParam(), async);
    }
};

TabLink& LibraryLink() {
    static auto* link = new LoneProcess;  // never destroyed: stores may outlive statics
    return *link;
}

std::atomic<TabLink*> g_testLink{nullptr};

}  // namespace

void SetTabLinkForTesting(TabLink* link) {
    g_testLink = link;
}

TabLink& CurrentTabLink() {
    TabLink* link = g_testLink.load();
    return link ? *link : LibraryLink();
}

}  // namespace ledgerbank
