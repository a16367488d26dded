#include <Protoforge/IQVProto_UserProfile.h>

#include "QVProto_Facade.h"

class QVProto_UserProfile {};

QV_PROTO_FACADE_ONE(IQVProto_UserProfile, QVProto_UserProfile)

void IQVProto_UserProfile::RegisterCallBack() {}
