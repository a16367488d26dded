// The parameter of every event, timer and timer task: five signed 64-bit
// values and two optional owned byte blocks. Queued events carry deep copies.
#pragma once

#include <Eventide/EventideExport.h>

#include <cstdint>

class EVENTIDE_EXPORT OMLParam {
public:
    OMLParam();
    OMLParam(std::int64_t p1, std::int64_t p2, std::int64_t p3, std::int64_t p4, std::int64_t p5);
    OMLParam(const OMLParam& other);
    OMLParam& operator=(const OMLParam& other);
    ~OMLParam();

    // Copies `len` bytes when data is non-null and len > 0; otherwise the
    // block becomes empty. Nothing is appended: a block is readable as text
    // only when `len` counted the terminating zero.
    void SetExParam(const void* data, int len);
    void SetExData(const char* data, int len);

    // Null `len` is refused (failed check, null result).
    const char* GetExParam(int* len) const;
    const char* GetExData(int* len) const;
    const char* GetExParamAsStr() const { return m_pExParam; }
    const char* GetExDataAsStr() const { return m_pExData; }

    // For blocks that hold a secret (a login token): both blocks are then
    // wiped whenever they are freed or replaced, in this object and in every
    // copy made of it (copies carry the mark).
    void MarkSecret() { m_bSecret = true; }
    bool IsSecret() const { return m_bSecret; }

    bool Flag = true;
    std::int64_t P1 = 0;
    std::int64_t P2 = 0;
    std::int64_t P3 = 0;
    std::int64_t P4 = 0;
    std::int64_t P5 = 0;
    std::uint32_t Value = 0;  // filled by delivery with the event's value

private:
    char* m_pExParam = nullptr;
    std::int32_t m_nExParamLen = 0;
    char* m_pExData = nullptr;
    std::int32_t m_nExDataLen = 0;
    bool m_bSecret = false;
};
