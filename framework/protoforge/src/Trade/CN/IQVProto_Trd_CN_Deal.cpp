#include <Protoforge/IQVProto_Trd_CN_Deal.h>

#include "QVProto_Facade.h"

class QVProto_Trd_CN_Deal {
public:
    explicit QVProto_Trd_CN_Deal(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_Deal, QVProto_Trd_CN_Deal)

void IQVProto_Trd_CN_Deal::RegisterCallBack() {}
