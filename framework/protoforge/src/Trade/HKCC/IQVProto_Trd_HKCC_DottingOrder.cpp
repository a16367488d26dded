#include <Protoforge/IQVProto_Trd_HKCC_DottingOrder.h>

#include "QVProto_Facade.h"

class QVProto_Trd_HKCC_DottingOrder {
public:
    explicit QVProto_Trd_HKCC_DottingOrder(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_HKCC_DottingOrder, QVProto_Trd_HKCC_DottingOrder)

void IQVProto_Trd_HKCC_DottingOrder::RegisterCallBack() {}
