#include <Protoforge/IQVProto_Trd_CN_SecuAcc.h>

#include "QVProto_Facade.h"

class QVProto_Trd_CN_SecuAcc {
public:
    explicit QVProto_Trd_CN_SecuAcc(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_SecuAcc, QVProto_Trd_CN_SecuAcc)

void IQVProto_Trd_CN_SecuAcc::RegisterCallBack() {}
