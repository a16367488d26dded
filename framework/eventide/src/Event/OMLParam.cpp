#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/OMLParam.h>

#include <cstring>

namespace {

void FreeBlock(char* buf, std::int32_t len, bool wipe) {
    if (wipe && buf && len > 0) OM::SecureWipe(buf, static_cast<std::size_t>(len));
    delete[] buf;
}

// The new bytes are copied before the old block is freed: `data` may point
// into that block. `wipeOld`: the old block held a secret.
void AssignBlock(char*& buf, std::int32_t& len, const void* data, int n, bool wipeOld) {
    char* fresh = nullptr;
    if (data && n > 0) {
        fresh = new char[static_cast<std::size_t>(n)];
        std::memcpy(fresh, data, static_cast<std::size_t>(n));
    }
    FreeBlock(buf, len, wipeOld);
    buf = fresh;
    len = fresh ? n : 0;
}

}  // namespace

OMLParam::OMLParam() = default;

OMLParam::OMLParam(std::int64_t p1, std::int64_t p2, std::int64_t p3, std::int64_t p4,
                   std::int64_t p5)
    : P1(p1), P2(p2), P3(p3), P4(p4), P5(p5) {}

OMLParam::OMLParam(const OMLParam& other) {
    *this = other;
}

OMLParam& OMLParam::operator=(const OMLParam& other) {
    if (this == &other) return *this;
    Flag = other.Flag;
    P1 = other.P1;
    P2 = other.P2;
    P3 = other.P3;
    P4 = other.P4;
    P5 = other.P5;
    Value = other.Value;
    const bool wipeOld = m_bSecret;
    m_bSecret = other.m_bSecret;
    AssignBlock(m_pExParam, m_nExParamLen, other.m_pExParam, other.m_nExParamLen, wipeOld);
    AssignBlock(m_pExData, m_nExDataLen, other.m_pExData, other.m_nExDataLen, wipeOld);
    return *this;
}

OMLParam::~OMLParam() {
    FreeBlock(m_pExParam, m_nExParamLen, m_bSecret);
    FreeBlock(m_pExData, m_nExDataLen, m_bSecret);
}

void OMLParam::SetExParam(const void* data, int len) {
    AssignBlock(m_pExParam, m_nExParamLen, data, len, m_bSecret);
}

void OMLParam::SetExData(const char* data, int len) {
    AssignBlock(m_pExData, m_nExDataLen, data, len, m_bSecret);
}

const char* OMLParam::GetExParam(int* len) const {
    if (!len) {
        OM_WARN();
        return nullptr;
    }
    *len = m_nExParamLen;
    return m_pExParam;
}

const char* OMLParam::GetExData(int* len) const {
    if (!len) {
        OM_WARN();
        return nullptr;
    }
    *len = m_nExDataLen;
    return m_pExData;
}
