#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMString.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Acc.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Trd_Acc.h>
#include <json/value.h>

#include <list>
#include <set>

#include "QVProto_Facade.h"
#include "QVProto_Trd_CN_Codes_PingAn.h"
#include "QVProto_Trd_CN_Comm.h"
#include "QVProto_Trd_CN_Comm_PingAn.h"
#include "QVProto_Trd_CN_Comm_Velnor.h"

namespace {

constexpr unsigned kCmdFund = 2621;
constexpr unsigned kCmdPosition = 2622;
constexpr unsigned kCmdDrawCash = 2624;
constexpr unsigned kEventFund = 33339;
constexpr unsigned kEventFundChanged = 33340;
constexpr unsigned kEventPosition = 33342;
constexpr std::uint64_t kTaskFundTimer = 0x434E46756E64ull;  // one id for every fund timer
constexpr int kPageCount = 50;
// A server that never says "last page" must not keep the client asking.
constexpr int kMaxPages = 1000;

void ToWide(const std::string& text, WCHAR* pOut, int nCapacity) {
    std::u16string wide(text.size() + 1, u'\0');
    OM::UTF8ToTChar(text.c_str(), wide.data(), static_cast<int>(wide.size()));
    OM::StrCopy(pOut, wide.c_str(), nCapacity);
}

std::uint64_t PositionID(const WCHAR* pszSecuAcc, const WCHAR* pszCode) {
    if (!pszSecuAcc[0] || !pszCode[0]) {
        OM_WARN();
        return 0;
    }
    const std::u16string text = std::u16string(pszSecuAcc) + pszCode;
    return OM::HashStrToUInt64(text.c_str());
}

void FillPrevious(std::uint64_t nAccID, Qdt_Trd_AccPosition& rec) {
    Qdt_Trd_AccPosition stored{};
    if (rec.positionId && IQVData_Trd_Acc::GetPosition(nAccID, rec.positionId, &stored)) {
        rec.prevQuantity = stored.quantity;
        rec.prevSellableQuantity = stored.sellableQuantity;
    }
}

bool ReadFund_Velnor(QVJsonReader& item, Qdt_Trd_AccFund& fund) {
    std::int64_t n = 0;
    if (item.GetInt64("Power", n)) fund.power = n * 100;
    if (item.GetInt64("TotalAsset", n)) fund.totalAssets = n * 100;
    if (item.GetInt64("Balance", n)) fund.cash = n * 100;
    if (item.GetInt64("StockValue", n)) fund.marketValue = n * 100;
    if (item.GetInt64("OnHold", n)) fund.frozenCash = n * 100;
    if (item.GetInt64("DebitRecover", n)) fund.debt = n * 100;
    fund.currency = CNTrd_Velnor_ReadCcy(item, true);
    if (item.GetInt64("FundId", n)) {
        char buf[OM::kNumberTextBufLen] = {};
        ToWide(OM::Int64ToStr_Fast(n, buf), fund.fundAccount, 32);
    }
    return item.IsValid();
}

bool ReadFund_PingAn(QVJsonReader& item, Qdt_Trd_AccFund& fund) {
    auto milli = [&](const char* name) {
        const double d = CNTrd_PingAn_ReadDecimalText(item, name);
        return static_cast<std::int64_t>(d * 1000.0 + (d >= 0 ? 1e-7 : -1e-7));
    };
    const std::int64_t power = milli("AVAILABLE");
    const std::int64_t total = milli("ASSERT_VAL");
    const std::int64_t mkt = milli("MKT_VAL");
    const std::int64_t frozen = milli("FROZEN") + milli("TRD_FRZ");
    const std::int64_t dr = milli("DR_AMT");
    const std::int64_t draw = milli("DRAW_AVL_CASH");
    std::string ccy, account;
    item.GetString("CURRENCY", ccy);
    item.GetString("ACCOUNT", account);
    if (!item.IsValid()) return false;
    fund.power = power * 100;
    fund.totalAssets = total * 100;
    fund.cash = (frozen + power) * 100;
    fund.marketValue = mkt * 100;
    fund.frozenCash = frozen * 100;
    fund.debt = dr * 100;
    fund.withdrawableCash = draw * 100;
    fund.currency = CNTrd_PingAn_CurrencyFromSvr(ccy);
    ToWide(account, fund.fundAccount, 32);
    return true;
}

bool ReadPosition_Velnor(QVJsonReader& item, Qdt_Trd_AccPosition& rec) {
    std::string code, name;
    std::int64_t n = 0;
    if (item.GetString("Symbol", code)) ToWide(code, rec.code, 32);
    if (item.GetString("StockName", name)) ToWide(name, rec.name, 64);
    ToWide(item.GetStringOpt("CostPriceInvalidStr"), rec.costPriceText, 16);
    ToWide(item.GetStringOpt("ProfitRatioInvalidStr"), rec.profitRatioText, 16);
    if (item.GetInt64("Qty", n)) rec.quantity = n;
    if (item.GetInt64("Power", n)) rec.sellableQuantity = n;
    if (item.GetInt64("MarketVal", n)) rec.marketValue = n * 100;
    if (item.GetInt64("StockNominal", n)) rec.currentPrice = n * 100;
    item.GetDouble("CostPriceDbl", rec.costPrice);
    if (item.GetInt64("Profit", n)) rec.profit = n * 100;
    item.GetDouble("ProfitRatio", rec.profitRatio);
    rec.marketType = CNTrd_Velnor_ReadMarket(item, true);
    rec.currency = CNTrd_Velnor_ReadCcy(item, false);
    const Json::Value& v = item.Value();
    rec.isMainlandMarket = v.isObject() && v.isMember("TradeFlag") && v["TradeFlag"].isBool() && v["TradeFlag"].asBool();
    ToWide(item.GetStringOpt("SecuId"), rec.securitiesAccount, 32);
    if (!item.IsValid()) return false;
    rec.positionId = PositionID(rec.securitiesAccount, rec.code);
    return true;
}

bool ReadPosition_PingAn(QVJsonReader& item, Qdt_Trd_AccPosition& rec) {
    std::string code, name, costText, currentCost, ccy;
    if (item.GetString("SECU_CODE", code)) ToWide(code, rec.code, 32);
    if (item.GetString("SECU_NAME", name)) ToWide(name, rec.name, 64);
    rec.quantity = CNTrd_PingAn_ReadIntText(item, "MKT_QTY");
    rec.sellableQuantity = CNTrd_PingAn_ReadIntText(item, "SHARE_AVL");
    auto milli = [&](const char* pszName) {
        const double d = CNTrd_PingAn_ReadDecimalText(item, pszName);
        return static_cast<std::int64_t>(d * 1000.0 + (d >= 0 ? 1e-7 : -1e-7));
    };
    rec.marketValue = milli("MKT_VAL") * 100;
    rec.currentPrice = milli("CURR_PRICE") * 100;
    item.GetString("COST_PRICE", costText);
    item.GetString("CURRENT_COST", currentCost);
    rec.marketType = CNTrd_PingAn_ReadMarket(item);
    item.GetString("CURRENCY", ccy);
    rec.currency = CNTrd_PingAn_CurrencyFromSvr(ccy);
    const std::int64_t profit = milli("PROFIT");
    if (!item.IsValid()) return false;
    rec.profit = profit * 100;
    double cost = 0;
    if (!costText.empty() && !OM::StrToDouble(costText.c_str(), &cost)) cost = 0;
    rec.costPrice = cost;
    if (cost <= 0) ToWide("--", rec.costPriceText, 16);
    double currentCostD = 0;
    if (!currentCost.empty() && !OM::StrToDouble(currentCost.c_str(), &currentCostD)) currentCostD = 0;
    const std::int64_t currentCostMilli = static_cast<std::int64_t>(currentCostD * 1000.0 + 1e-7);
    if (rec.quantity != 0 && currentCostMilli > 0) {
        rec.profitRatio = static_cast<double>(profit) / static_cast<double>(currentCostMilli);
    } else {
        rec.profitRatio = 88888888.8;
        ToWide("--", rec.profitRatioText, 16);
    }
    rec.isMainlandMarket = rec.marketType == 1 || rec.marketType == 2;
    ToWide(item.GetStringOpt("SECU_ACC"), rec.securitiesAccount, 32);
    rec.positionId = PositionID(rec.securitiesAccount, rec.code);
    return true;
}

}  // namespace

