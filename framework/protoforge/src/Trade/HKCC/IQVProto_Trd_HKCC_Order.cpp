#include <Protoforge/IQVProto_Trd_HKCC_Order.h>

#include "QVProto_Facade.h"

class QVProto_Trd_HKCC_Order {
public:
    explicit QVProto_Trd_HKCC_Order(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_HKCC_Order, QVProto_Trd_HKCC_Order)

void IQVProto_Trd_HKCC_Order::RegisterCallBack() {}
