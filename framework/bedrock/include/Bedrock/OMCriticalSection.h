// The re-entrant lock that guards all shared data of the framework, and its
// scoped guard.
#pragma once

#include <Bedrock/BedrockExport.h>
#include <platform/kernel.h>

class BEDROCK_EXPORT OMCriticalSection {
public:
    // Spin count 1024, as every lock of the framework.
    OMCriticalSection();
    ~OMCriticalSection();
    OMCriticalSection(const OMCriticalSection&) = delete;
    OMCriticalSection& operator=(const OMCriticalSection&) = delete;

    // Enter or leave only when `really` is true, so callers can make locking
    // conditional without branching around the call.
    void EnterCriticalSection(bool really = true);
    void LeaveCriticalSection(bool really = true);

private:
    CRITICAL_SECTION m_section;
    bool m_bOK;
};

class OMCriticalSectionAutoEL {
public:
    explicit OMCriticalSectionAutoEL(OMCriticalSection* section, bool really = true)
        : m_pSection(section), m_bReally(really) {
        if (m_pSection && m_bReally) m_pSection->EnterCriticalSection(true);
    }
    ~OMCriticalSectionAutoEL() {
        if (m_pSection && m_bReally) m_pSection->LeaveCriticalSection(true);
    }
    OMCriticalSectionAutoEL(const OMCriticalSectionAutoEL&) = delete;
    OMCriticalSectionAutoEL& operator=(const OMCriticalSectionAutoEL&) = delete;

private:
    OMCriticalSection* m_pSection;
    bool m_bReally;
};
