// Market type of an A-share code, shared by the A-share channels and by the
// HK/US modules that convert A-share positions, orders and deals.
#pragma once

#include <Tallyhouse/QVData_Trd_Define.h>

// QV_MktType_CN of a six-digit code by its leading digits; 0 (with a failed
// check) for a null, empty, wrong-length or non-digit code, and 0 without
// one for a six-digit code no rule knows.
QV_MktType_CN QVProto_GetMktTypeByCode(const char16_t* pszCode);
