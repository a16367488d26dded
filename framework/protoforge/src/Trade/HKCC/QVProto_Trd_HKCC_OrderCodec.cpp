#include "QVProto_Trd_HKCC_OrderCodec.h"

#include <algorithm>
#include <cstring>

std::int32_t QVProto_HKCC_TradeSideToWire(std::int32_t nSide) {
    if (nSide >= 1 && nSide <= 4) return nSide;
    OM_WARN();
    return -1;
}

std::int32_t QVProto_HKCC_LotTypeFromWire(std::uint32_t nWire) {
    if (nWire == 1 || nWire == 2) return static_cast<std::int32_t>(nWire);
    OM_WARN();
    return -1;
}

std::int32_t QVProto_HKCC_TriggerTypeToWire(std::int32_t nKind) {
    if (nKind >= 0 && nKind <= 2) return nKind;
    OM_WARN();
    return -1;
}

std::int32_t QVProto_HKCC_TriggerTypeFromWire(std::int64_t nWire) {
    if (nWire >= 0 && nWire <= 2) return static_cast<std::int32_t>(nWire);
    OM_WARN();
    return -1;
}

std::int32_t QVProto_HKCC_CompareTypeToWire(std::int32_t nType) {
    if (nType == 1 || nType == 2) return nType;
    OM_WARN();
    return -1;
}

std::int32_t QVProto_HKCC_CompareTypeFromWire(std::uint32_t nWire) {
    if (nWire == 1 || nWire == 2) return static_cast<std::int32_t>(nWire);
    OM_WARN();
    return -1;
}

std::int32_t QVProto_HKCC_TriggerStateFromWire(std::uint32_t nWire) {
    switch (nWire) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 11: return 3;
        default: OM_WARN(); return -1;
    }
}

std::int32_t QVProto_HKCC_CltActionTypeFromWire(std::int64_t nWire) {
    switch (nWire) {
        case 0: case 1: case 2: case 3: case 4: case 6: case 101:
            return static_cast<std::int32_t>(nWire);
        default: OM_WARN(); return -1;
    }
}

std::int32_t QVProto_HKCC_ConfirmOrderTypeToWire(std::int32_t nType) {
    if (nType == 0) return 1;
    OM_WARN();
    return -1;
}

std::int32_t QVProto_HKCC_ConfirmTypeFromWire(std::uint32_t nWire) {
    if (nWire == 1) return 0;
    OM_WARN();
    return -1;
}

std::int32_t QVProto_HKCC_ListKindFromWire(std::uint32_t nWire) {
    return nWire >= 1 && nWire <= 3 ? static_cast<std::int32_t>(nWire) : 0;
}

std::string QVProto_HKCC_LocalIDText(std::uint64_t nLocalID) {
    return "PC|" + QVProto_UInt64Text(nLocalID) + "|";
}

std::uint64_t QVProto_HKCC_LocalIDHash(std::uint64_t nLocalID) {
    return OM::HashStrToUInt64(QVProto_UInt64Text(nLocalID).c_str());
}

std::uint64_t QVProto_HKCC_LocalIDFromText(const std::string& text) {
    const std::size_t nFirst = text.find('|');
    if (nFirst == std::string::npos) {
        OM_WARN();  // fewer than two parts
        return 0;
    }
    if (text.compare(0, nFirst, "PC") != 0) return 0;
    const std::size_t nSecond = text.find('|', nFirst + 1);
    const std::string strDigits =
        text.substr(nFirst + 1, nSecond == std::string::npos ? std::string::npos : nSecond - nFirst - 1);
    std::uint64_t nLocalID = 0;
    bool bDigits = !strDigits.empty() && strDigits.size() <= 20;
    for (char c : strDigits) bDigits = bDigits && c >= '0' && c <= '9';
    if (!bDigits || !OM::StrToUInt64(strDigits.c_str(), &nLocalID)) {
        OM_WARN();
        return 0;
    }
    return nLocalID;
}

bool QVProto_HKCC_IsLocalOrder(const Qdt_Trd_Order& order) {
    char szDigits[OM::kNumberTextBufLen] = {};
    const char* pszDigits = OM::UInt64ToStr_Fast(order.localId, szDigits);
    return std::strncmp(order.orderIdText, pszDigits, sizeof order.orderIdText) == 0;
}

double QVProto_HKCC_TrailingPrice(const Qdt_Trd_TriggerInfo& info) {
    double dValue = 0;
    std::memcpy(&dValue, info.nestedValue, sizeof dValue);
    return dValue;
}

void QVProto_HKCC_SetTrailingPrice(Qdt_Trd_TriggerInfo& info, double dValue) {
    std::memcpy(info.nestedValue, &dValue, sizeof dValue);
}

