// Which trade account sent a request: per connection id, the serials of the
// requests still waiting for their reply with their account ids.
#pragma once

#include <Bedrock/OMCriticalSection.h>

#include <cstdint>
#include <map>

class QVProtoReqKeyAccIDPair {
public:
    bool Add(std::uint64_t nReqKey, std::uint64_t nAccID);
    std::uint64_t Find(std::uint64_t nReqKey, bool bErase);
    void EraseConn(std::uint32_t nConnID);
    void Clear();

private:
    OMCriticalSection m_safe;
    std::map<std::uint32_t, std::map<std::uint32_t, std::uint64_t>> m_mapConn;  // under m_safe
};