class QVProto_Trd_CN_Acc {
public:
    explicit QVProto_Trd_CN_Acc(std::uint64_t nAccID) : m_nAccID(nAccID) {}

    std::uint64_t QueryFund() {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_nFundKey = 0;
        std::uint64_t nKey = 0;
        switch (CNTrd_GetChannel(m_nAccID)) {
            case CNTrd_Channel::Velnor: {
                QVJsonWriter req;
                CNTrd_Velnor_AddHeader(m_nAccID, req);
                m_nDrawKey = CNTrd_Velnor_Send(kCmdDrawCash, m_nAccID, req);
                CNTrd_LogRequest("CN_Acc_GetMoneyDraw_Velnor", m_nDrawKey != 0, m_nAccID, m_nDrawKey, {});
                nKey = CNTrd_Velnor_Send(kCmdFund, m_nAccID, req);
                CNTrd_LogRequest("CN_Acc_GetFund_Velnor", nKey != 0, m_nAccID, nKey, {});
                break;
            }
            case CNTrd_Channel::PingAn: {
                QVJsonWriter body;
                nKey = CNTrd_PingAn_Send(kCmdFund, body, m_nAccID, true);
                CNTrd_LogRequest("CN_Acc_GetFund_PingAn", nKey != 0, m_nAccID, nKey, {});
                break;
            }
            case CNTrd_Channel::None: break;
        }
        if (nKey == 0) OM_WARN();
        m_nFundKey = nKey;
        return nKey;
    }

