#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/ITallyhouse.h>

#include "QVData_Facade.h"

#include <Bedrock/OMEncode.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMString.h>
#include <Eventide/OMLParam.h>

#include <map>
#include <string>
#include <vector>

class QVData_ErrDesc {
public:
    OMCriticalSection m_lock;
    std::map<std::int64_t, std::u16string> m_mapText;
};

QV_DATA_FACADE_LIFECYCLE(IQVData_ErrDesc, QVData_ErrDesc)

void IQVData_ErrDesc::Clear() {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->m_mapText.clear();
}

void IQVData_ErrDesc::IPCSetData_AddErrDesc(const char* text) {
    const int len = text ? OM::StrLen(text) : 0;
    QV_DATA_REQUIRE_OUT(len > 0, );
    OMLParam param(0, 0, 1, 0, 0);
    param.SetExData(text, len + 1);
    ITallyhouse::IPCSetData(QV_IPCSetDataModule_ErrDesc, param, 0);
}

std::int64_t IQVData_ErrDesc::_AddErrDesc(const char* text) {
    QV_DATA_REQUIRE_OUT(text, 0);
    QV_DATA_REQUIRE_IMPL(0);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const int len = OM::StrLen(text);
    std::vector<WCHAR> wide(static_cast<std::size_t>(len) + 1, 0);
    if (len == 0 || OM::UTF8ToTChar(text, wide.data(), len + 1) <= 0) wide[0] = 0;
    const auto id = static_cast<std::int64_t>(OM::HashStrToUInt64(wide.data()));
    ms_pImpl->m_mapText.try_emplace(id, wide.data());
    return id;
}

std::int64_t IQVData_ErrDesc::AddErrDesc(const char* text) {
    IPCSetData_AddErrDesc(text);
    return _AddErrDesc(text);
}

bool IQVData_ErrDesc::GetErrDesc(std::int64_t id, WCHAR* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const auto it = ms_pImpl->m_mapText.find(id);
    QV_DATA_REQUIRE_OUT(it != ms_pImpl->m_mapText.end(), false);
    OM::StrCopy(out, it->second.c_str(), kTextCapacity);
    return true;
}

bool IQVData_ErrDesc::OnIPCSetData_AddErrDesc(const OMLParam& param) {
    int len = 0;
    const char* data = param.GetExData(&len);
    QV_DATA_REQUIRE_OUT(data && len > 0, false);
    QV_DATA_REQUIRE_IMPL(true);
    // The bytes come from another process: read exactly len of them and stop
    // at the first terminator, whether the sender sent one or not.
    const std::string text(data, static_cast<std::size_t>(len));
    _AddErrDesc(text.c_str());
    return true;
}

bool IQVData_ErrDesc::OnIPCSetData(const OMLParam& param) { return OnIPCSetData_AddErrDesc(param); }
