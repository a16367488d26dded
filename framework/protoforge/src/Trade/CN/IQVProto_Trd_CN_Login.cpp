#include <Protoforge/IQVProto_Trd_CN_Login.h>

#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>

#include "QVProto_Facade.h"

class QVProto_Trd_CN_Login {
public:
    explicit QVProto_Trd_CN_Login(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_Login, QVProto_Trd_CN_Login)

void IQVProto_Trd_CN_Login::RegisterCallBack() {}

void IQVProto_Trd_CN_Login::Logout(std::uint64_t nAccID) {
    ITallyhouse::ClearCNTradeAccAllData(nAccID);
    // The partner session ends with it: its token must not sign anything more,
    // in this process or another.
    IQVData_Trd_AccList::SetLoginRetInfoPingAn(nAccID, Qdt_Trd_LoginRetInfo_PingAn{});
    IProtoforge::NotifyEventideent(33330, 0, OMLParam(static_cast<std::int64_t>(nAccID), 0, 0, 0, 0), true);
}
