#include <AppStation/CProcMsgTransferStation.h>

#include <Conductor/QotSubMgr.h>
#include <Ledgerbank/IQotSubDataMgr.h>
#include <Logbook/Logbook.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>

#include <json/json.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include "vlqv_msg.pb.h"

namespace {

// The body comes from another process: anything but an unsigned number where
// one belongs makes the whole text unreadable.
std::uint64_t ReadU64(const Json::Value& item, const char* key) {
    const Json::Value& v = item[key];
    if (v.isNull()) return 0;
    if (!v.isUInt64()) throw Json::LogicError("not an unsigned 64-bit value");
    return v.asUInt64();
}

std::uint32_t ReadU32(const Json::Value& item, const char* key) {
    const Json::Value& v = item[key];
    if (v.isNull()) return 0;
    if (!v.isUInt()) throw Json::LogicError("not an unsigned 32-bit value");
    return v.asUInt();
}

const Json::Value& ArrayOf(const Json::Value& root, const char* key) {
    static const Json::Value empty(Json::arrayValue);
    const Json::Value& v = root[key];
    if (v.isNull()) return empty;
    if (!v.isArray()) throw Json::LogicError("not an array");
    return v;
}

const Json::Value& ObjectItem(const Json::Value& item) {
    if (!item.isObject()) throw Json::LogicError("not an object");
    return item;
}

template <class T>
const T* OrNull(const std::vector<T>& v) {
    return v.empty() ? nullptr : v.data();
}

}  // namespace

CProcMsgTransferStation::SubLists CProcMsgTransferStation::ParseSubJson(std::string_view text) {
    SubLists lists;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) return lists;
    try {
        for (const Json::Value& item : ArrayOf(root, "ArrSecID")) lists.stocks.push_back(ReadU64(ObjectItem(item), "SecID"));
        for (const Json::Value& item : ArrayOf(root, "ArrTypeSet")) lists.types.push_back(ReadU64(ObjectItem(item), "Type"));
        for (const Json::Value& item : ArrayOf(root, "ArrUSLv2"))
            lists.items.push_back({ReadU32(ObjectItem(item), "USLv2OrderType"), ReadU32(item, "USLv2OrderLevel")});
    } catch (const Json::Exception&) {
        return {};
    }
    return lists;
}

void CProcMsgTransferStation::Init(CMainApp* owner) {
    m_pOwner = owner;
    ITabIPCMsgDispatch::Bind(
        kMsgSubChange, [this](unsigned id, Body body, Body* reply) { return OnTabProcSubChange(id, std::move(body), reply); },
        this);
}

void CProcMsgTransferStation::UnInit() {
    ITabIPCMsgDispatch::UnBind(this);
    m_pOwner = nullptr;
}

bool CProcMsgTransferStation::OnTabProcSubChange(unsigned, Body body, Body*) {
    if (!body || !ITabIPCMgr::IsMain()) return false;
    const std::uint64_t owner = body->p1();
    const auto tabPid = static_cast<unsigned>(body->p2());
    const auto probSet = static_cast<int>(static_cast<std::uint32_t>(body->p4()));
    const bool sub = body->p5() != 0;
    const SubLists lists = ParseSubJson(body->exdata());
    const int typeCount = static_cast<int>(lists.types.size());

    if (lists.items.empty()) {
        const int stockCount = static_cast<int>(lists.stocks.size());
        if (sub)
            QotSub::IQotSubMgr::SubLot(owner, OrNull(lists.stocks), stockCount, OrNull(lists.types), typeCount, probSet);
        else
            QotSub::IQotSubMgr::UnSubLot(owner, OrNull(lists.stocks), stockCount, OrNull(lists.types), typeCount,
                                         probSet);
    } else if (lists.items.size() == 1 && !lists.stocks.empty()) {
        if (sub)
            QotSub::IQotSubMgr::Sub(owner, lists.stocks.front(), OrNull(lists.types), typeCount, lists.items.data(), 1,
                                    probSet);
        else
            QotSub::IQotSubMgr::UnSub(owner, lists.stocks.front(), OrNull(lists.types), typeCount, lists.items.data(),
                                      1, probSet);
    } else {
        Logbook(4, "QT_GRID", "CProcMsgTransferStation", "CProcMsgTransferStation::OnTabProcSubChange", __LINE__)
            << "CProcMsgTransferStation::OnTabProcSubChange, refused: level-2 items=" << lists.items.size()
            << " stocks=" << lists.stocks.size();
    }

    if (sub) NotifyHasSubStocks(tabPid, lists.stocks, lists.types, lists.items, probSet);

    if (Logbook::IsLevelEnable(3)) {
        Logbook(3, "QT_GRID", "CProcMsgTransferStation", "CProcMsgTransferStation::OnTabProcSubChange", __LINE__)
            << "CProcMsgTransferStation::OnTabProcSubChange, " << "isSub=" << (sub ? 1 : 0) << " u64Handle=" << owner
            << " ProbSet=" << probSet << " ProcessId=" << tabPid;
        Logbook(3, "QT_GRID", "CProcMsgTransferStation", "CProcMsgTransferStation::OnTabProcSubChange", __LINE__)
            << "CProcMsgTransferStation::OnTabProcSubChange, json str=" << body->exdata();
    }
    return true;
}

void CProcMsgTransferStation::NotifyHasSubStocks(unsigned target, const std::vector<std::uint64_t>& stocks,
                                                 const std::vector<std::uint64_t>& types,
                                                 const std::vector<QV_USLV2OrderSubItem>& items, int probSet) {
    std::set<std::uint64_t> existingTypes;
    std::vector<std::uint64_t> qualifying;
    std::set<std::uint64_t> seen;
    for (const std::uint64_t stock : stocks) {
        bool any = false;
        for (const std::uint64_t type : types) {
            const auto t = static_cast<QV_PushQot_Type_HighAccuracy>(type);
            const bool exists = items.empty() ? QotSub::IQotSubDataMgr::IsQotSubExist(stock, t)
                                              : QotSub::IQotSubDataMgr::IsQotSubExist(stock, t, static_cast<int>(items.front().nOrderType));
            if (!exists) continue;
            existingTypes.insert(type);
            any = true;
        }
        if (any && seen.insert(stock).second) qualifying.push_back(stock);
    }
    if (qualifying.empty()) return;

    const std::vector<std::uint64_t> typeList(existingTypes.begin(), existingTypes.end());
    QotSub::ProcSubParam param;
    param.bSub = true;
    param.pStocks = qualifying.data();
    param.nStockCount = static_cast<int>(qualifying.size());
    param.pTypes = typeList.data();
    param.nTypeCount = static_cast<int>(typeList.size());
    param.pItems = OrNull(items);
    param.nItemCount = static_cast<int>(items.size());
    param.nProbSet = probSet;
    const std::string text = QotSub::ProcSubParam2Json(param);

    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_p1(target);
    body->set_p2(static_cast<std::uint64_t>(getpid()));
    body->set_p4(static_cast<std::uint64_t>(static_cast<std::int64_t>(probSet)));
    body->set_p5(1);
    body->set_exdata(text);
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "QT_GRID", "CProcMsgTransferStation", "CProcMsgTransferStation::NotifyHasSubStocks", __LINE__)
            << "StockCount=" << qualifying.size() << " TypeCount=" << typeList.size() << " ProbSet=" << probSet
            << " ProcID=" << target << " " << text;
    ITabIPCMsgDispatch::Send(kMsgHasSubStocks, std::move(body), true, nullptr, target);
}
