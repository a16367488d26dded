#include <Ledgerbank/LedgerbankTabLink.h>

#include <atomic>

namespace ledgerbank {

TabLink::~TabLink() = default;

// The library's link over Tabrelay (TabLinkTabrelay.cpp). Before the tab
// layer is set up it is a main process alone: no peers, events raised here.
TabLink& GroupTabLink();

namespace {

std::atomic<TabLink*> g_testLink{nullptr};

}  // namespace

void SetTabLinkForTesting(TabLink* link) {
    g_testLink = link;
}

TabLink& CurrentTabLink() {
    TabLink* link = g_testLink.load();
    return link ? *link : GroupTabLink();
}

}  // namespace ledgerbank
