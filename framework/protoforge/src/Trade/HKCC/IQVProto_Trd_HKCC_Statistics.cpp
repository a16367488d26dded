#include <Protoforge/IQVProto_Trd_HKCC_Statistics.h>

#include "QVProto_Facade.h"

class QVProto_Trd_HKCC_Statistics {
public:
    explicit QVProto_Trd_HKCC_Statistics(std::uint64_t nAccID) : nAccID(nAccID) {}
    const std::uint64_t nAccID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_HKCC_Statistics, QVProto_Trd_HKCC_Statistics)

void IQVProto_Trd_HKCC_Statistics::RegisterCallBack() {}
