#include <Protoforge/IQVProto_Trd_CN_BankTrans.h>

#include "QVProto_Facade.h"

class QVProto_Trd_CN_BankTrans {
public:
    explicit QVProto_Trd_CN_BankTrans(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_BankTrans, QVProto_Trd_CN_BankTrans)

void IQVProto_Trd_CN_BankTrans::RegisterCallBack() {}
