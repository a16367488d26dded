#include "QVProtoReqKeyAccIDPair.h"

#include <Protoforge/Protoforge_Inner_Inline.h>

bool QVProtoReqKeyAccIDPair::Add(std::uint64_t nReqKey, std::uint64_t nAccID) {
    OMCriticalSectionAutoEL lock(&m_safe);
    const std::uint32_t nConnID = QVProto_GetReqKeyConnID(nReqKey);
    const std::uint32_t nSerialNo = QVProto_GetReqKeySNO(nReqKey);
    if (!m_mapConn[nConnID].emplace(nSerialNo, nAccID).second) {
        // The serial is taken: the request it belongs to keeps its account.
        OM_WARN();
        OM_WARN();
        return false;
    }
    return true;
}

std::uint64_t QVProtoReqKeyAccIDPair::Find(std::uint64_t nReqKey, bool bErase) {
    OMCriticalSectionAutoEL lock(&m_safe);
    const std::uint32_t nConnID = QVProto_GetReqKeyConnID(nReqKey);
    const std::uint32_t nSerialNo = QVProto_GetReqKeySNO(nReqKey);
    std::uint64_t nAccID = 0;
    const auto itConn = m_mapConn.find(nConnID);
    if (itConn != m_mapConn.end()) {
        const auto itSerial = itConn->second.find(nSerialNo);
        if (itSerial != itConn->second.end()) {
            nAccID = itSerial->second;
            if (bErase) {
                itConn->second.erase(itSerial);
                if (itConn->second.empty()) m_mapConn.erase(itConn);
            }
        }
    }
    if (nAccID == 0) OM_WARN();
    return nAccID;
}

void QVProtoReqKeyAccIDPair::EraseConn(std::uint32_t nConnID) {
    OMCriticalSectionAutoEL lock(&m_safe);
    m_mapConn.erase(nConnID);
}

void QVProtoReqKeyAccIDPair::Clear() {
    OMCriticalSectionAutoEL lock(&m_safe);
    m_mapConn.clear();
}
