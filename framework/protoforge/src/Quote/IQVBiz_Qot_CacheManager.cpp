#include <Protoforge/IQVBiz_Qot_CacheManager.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_CacheManager {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_CacheManager, QVBiz_Qot_CacheManager)

void IQVBiz_Qot_CacheManager::RegisterCallBack() {}
