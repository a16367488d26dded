#include <Protoforge/IQVProto_Trd_HKCC_HeartBeat.h>

#include "QVProto_Facade.h"

class QVProto_Trd_HKCC_HeartBeat {};

QV_PROTO_FACADE_ONE(IQVProto_Trd_HKCC_HeartBeat, QVProto_Trd_HKCC_HeartBeat)

void IQVProto_Trd_HKCC_HeartBeat::RegisterCallBack() {}
