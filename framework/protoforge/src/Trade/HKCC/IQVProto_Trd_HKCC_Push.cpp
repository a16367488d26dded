#include <Protoforge/IQVProto_Trd_HKCC_Push.h>

#include "QVProto_Facade.h"

class QVProto_Trd_HKCC_Push {};

QV_PROTO_FACADE_ONE(IQVProto_Trd_HKCC_Push, QVProto_Trd_HKCC_Push)

void IQVProto_Trd_HKCC_Push::RegisterCallBack() {}
