#include <Protoforge/IQVProto_Trd_HKCC_Acc.h>

#include "QVProto_Facade.h"

class QVProto_Trd_HKCC_Acc {
public:
    explicit QVProto_Trd_HKCC_Acc(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_HKCC_Acc, QVProto_Trd_HKCC_Acc)

void IQVProto_Trd_HKCC_Acc::RegisterCallBack() {}
