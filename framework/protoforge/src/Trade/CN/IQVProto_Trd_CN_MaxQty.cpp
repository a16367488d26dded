#include <Protoforge/IQVProto_Trd_CN_MaxQty.h>

#include "QVProto_Facade.h"

class QVProto_Trd_CN_MaxQty {
public:
    explicit QVProto_Trd_CN_MaxQty(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_MaxQty, QVProto_Trd_CN_MaxQty)

void IQVProto_Trd_CN_MaxQty::RegisterCallBack() {}