namespace {

std::uint64_t SecondsToMicros(double dSeconds) {
    const double dMicros = dSeconds * 1000000.0;
    if (!(dMicros > 0)) return 0;
    if (dMicros >= 18446744073709551615.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(dMicros);
}

double MicrosToSeconds(std::uint64_t nMicros) { return static_cast<double>(nMicros) / 1000000.0; }

std::int64_t PriceFromText(const std::string& text) {
    std::int64_t nValue = 0;
    QVProto_HKCC_TextToAmount(text, &nValue);
    return nValue;
}

void CopyNarrow(char* pOut, std::size_t nCapacity, const std::string& text) {
    std::memset(pOut, 0, nCapacity);
    std::memcpy(pOut, text.data(), std::min(text.size(), nCapacity - 1));
}

}  // namespace

bool QVProto_HKCC_TriggerToWire(odr_sys_cmn::TriggerInfo& wire, const Qdt_Trd_TriggerInfo& info,
                                bool bOmitPrice) {
    const std::int32_t nKind = QVProto_HKCC_TriggerTypeToWire(info.condKind);
    if (nKind < 0) {
        OM_WARN();
        return false;
    }
    wire.set_trigger_type(static_cast<std::uint32_t>(nKind));
    if (nKind == 0) return true;
    if (nKind == 1) {
        odr_sys_cmn::ArrivalPriceInfo* pArrival = wire.mutable_arrival_price_info();
        pArrival->set_trigger_price(QVProto_PriceText(info.value1));
        const std::int32_t nCompare = QVProto_HKCC_CompareTypeToWire(info.nestedKind);
        if (nCompare >= 0) pArrival->set_compare_type(static_cast<std::uint32_t>(nCompare));
        if (!bOmitPrice) wire.set_order_price(QVProto_PriceText(info.value4));
    } else {
        odr_sys_cmn::TrailingStopInfo* pTrailing = wire.mutable_trailing_stop_info();
        pTrailing->set_price_offset(QVProto_PriceText(info.value2));
        pTrailing->set_order_price_offset(QVProto_PriceText(info.value3));
    }
    wire.set_order_qty(QVProto_UInt64Text(static_cast<std::uint64_t>(info.quantity)));
    wire.set_expire_time(SecondsToMicros(info.time2));
    return true;
}

bool QVProto_HKCC_TriggerFromWire(const odr_sys_cmn::TriggerInfo& wire, Qdt_Trd_TriggerInfo& info) {
    info = Qdt_Trd_TriggerInfo{};
    if (!wire.has_trigger_type()) OM_WARN();
    info.condKind = QVProto_HKCC_TriggerTypeFromWire(wire.has_trigger_type() ? wire.trigger_type() : -1);
    const bool bTrigger = QVProto_HKCC_IsTriggerKind(info.condKind);
    if (bTrigger) {
        if (!wire.has_trigger_state()) OM_WARN();
        if (!wire.has_time_6()) OM_WARN();
        if (!wire.has_expire_time()) OM_WARN();
        if (!wire.has_time_9()) OM_WARN();
        if (!wire.has_time_12()) OM_WARN();
        if (!wire.has_order_qty()) OM_WARN();
        if (!wire.has_order_price()) OM_WARN();
    }
    if (wire.has_trigger_state()) info.enTriggerStatus = QVProto_HKCC_TriggerStateFromWire(wire.trigger_state());
    info.timeMicros = wire.time_6();
    info.timeSeconds = MicrosToSeconds(wire.time_6());
    info.time2 = MicrosToSeconds(wire.expire_time());
    info.time3 = MicrosToSeconds(wire.time_9());
    info.time4 = MicrosToSeconds(wire.time_12());
    if (wire.has_order_qty()) info.quantity = QVProto_HKCC_QtyText(wire.order_qty());
    if (wire.has_order_price()) info.value4 = PriceFromText(wire.order_price());
    if (wire.has_arrival_price_info()) {
        const odr_sys_cmn::ArrivalPriceInfo& a = wire.arrival_price_info();
        if (a.has_compare_type()) info.nestedKind = QVProto_HKCC_CompareTypeFromWire(a.compare_type());
        else OM_WARN();
        if (a.has_trigger_price()) info.value1 = PriceFromText(a.trigger_price());
        else OM_WARN();
    } else if (info.condKind == 1) {
        OM_WARN();
    }
    if (wire.has_trailing_stop_info()) {
        const odr_sys_cmn::TrailingStopInfo& t = wire.trailing_stop_info();
        if (t.has_price_offset()) info.value2 = PriceFromText(t.price_offset());
        else OM_WARN();
        if (t.has_order_price_offset()) info.value3 = PriceFromText(t.order_price_offset());
        else OM_WARN();
        double dTrailing = 0;
        if (t.has_price_offset_per() && QVProto_HKCC_TextToDouble(t.price_offset_per(), &dTrailing))
            QVProto_HKCC_SetTrailingPrice(info, dTrailing);
    } else if (info.condKind == 2) {
        OM_WARN();
    }
    return true;
}

bool QVProto_HKCC_OrderFromWire(const odr_sys_cmn::Order& wire, Qdt_Trd_Order& out,
                                std::uint64_t nAccID, std::int32_t enAccMarket,
                                const bool* pCondList, bool bNotify) {
    out = Qdt_Trd_Order{};
    out.pad569 = 1;  // built from a server order
    out.accMarket = enAccMarket;
    if (wire.has_side()) out.side = QVProto_HKCC_TradeSideFromWire(wire.side());
    else OM_WARN();
    if (wire.has_market()) out.orderType2 = QVProto_HKCC_MarketFromWire(wire.market());
    else OM_WARN();
    if (wire.has_symbol()) {
        QVProto_HKCC_Utf8ToWide(wire.symbol(), out.code, 32);
        out.secMarket = QVProto_HKCC_CNMktType(out.code);
    } else {
        OM_WARN();
    }
    if (wire.has_order_id()) {
        CopyNarrow(out.orderIdText, sizeof out.orderIdText, wire.order_id());
        out.nOrderIDHash = OM::HashStrToUInt64(out.orderIdText);
    } else {
        OM_WARN();
    }
    if (wire.has_order_type()) out.orderType = QVProto_HKCC_OrderTypeFromWire(wire.order_type());
    else OM_WARN();
    if (wire.has_qty()) out.quantity = QVProto_HKCC_QtyText(wire.qty());
    else OM_WARN();
    if (wire.has_price()) out.price = PriceFromText(wire.price());
    else OM_WARN();
    if (wire.has_create_time()) out.createTime = MicrosToSeconds(wire.create_time());
    else OM_WARN();
    std::uint64_t nUpdateMillis = 0;
    if (wire.has_update_time()) {
        out.updateTime = MicrosToSeconds(wire.update_time());
        nUpdateMillis = wire.update_time() / 1000;
    } else {
        OM_WARN();
    }
    if (wire.has_order_status()) {
        out.enStatus = QVProto_HKCC_OrderStatusFromWire(wire.order_status());
    } else {
        OM_WARN();
        out.enStatus = -1;
    }
    if (wire.has_version()) out.version = static_cast<std::int32_t>(wire.version());
    else OM_WARN();
    if (wire.has_text()) out.localId = QVProto_HKCC_LocalIDFromText(wire.text());
    else OM_WARN();
    if (wire.has_security_type()) out.extCode2 = QVProto_HKCC_SecurityTypeFromWire(wire.security_type());
    else OM_WARN();
    // An empty text is not a description; the store would refuse it.
    if (!wire.last_err_msg().empty())
        out.errDescId = static_cast<std::uint64_t>(IQVData_ErrDesc::AddErrDesc(wire.last_err_msg().c_str()));
    if (wire.order_status() == 6 && out.errDescId == 0) OM_WARN();
    if (wire.has_trigger_info()) QVProto_HKCC_TriggerFromWire(wire.trigger_info(), out.condition);

    const bool bTrigger = QVProto_HKCC_IsTriggerKind(out.condition.condKind);
    if (!bTrigger) {
        if (wire.has_flag_30()) out.extFlag = wire.flag_30() != 0;
        else OM_WARN();
        if (wire.has_lot_type()) {
            out.extCode3 = QVProto_HKCC_LotTypeFromWire(wire.lot_type());
        } else {
            OM_WARN();
            out.extCode3 = -1;
        }
        if (wire.has_currency()) out.extCode1 = QVProto_HKCC_CurrencyFromWire(wire.currency());
        else OM_WARN();
        if (wire.has_cum_qty()) out.dealtQuantity = QVProto_HKCC_QtyText(wire.cum_qty());
        else OM_WARN();
        if (wire.has_avg_fill_price()) QVProto_HKCC_TextToDouble(wire.avg_fill_price(), &out.dealtAvgPrice);
        else OM_WARN();
    } else {
        if (wire.has_flag_30()) out.extFlag = wire.flag_30() != 0;
        if (wire.has_lot_type()) out.extCode3 = QVProto_HKCC_LotTypeFromWire(wire.lot_type());
        if (wire.has_currency()) out.extCode1 = QVProto_HKCC_CurrencyFromWire(wire.currency());
        if (wire.has_cum_qty()) out.dealtQuantity = QVProto_HKCC_QtyText(wire.cum_qty());
        if (wire.has_avg_fill_price()) QVProto_HKCC_TextToDouble(wire.avg_fill_price(), &out.dealtAvgPrice);
    }
    if (wire.has_stock_name()) QVProto_HKCC_Utf8ToWide(wire.stock_name(), out.name, 64);
    out.listKind = QVProto_HKCC_ListKindFromWire(wire.list_kind());

    const bool bTriggered = bTrigger && out.condition.timeMicros != 0;
    if (!bTrigger && (out.listKind == 2 || out.listKind == 3)) OM_WARN();
    if (bTrigger && !bTriggered && (out.listKind == 1 || out.listKind == 3)) OM_WARN();
    if (pCondList) {
        if (*pCondList && !bTrigger) OM_WARN();
        if (!*pCondList && bTrigger && !bTriggered) OM_WARN();
    }
    if (bNotify && (!bTrigger || bTriggered)) {
        OMLParam param(0, static_cast<std::int64_t>(nAccID), 2, 0,
                       static_cast<std::int64_t>(out.nOrderIDHash));
        param.SetExData(reinterpret_cast<const char*>(&nUpdateMillis), sizeof nUpdateMillis);
        QVProto_HKCC_NotifyEventSync(33601, 20, param);
    }
    return true;
}

namespace {

std::uint64_t TextID(bool bHas, const std::string& text) {
    if (!bHas || text.empty()) return 0;
    return static_cast<std::uint64_t>(IQVData_ErrDesc::AddErrDesc(text.c_str()));
}

}  // namespace

bool QVProto_HKCC_CltActionFromWire(const odr_sys_cmn::CltAction& wire,
                                    QVProto_HKCC_CltActionRecord& out, std::uint32_t nWireSecType) {
    out = QVProto_HKCC_CltActionRecord{};
    out.enCltActionType = wire.has_action_type() ? QVProto_HKCC_CltActionTypeFromWire(wire.action_type()) : -1;
    if (wire.has_open_url()) {
        const odr_sys_cmn::CltActionOpenURL& u = wire.open_url();
        out.nOpenURLTitleID = TextID(u.has_title(), u.title());
        out.nOpenURLContentID = TextID(u.has_content(), u.content());
        out.nOpenURLConfirmTitleID = TextID(u.has_confirm_button_title(), u.confirm_button_title());
        out.nTargetLinkUrlID = u.target_link_url_id();
        out.nOpenURLCancelTitleID = TextID(u.has_cancel_button_title(), u.cancel_button_title());
    }
    if (wire.has_hk_price_too_far()) {
        const odr_sys_cmn::CltActionHKPriceTooFar& p = wire.hk_price_too_far();
        CopyNarrow(out.szPriceTooFarOrderID, sizeof out.szPriceTooFarOrderID, p.order_id());
        out.nPriceTooFarTitleID = TextID(p.has_title(), p.title());
        out.nPriceTooFarContentID = TextID(p.has_content(), p.content());
        out.nPriceTooFarConfirmTitleID = TextID(p.has_confirm_button_title(), p.confirm_button_title());
        out.nPriceTooFarCancelTitleID = TextID(p.has_cancel_button_title(), p.cancel_button_title());
    }
    if (wire.has_notice()) out.nNoticeMsgID = TextID(wire.notice().has_msg(), wire.notice().msg());
    const std::int32_t nSecType = nWireSecType >= 1 && nWireSecType <= 3
                                      ? QVProto_HKCC_SecurityTypeFromWire(nWireSecType)
                                      : 0;
    out.enSecurityType = static_cast<std::uint8_t>(nSecType);
    return true;
}

bool QVProto_HKCC_PriceConfirmFromWire(const odr_sys_cmn::PriceConfirm& wire,
                                       QVProto_HKCC_PriceConfirmRecord& out) {
    out = QVProto_HKCC_PriceConfirmRecord{};
    CopyNarrow(out.szOrderID, sizeof out.szOrderID, wire.new_order_id());
    out.nOrderIDHash = wire.new_order_id().empty() ? 0 : OM::HashStrToUInt64(out.szOrderID);
    if (wire.has_text()) out.nLocalID = QVProto_HKCC_LocalIDFromText(wire.text());
    return true;
}

void QVProto_HKCC_NotifyEventSync(unsigned nEventID, int nResult, const OMLParam& param) {
    IProtoforge::NotifyEventideent(nEventID, static_cast<unsigned>(nResult), param, false);
}