    std::uint64_t QueryPosition() {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_nPositionKey = 0;
        m_nPageKey = 0;
        m_list.clear();
        m_ids.clear();
        m_nPages = 0;
        m_strLastPageFlag.clear();
        std::uint64_t nKey = 0;
        switch (CNTrd_GetChannel(m_nAccID)) {
            case CNTrd_Channel::Velnor:
                nKey = RequestPage_Velnor("");
                CNTrd_LogRequest("CN_Acc_GetPosition_Velnor", nKey != 0, m_nAccID, nKey, {});
                break;
            case CNTrd_Channel::PingAn: {
                QVJsonWriter body;
                nKey = CNTrd_PingAn_Send(kCmdPosition, body, m_nAccID, true);
                m_nPageKey = nKey;
                CNTrd_LogRequest("CN_Acc_GetPosition_PingAn", nKey != 0, m_nAccID, nKey, {});
                break;
            }
            case CNTrd_Channel::None: break;
        }
        if (nKey == 0) OM_WARN();
        m_nPositionKey = nKey;
        return nKey;
    }

    void OnReply_Fund(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        const CNTrd_Channel channel = CNTrd_GetChannel(m_nAccID);
        if (channel == CNTrd_Channel::None) return;
        const bool bOwn = channel == CNTrd_Channel::Velnor;
        CNTrd_ReplyInfo info = Begin(kCmdFund, bOwn ? "CN_Acc_GetFund_Velnor" : "CN_Acc_GetFund_PingAn",
                                     nKey, m_nFundKey, nSerialNo, enRet);
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        Qdt_Trd_AccFund fund{};
        bool bHaveFund = false;
        QVJsonReader reader;
        if (bOwn) {
            if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
                Json::Value list;
                bHaveFund = CNTrd_GetJsonArray(reader, "List", list, 1) && PickFund(list, &ReadFund_Velnor, fund);
                fund.withdrawableCash = m_nDrawCash;
                if (!bHaveFund) info.nProtoRet = QV_ProtoRet_DataErr;
            }
        } else {
            switch (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, true)) {
                case CNTrd_PingAn_Next::EmptyList:
                    fund.currency = 1;
                    bHaveFund = true;
                    break;
                case CNTrd_PingAn_Next::ReadBody: {
                    QVJsonReader body;
                    bHaveFund = CNTrd_PingAn_ReadResBody(reader, body) && PickFund(body.Value(), &ReadFund_PingAn, fund);
                    if (!bHaveFund) info.nProtoRet = QV_ProtoRet_DataErr;
                    break;
                }
                case CNTrd_PingAn_Next::Done: break;
            }
        }
        if (bHaveFund) IQVData_Trd_Acc::SetAccFund(m_nAccID, fund);
        m_nFundKey = 0;
        CNTrd_FinishReply(info, kEventFund, pData, nLen);
        if (info.nProtoRet == QV_ProtoRet_Succeed) NotifyFundChanged();
    }

    void OnReply_DrawCash(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        if (CNTrd_GetChannel(m_nAccID) != CNTrd_Channel::Velnor) {
            OM_WARN();
            return;
        }
        CNTrd_ReplyInfo info = Begin(kCmdDrawCash, "CN_Acc_GetMoneyDraw_Velnor", nKey, m_nDrawKey, nSerialNo, enRet);
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        m_nDrawKey = 0;
        QVJsonReader reader;
        if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
            Json::Value list;
            bool bRead = false;
            if (CNTrd_GetJsonArray(reader, "List", list, 1)) {
                for (const Json::Value& element : list) {
                    QVJsonReader item(element);
                    if (CNTrd_Velnor_ReadCcy(item, false) != 1) continue;
                    std::int64_t nMax = 0;
                    bRead = item.GetInt64("MaxDraw", nMax);
                    if (bRead) m_nDrawCash = nMax * 100;
                    break;
                }
            }
            if (bRead) {
                Qdt_Trd_AccFund stored{};
                if (IQVData_Trd_Acc::GetAccFund(m_nAccID, &stored)) {
                    stored.withdrawableCash = m_nDrawCash;
                    IQVData_Trd_Acc::SetAccFund(m_nAccID, stored);
                }
            } else {
                info.nProtoRet = QV_ProtoRet_DataErr;
            }
        }
        QVProto_LogSvrReplyErr(kCmdDrawCash, info.nProtoRet, pData, nLen, __FILE_NAME__, __LINE__);
        CNTrd_LogReply(info);
        if (info.nProtoRet == QV_ProtoRet_Succeed) NotifyFundChanged();
    }

    void OnReply_Position(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        const CNTrd_Channel channel = CNTrd_GetChannel(m_nAccID);
        if (channel == CNTrd_Channel::None) return;
        const bool bOwn = channel == CNTrd_Channel::Velnor;
        CNTrd_ReplyInfo info = Begin(kCmdPosition, bOwn ? "CN_Acc_GetPosition_Velnor" : "CN_Acc_GetPosition_PingAn",
                                     nKey, m_nPageKey, nSerialNo, enRet);
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        info.nReqKey = m_nPositionKey;  // the event names the key QueryPosition returned
        m_nPageKey = 0;
        QVJsonReader reader;
        bool bStore = false;
        if (bOwn) {
            if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
                std::string strPageFlag;
                Json::Value list;
                const bool bOK = reader.GetString("PageFlag", strPageFlag) &&
                                 CNTrd_GetJsonArray(reader, "List", list, 0) && Gather(list, &ReadPosition_Velnor);
                info.strExtra = "PageFlag=" + strPageFlag;
                if (!bOK) {
                    info.nProtoRet = QV_ProtoRet_DataErr;
                } else if (strPageFlag.empty()) {
                    bStore = true;
                } else if (++m_nPages >= kMaxPages || strPageFlag == m_strLastPageFlag) {
                    // The server keeps paging without moving on: end the query
                    // with what it says is incomplete.
                    OM_WARN();
                    info.nProtoRet = QV_ProtoRet_DataErr;
                } else {
                    m_strLastPageFlag = strPageFlag;
                    if (RequestPage_Velnor(strPageFlag) != 0) {
                        CNTrd_LogReply(info);
                        return;  // the next page's reply goes on gathering
                    }
                    info.nProtoRet = QV_ProtoRet_NetErr;
                }
            }
        } else {
            switch (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, true)) {
                case CNTrd_PingAn_Next::EmptyList:
                    m_list.clear();
                    bStore = true;
                    break;
                case CNTrd_PingAn_Next::ReadBody: {
                    QVJsonReader body;
                    bool bOK = CNTrd_PingAn_ReadResBody(reader, body) && body.Value().isArray() &&
                               body.Value().size() >= 1;
                    if (bOK) {
                        QVJsonReader first(body.Value()[0]);
                        Json::Value cny, secuList;
                        bOK = first.Value().isObject() && first.Value().isMember("CNY") &&
                              first.Value()["CNY"].isObject();
                        if (bOK) {
                            QVJsonReader cnyReader(first.Value()["CNY"]);
                            bOK = cnyReader.GetArray("SECU_LIST", secuList) && Gather(secuList, &ReadPosition_PingAn);
                        }
                    }
                    if (bOK) bStore = true; else info.nProtoRet = QV_ProtoRet_DataErr;
                    break;
                }
                case CNTrd_PingAn_Next::Done: break;
            }
        }
        if (bStore) IQVData_Trd_Acc::SetPositionList(m_nAccID, m_list);
        m_nPositionKey = 0;
        CNTrd_FinishReply(info, kEventPosition, pData, nLen);
    }

