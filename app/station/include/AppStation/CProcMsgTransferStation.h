// Receives the tab messages that concern the application as a whole. In the
// main process it takes over the quote subscriptions of the tab processes
// (only the main process holds them on the server connection) and tells the
// subscribing tab which of its stocks already have data here.
#pragma once

#include <AppStation/AppStationExport.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vlqv_msg {
class msg_body;
}

class CMainApp;

class APPSTATION_EXPORT CProcMsgTransferStation {
public:
    using Body = std::shared_ptr<vlqv_msg::msg_body>;

    static constexpr unsigned kMsgSubChange = 44;
    static constexpr unsigned kMsgHasSubStocks = 31;

    // The three lists of a relayed subscription. A text that is not a JSON
    // object gives three empty lists.
    struct SubLists {
        std::vector<std::uint64_t> stocks;
        std::vector<std::uint64_t> types;
        std::vector<QV_USLV2OrderSubItem> items;
    };
    static SubLists ParseSubJson(std::string_view text);

    void Init(CMainApp* owner = nullptr);
    void UnInit();

    bool OnTabProcSubChange(unsigned msgId, Body body, Body* reply);
    void NotifyHasSubStocks(unsigned target, const std::vector<std::uint64_t>& stocks,
                            const std::vector<std::uint64_t>& types, const std::vector<QV_USLV2OrderSubItem>& items,
                            int probSet);

private:
    CMainApp* m_pOwner = nullptr;
};
