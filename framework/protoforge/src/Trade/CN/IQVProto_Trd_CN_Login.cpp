#include <Protoforge/IQVProto_Trd_CN_Login.h>

#include "QVProto_Facade.h"

class QVProto_Trd_CN_Login {
public:
    explicit QVProto_Trd_CN_Login(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_Login, QVProto_Trd_CN_Login)

void IQVProto_Trd_CN_Login::RegisterCallBack() {}
