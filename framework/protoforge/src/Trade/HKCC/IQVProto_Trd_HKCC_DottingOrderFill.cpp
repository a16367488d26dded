#include <Protoforge/IQVProto_Trd_HKCC_DottingOrderFill.h>

#include "QVProto_Facade.h"

class QVProto_Trd_HKCC_DottingOrderFill {
public:
    explicit QVProto_Trd_HKCC_DottingOrderFill(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_HKCC_DottingOrderFill, QVProto_Trd_HKCC_DottingOrderFill)

void IQVProto_Trd_HKCC_DottingOrderFill::RegisterCallBack() {}
