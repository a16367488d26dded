#include <Protoforge/IQVProto_Trd_CN_Acc.h>

#include "QVProto_Facade.h"

class QVProto_Trd_CN_Acc {
public:
    explicit QVProto_Trd_CN_Acc(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_Acc, QVProto_Trd_CN_Acc)

void IQVProto_Trd_CN_Acc::RegisterCallBack() {}
