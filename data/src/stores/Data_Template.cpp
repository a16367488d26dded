#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_Template.h>

#include "LedgerbankFacade.h"

class Data_Template {
public:
    virtual ~Data_Template() = default;

    OMCriticalSection lock;
};

LB_FACADE_LIFECYCLE(IData_Template, Data_Template)

IData_Template::~IData_Template() = default;

bool IData_Template::IsPresent() {
    return ms_pImpl.Exists();
}

void IData_Template::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
}
