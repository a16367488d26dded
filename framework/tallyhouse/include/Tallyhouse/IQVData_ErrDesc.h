// Server error texts by id. The id is the string hash of the text's UTF-16
// form, so it is the same in every process; a text added here is forwarded
// to the other processes so that their ids resolve there too.
#pragma once

#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

class OMLParam;
class QVData_ErrDesc;

class TALLYHOUSE_EXPORT IQVData_ErrDesc {
public:
    // Room of GetErrDesc's out buffer, in code units.
    static constexpr int kTextCapacity = 512;

    static void Init();
    static void UnInit();
    static void Clear();
    static bool IsInited();

    // Forwards the UTF-8 text, adds it here and returns its id.
    static std::int64_t AddErrDesc(const char* text);
    // out holds kTextCapacity code units; false for an unknown id.
    static bool GetErrDesc(std::int64_t id, WCHAR* out);
    // Applies a text forwarded by another process.
    static bool OnIPCSetData(const OMLParam& param);

private:
    friend class ITallyhouse;
    static void IPCSetData_AddErrDesc(const char* text);
    static std::int64_t _AddErrDesc(const char* text);
    static bool OnIPCSetData_AddErrDesc(const OMLParam& param);

    static plat::FacadeSlot<QVData_ErrDesc> ms_pImpl;
};
