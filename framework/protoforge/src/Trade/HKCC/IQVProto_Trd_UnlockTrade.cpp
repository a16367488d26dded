#include <Protoforge/IQVProto_Trd_UnlockTrade.h>

#include "QVProto_Facade.h"

class QVProto_Trd_UnlockTrade {};

QV_PROTO_FACADE_ONE(IQVProto_Trd_UnlockTrade, QVProto_Trd_UnlockTrade)

void IQVProto_Trd_UnlockTrade::RegisterCallBack() {}
