#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>

OMCriticalSection::OMCriticalSection()
    : m_bOK(::InitializeCriticalSectionAndSpinCount(&m_section, 1024) != FALSE) {
    if (!m_bOK) OM_WARN();
}

OMCriticalSection::~OMCriticalSection() {
    if (m_bOK) ::DeleteCriticalSection(&m_section);
}

void OMCriticalSection::EnterCriticalSection(bool really) {
    if (really && m_bOK) ::EnterCriticalSection(&m_section);
}

void OMCriticalSection::LeaveCriticalSection(bool really) {
    if (really && m_bOK) ::LeaveCriticalSection(&m_section);
}
