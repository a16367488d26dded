#include "Quote/QVData_Qot_USLV2Text.h"

#include <Bedrock/OMWarn.h>

#include <json/json.h>

#include <memory>

namespace qv_data {

namespace {

constexpr int kMpidLen = 10;

Json::Value OrdersToJson(const QV_SharedList<Qdt_Qot_SecQot_USLV2Order>& orders) {
    Json::Value array(Json::arrayValue);
    if (!orders) return array;
    for (const auto& order : *orders) {
        Json::Value item(Json::objectValue);
        item["nOrderId"] = Json::Int64(order.nOrderId);
        item["nPrice"] = Json::Int64(order.nPrice);
        item["nSize"] = Json::Int64(order.nSize);
        Json::Value mpid(Json::arrayValue);
        for (int i = 0; i < kMpidLen; ++i) mpid.append(Json::UInt(order.szMpid[i]));
        item["szMpid"] = mpid;
        array.append(item);
    }
    return array;
}

std::int64_t Int64Of(const Json::Value& value, const char* key, std::int64_t fallback) {
    const Json::Value& v = value[key];
    return v.isInt64() ? v.asInt64() : fallback;
}

std::int32_t Int32Of(const Json::Value& value, const char* key, std::int32_t fallback) {
    const Json::Value& v = value[key];
    return v.isInt() ? v.asInt() : fallback;
}

Qdt_Qot_SecQot_USLV2Order OrderFromJson(const Json::Value& item) {
    Qdt_Qot_SecQot_USLV2Order order;
    if (!item.isObject()) {
        OM_WARN();
        return order;
    }
    order.nOrderId = Int64Of(item, "nOrderId", order.nOrderId);
    order.nPrice = Int64Of(item, "nPrice", order.nPrice);
    order.nSize = Int64Of(item, "nSize", order.nSize);
    const Json::Value& mpid = item["szMpid"];
    if (mpid.isArray()) {
        for (Json::ArrayIndex i = 0; i < mpid.size() && i < kMpidLen; ++i) {
            const Json::Value& unit = mpid[i];
            if (unit.isUInt() && unit.asUInt() <= 0xFFFF) order.szMpid[i] = static_cast<WCHAR>(unit.asUInt());
        }
    }
    return order;
}

void SideFromJson(const Json::Value& orderList, const char* key, std::vector<Qdt_Qot_SecQot_USLV2Order>& side) {
    const Json::Value& array = orderList[key];
    if (!array.isArray()) {
        OM_WARN();
        return;
    }
    for (const auto& item : array) side.push_back(OrderFromJson(item));
}

}  // namespace

std::string USLV2ToText(const std::vector<USLV2Entry>& lists) {
    if (lists.empty()) return std::string();
    Json::Value root(Json::arrayValue);
    for (const auto& entry : lists) {
        Json::Value element(Json::objectValue);
        element["stock_id"] = Json::UInt64(entry.nSecID);
        Json::Value orderList(Json::objectValue);
        orderList["nLv2Type"] = entry.list.nLv2Type;
        orderList["nAskFlag"] = entry.list.nAskFlag;
        orderList["nBidFlag"] = entry.list.nBidFlag;
        orderList["spAskList"] = OrdersToJson(entry.list.spAskList);
        orderList["spBidList"] = OrdersToJson(entry.list.spBidList);
        element["order_list"] = orderList;
        root.append(element);
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(root);
#pragma GCC diagnostic pop
}

namespace {

std::vector<USLV2Entry> ParseLists(const char* text, int len) {
    std::vector<USLV2Entry> lists;
    Json::Value root;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text, text + len, &root, &errors) || !root.isArray()) return lists;
    for (const auto& element : root) {
        USLV2Entry entry{0, {}};
        entry.list.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>();
        entry.list.spBidList = std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>();
        if (!element.isObject() || !element["stock_id"].isUInt64()) {
            OM_WARN();
            continue;
        }
        entry.nSecID = element["stock_id"].asUInt64();
        const Json::Value& orderList = element["order_list"];
        if (orderList.isObject()) {
            entry.list.nLv2Type = Int32Of(orderList, "nLv2Type", entry.list.nLv2Type);
            entry.list.nAskFlag = Int32Of(orderList, "nAskFlag", entry.list.nAskFlag);
            entry.list.nBidFlag = Int32Of(orderList, "nBidFlag", entry.list.nBidFlag);
            SideFromJson(orderList, "spAskList", *entry.list.spAskList);
            SideFromJson(orderList, "spBidList", *entry.list.spBidList);
        } else {
            OM_WARN();
        }
        lists.push_back(std::move(entry));
    }
    return lists;
}

}  // namespace

std::vector<USLV2Entry> USLV2FromText(const char* text, int len) {
    if (!text || len <= 0) return {};
    // The text comes from another process: whatever the JSON library throws
    // on it stays here and applies nothing.
    try {
        return ParseLists(text, len);
    } catch (const std::exception&) {
        OM_WARN();
        return {};
    }
}

}  // namespace qv_data
