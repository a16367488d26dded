// The re-entrant lock that guards all shared data of the framework, and its
// scoped guard.
#pragma once

#include <Bedrock/BedrockExport.h>

#include <mutex>

class BEDROCK_EXPORT OMCriticalSection {
public:
    OMCriticalSection() = default;
    OMCriticalSection(const OMCriticalSection&) = delete;
    OMCriticalSection& operator=(const OMCriticalSection&) = delete;

    // Enter or leave only when `really` is true, so callers can make locking
    // conditional without branching around the call.
    void EnterCriticalSection(bool really = true) {
        if (really) m_lock.lock();
    }
    void LeaveCriticalSection(bool really = true) {
        if (really) m_lock.unlock();
    }

private:
    std::recursive_mutex m_lock;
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
