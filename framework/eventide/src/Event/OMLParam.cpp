#include <Bedrock/OMWarn.h>
#include <Eventide/OMLParam.h>

#include <cstring>

namespace {

// The new bytes are copied before the old block is freed: `data` may point
// into that block.
void AssignBlock(char*& buf, std::int32_t& len, const void* data, int n) {
    char* fresh = nullptr;
    if (data && n > 0) {
        fresh = new char[static_cast<std::size_t>(n)];
        std::memcpy(fresh, data, static_cast<std::size_t>(n));
    }
    delete[] buf;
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
    AssignBlock(m_pExParam, m_nExParamLen, other.m_pExParam, other.m_nExParamLen);
    AssignBlock(m_pExData, m_nExDataLen, other.m_pExData, other.m_nExDataLen);
    return *this;
}

OMLParam::~OMLParam() {
    delete[] m_pExParam;
    delete[] m_pExData;
}

void OMLParam::SetExParam(const void* data, int len) {
    AssignBlock(m_pExParam, m_nExParamLen, data, len);
}

void OMLParam::SetExData(const char* data, int len) {
    AssignBlock(m_pExData, m_nExDataLen, data, len);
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
