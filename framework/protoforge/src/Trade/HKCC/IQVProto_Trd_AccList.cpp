#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_AccList.h>

#include "QVProto_Facade.h"
#include "QVProto_Trd_AccList.h"

QV_PROTO_FACADE_ONE(IQVProto_Trd_AccList, QVProto_Trd_AccList)

void IQVProto_Trd_AccList::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(2008, &OnReply_QueryAccList);
}

std::uint64_t IQVProto_Trd_AccList::QueryAccList(std::uint64_t nUserID) {
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->QueryAccList(nUserID);
}

void IQVProto_Trd_AccList::OnReply_QueryAccList(unsigned nConnID, unsigned nSerialNo,
                                                QV_ProtoRet enRet, const char* pData, int nLen) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    ms_pImpl->OnReply_QueryAccList(nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVProto_Trd_AccList::SetPageCapSetting(int nMaxPages) {
    QVProto_Trd_AccList::ms_nPageCap = nMaxPages < 1 ? 1 : nMaxPages;
}
