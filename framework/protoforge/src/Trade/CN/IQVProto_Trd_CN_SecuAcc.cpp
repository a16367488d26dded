#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_SecuAcc.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Trd_CN_SecuAcc.h>
#include <json/value.h>

#include <list>

#include "QVProto_Facade.h"
#include "QVProto_Trd_CN_Codes_PingAn.h"
#include "QVProto_Trd_CN_Comm.h"
#include "QVProto_Trd_CN_Comm_PingAn.h"
#include "QVProto_Trd_CN_Comm_Velnor.h"

namespace {

constexpr unsigned kCmdSecuAcc = 2614;
constexpr unsigned kEventSecuAcc = 33337;

using ItemFunc = bool (*)(QVJsonReader& item, Qdt_Trd_CN_SecuAcc& rec);

bool ToWide(const std::string& text, WCHAR* pOut, int nCapacity) {
    if (OM::UTF8ToUnicode(text.c_str(), pOut, nCapacity) > 0) return true;
    // Too long for the record: keep what fits rather than nothing.
    std::u16string wide(text.size() + 1, u'\0');
    OM::UTF8ToUnicode(text.c_str(), wide.data(), static_cast<int>(wide.size()));
    OM::StrCopy(pOut, wide.c_str(), nCapacity);
    return true;
}

bool ParseSecuAccItem_Velnor(QVJsonReader& item, Qdt_Trd_CN_SecuAcc& rec) {
    rec.market = CNTrd_Velnor_ReadMarket(item, false);
    std::string id, name;
    const bool bID = item.GetString("SecuId", id);
    const bool bName = item.GetString("Name", name);
    if (bID && bName) {
        ToWide(id, rec.secuAcc, 32);
        ToWide(name, rec.secuAccName, 32);
    }
    return item.IsValid();
}

bool ParseSecuAccItem_PingAn(QVJsonReader& item, Qdt_Trd_CN_SecuAcc& rec) {
    rec.market = CNTrd_PingAn_ReadMarket(item);
    std::string id, name;
    const bool bID = item.GetString("SECU_ACC", id);
    const bool bName = item.GetString("SECU_ACC_NAME", name);
    if (bID && bName) {
        ToWide(id, rec.secuAcc, 32);
        ToWide(name, rec.secuAccName, 32);
    }
    return item.IsValid();
}

// Every element through the item function; a duplicate id is dropped.
bool ParseSecuAccList(const Json::Value& value, ItemFunc lpItem, std::list<Qdt_Trd_CN_SecuAcc>& out) {
    if (!value.isArray()) {
        OM_WARN();
        return false;
    }
    for (const Json::Value& element : value) {
        Qdt_Trd_CN_SecuAcc rec{};
        QVJsonReader item(element);
        if (!lpItem(item, rec)) {
            OM_WARN();
            return false;
        }
        bool bDuplicate = false;
        for (const auto& have : out)
            bDuplicate = bDuplicate || std::u16string_view(have.secuAcc) == std::u16string_view(rec.secuAcc);
        if (bDuplicate) {
            OM_WARN();
            continue;
        }
        out.push_back(rec);
    }
    return true;
}

}  // namespace

class QVProto_Trd_CN_SecuAcc {
public:
    explicit QVProto_Trd_CN_SecuAcc(std::uint64_t nAccID) : m_nAccID(nAccID) {}

    std::uint64_t QuerySecuAccList() {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_nListKey = 0;
        m_list.clear();
        std::uint64_t nKey = 0;
        switch (CNTrd_GetChannel(m_nAccID)) {
            case CNTrd_Channel::Velnor: nKey = Query_Velnor(); break;
            case CNTrd_Channel::PingAn: nKey = Query_PingAn(); break;
            case CNTrd_Channel::None: break;
        }
        if (nKey == 0) OM_WARN();
        m_nListKey = nKey;
        return nKey;
    }

    void OnReply(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        switch (CNTrd_GetChannel(m_nAccID)) {
            case CNTrd_Channel::Velnor: OnReply_Velnor(nKey, nSerialNo, enRet, pData, nLen); break;
            case CNTrd_Channel::PingAn: OnReply_PingAn(nKey, nSerialNo, enRet, pData, nLen); break;
            case CNTrd_Channel::None: break;
        }
    }

private:
    std::uint64_t Query_Velnor() {
        QVJsonWriter req;
        CNTrd_Velnor_AddHeader(m_nAccID, req);
        const std::uint64_t nKey = CNTrd_Velnor_Send(kCmdSecuAcc, m_nAccID, req);
        CNTrd_LogRequest("CN_GetSecuAccList_Velnor", nKey != 0, m_nAccID, nKey, {});
        return nKey;
    }

    std::uint64_t Query_PingAn() {
        QVJsonWriter body;
        const std::uint64_t nKey = CNTrd_PingAn_Send(kCmdSecuAcc, body, m_nAccID, true);
        CNTrd_LogRequest("CN_GetSecuAccList_PingAn", nKey != 0, m_nAccID, nKey, {});
        return nKey;
    }