private:
    CNTrd_ReplyInfo Begin(unsigned nCmd, const char* pszLabel, std::uint64_t nKey, std::uint64_t nStoredKey,
                          unsigned nSerialNo, QV_ProtoRet enRet) const {
        CNTrd_ReplyInfo info;
        info.nCmd = nCmd;
        info.pszLabel = pszLabel;
        info.nReqKey = nKey;
        info.nAccID = m_nAccID;
        info.nSerialNo = nSerialNo;
        info.nProtoRet = enRet;
        info.bRKMatch = nKey != 0 && nKey == nStoredKey;
        return info;
    }

    void NotifyFundChanged() const {
        IProtoforge::NotifyEventideent(kEventFundChanged, 0,
                                       OMLParam(static_cast<std::int64_t>(m_nAccID), 0, 0, 0, 0), true);
    }

    // The first element that reads completely and is in renminbi, read over
    // a copy of the stored record.
    bool PickFund(const Json::Value& list, bool (*lpRead)(QVJsonReader&, Qdt_Trd_AccFund&), Qdt_Trd_AccFund& out) {
        if (!list.isArray() || list.empty()) {
            OM_WARN();
            return false;
        }
        Qdt_Trd_AccFund stored{};
        const bool bStored = IQVData_Trd_Acc::GetAccFund(m_nAccID, &stored);
        for (const Json::Value& element : list) {
            Qdt_Trd_AccFund fund = stored;
            QVJsonReader item(element);
            if (lpRead(item, fund) && fund.currency == 1) {
                fund.prevPower = bStored ? stored.power : 0;
                out = fund;
                return true;
            }
        }
        return false;
    }

    bool Gather(const Json::Value& list, bool (*lpRead)(QVJsonReader&, Qdt_Trd_AccPosition&)) {
        if (!list.isArray()) return false;
        for (const Json::Value& element : list) {
            Qdt_Trd_AccPosition rec{};
            QVJsonReader item(element);
            if (!lpRead(item, rec)) {
                OM_WARN();
                return false;
            }
            if (!m_ids.insert(rec.positionId).second) {
                OM_WARN();
                continue;
            }
            FillPrevious(m_nAccID, rec);
            m_list.push_back(rec);
        }
        return true;
    }

    std::uint64_t RequestPage_Velnor(const std::string& strPageFlag) {
        QVJsonWriter req;
        CNTrd_Velnor_AddHeader(m_nAccID, req);
        req.SetString("PageFlag", strPageFlag);
        req.SetInt("PageCount", kPageCount);
        const std::uint64_t nKey = CNTrd_Velnor_Send(kCmdPosition, m_nAccID, req);
        if (nKey == 0) OM_WARN();
        m_nPageKey = nKey;
        return nKey;
    }

    const std::uint64_t m_nAccID;
    OMCriticalSection m_lock;
    // All under m_lock.
    std::uint64_t m_nFundKey = 0;
    std::uint64_t m_nDrawKey = 0;
    std::uint64_t m_nPositionKey = 0;
    std::uint64_t m_nPageKey = 0;
    std::int64_t m_nDrawCash = 0;
    std::list<Qdt_Trd_AccPosition> m_list;
    std::set<std::uint64_t> m_ids;
    int m_nPages = 0;
    std::string m_strLastPageFlag;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_Acc, QVProto_Trd_CN_Acc)