    CNTrd_ReplyInfo Begin(const char* pszLabel, std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet) const {
        CNTrd_ReplyInfo info;
        info.nCmd = kCmdSecuAcc;
        info.pszLabel = pszLabel;
        info.nReqKey = nKey;
        info.nAccID = m_nAccID;
        info.nSerialNo = nSerialNo;
        info.nProtoRet = enRet;
        info.bRKMatch = nKey != 0 && nKey == m_nListKey;
        return info;
    }

    void Finish(CNTrd_ReplyInfo& info, const char* pData, int nLen) {
        if (info.nProtoRet == QV_ProtoRet_Succeed) IQVData_Trd_CN_SecuAcc::SetSecuAccList(m_nAccID, m_list);
        info.strExtra = "Count=" + std::to_string(m_list.size());
        if (info.bRKMatch) m_nListKey = 0;
        CNTrd_FinishReply(info, kEventSecuAcc, pData, nLen);
    }

    void OnReply_Velnor(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        CNTrd_ReplyInfo info = Begin("CN_GetSecuAccList_Velnor", nKey, nSerialNo, enRet);
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        if (enRet == QV_ProtoRet_SvrReply) {
            QVJsonReader reader;
            if (CNTrd_Velnor_ParseReply(reader, pData, nLen)) {
                CNTrd_Velnor_Head head;
                info.nProtoRet = static_cast<QV_ProtoRet>(CNTrd_Velnor_ReadHead(reader, m_nAccID, head));
                info.nUserID = head.nUserID;
                info.nErrDescID = head.nErrDescID;
                if (head.bHaveResult) info.strSvrRet = std::to_string(head.nResult);
                if (info.nProtoRet == QV_ProtoRet_Succeed) {
                    Json::Value list;
                    m_list.clear();
                    const bool bOK = CNTrd_GetJsonArray(reader, "List", list, 0) &&
                                     ParseSecuAccList(list, &ParseSecuAccItem_Velnor, m_list);
                    if (!bOK) {
                        m_list.clear();
                        info.nProtoRet = QV_ProtoRet_DataErr;
                    }
                }
            }
        }
        Finish(info, pData, nLen);
    }

    void OnReply_PingAn(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        CNTrd_ReplyInfo info = Begin("CN_GetSecuAccList_PingAn", nKey, nSerialNo, enRet);
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        if (enRet == QV_ProtoRet_SvrReply) {
            QVJsonReader reader;
            std::string strResCode;
            if (CNTrd_PingAn_ParseReply(reader, pData, nLen, strResCode)) {
                info.strSvrRet = strResCode;
                m_list.clear();
                if (strResCode == "0") {
                    QVJsonReader body;
                    const bool bOK = CNTrd_PingAn_ReadResBody(reader, body) &&
                                     ParseSecuAccList(body.Value(), &ParseSecuAccItem_PingAn, m_list);
                    if (!bOK) m_list.clear();
                    info.nProtoRet = bOK ? QV_ProtoRet_Succeed : QV_ProtoRet_DataErr;
                } else if (CNTrd_PingAn_IsEmptyListCode(strResCode)) {
                    info.nProtoRet = QV_ProtoRet_Succeed;
                } else {
                    info.nProtoRet = static_cast<QV_ProtoRet>(
                        CNTrd_PingAn_ReadError(reader, m_nAccID, strResCode, info.nErrDescID));
                }
            }
        }
        Finish(info, pData, nLen);
    }

    const std::uint64_t m_nAccID;
    OMCriticalSection m_lock;
    std::uint64_t m_nListKey = 0;             // under m_lock
    std::list<Qdt_Trd_CN_SecuAcc> m_list;     // under m_lock
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_SecuAcc, QVProto_Trd_CN_SecuAcc)

void IQVProto_Trd_CN_SecuAcc::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdSecuAcc, &IQVProto_Trd_CN_SecuAcc::OnReply_QuerySecuAccList);
}

std::uint64_t IQVProto_Trd_CN_SecuAcc::QuerySecuAccList(std::uint64_t nAccID) {
    if (!ms_bInited) return 0;
    return GetImpl(nAccID)->QuerySecuAccList();
}

void IQVProto_Trd_CN_SecuAcc::OnReply_QuerySecuAccList(unsigned nConnID, unsigned nSerialNo,
                                                       QV_ProtoRet enRet, const char* pData, int nLen) {
    if (!ms_bInited) return;
    const std::uint64_t nKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    const std::uint64_t nAccID = nKey ? IProtoforge::FindAccIDByReqKey(nKey, true) : 0;
    if (nAccID == 0) {
        CNTrd_ReplyInfo info;
        info.pszLabel = "CN_GetSecuAccList";
        info.nReqKey = nKey;
        info.nSerialNo = nSerialNo;
        info.nProtoRet = enRet;
        CNTrd_LogReply(info);
        return;
    }
    GetImpl(nAccID)->OnReply(nKey, nSerialNo, enRet, pData, nLen);
}