void IQVProto_Trd_CN_Acc::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdFund, &IQVProto_Trd_CN_Acc::OnReply_QueryFund);
    IProtoforge::RegisterCallBack_OnReply(kCmdDrawCash, &IQVProto_Trd_CN_Acc::OnReply_QueryCanDrawCash);
    IProtoforge::RegisterCallBack_OnReply(kCmdPosition, &IQVProto_Trd_CN_Acc::OnReply_QueryPosition);
}

std::uint64_t IQVProto_Trd_CN_Acc::QueryFund(std::uint64_t nAccID) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryFund();
}

std::uint64_t IQVProto_Trd_CN_Acc::QueryPosition(std::uint64_t nAccID) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryPosition();
}

namespace {

void OnFundTimer(std::uint64_t, std::uint64_t, const OMLParam& param) {
    IQVProto_Trd_CN_Acc::QueryFund(static_cast<std::uint64_t>(param.P1));
}

}  // namespace

bool IQVProto_Trd_CN_Acc::SetTimerQueryFund(std::uint64_t nAccID, unsigned nInterval) {
    const OMLParam param(static_cast<std::int64_t>(nAccID), 0, 0, 0, 0);
    return IMgr_TimerTask::SetTask(nAccID, kTaskFundTimer, nInterval, &OnFundTimer, false, &param);
}

bool IQVProto_Trd_CN_Acc::KillTimerQueryFund(std::uint64_t nAccID) {
    return IMgr_TimerTask::KillTask(nAccID, kTaskFundTimer, &OnFundTimer);
}

void IQVProto_Trd_CN_Acc::OnReply_QueryFund(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                            const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_Fund);
}

void IQVProto_Trd_CN_Acc::OnReply_QueryCanDrawCash(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                   const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_DrawCash);
}

void IQVProto_Trd_CN_Acc::OnReply_QueryPosition(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_Position);
}
