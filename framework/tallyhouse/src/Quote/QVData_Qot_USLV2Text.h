// The text form in which US level-2 lists travel to another process: a JSON
// array with one object per (security, kind).
#pragma once

#include <Tallyhouse/Qdt_Qot_SecQot.h>

#include <string>
#include <vector>

namespace qv_data {

struct USLV2Entry {
    std::uint64_t nSecID;
    Qdt_Qot_SecQot_USLV2OrderList list;
};

// Styled JSON text; empty for no lists.
std::string USLV2ToText(const std::vector<USLV2Entry>& lists);
// Reads exactly len bytes. Text that does not parse, or whose root is not an
// array, gives nothing; malformed parts of an element are reported and read
// as defaults. Every list comes with its own new arrays.
std::vector<USLV2Entry> USLV2FromText(const char* text, int len);

}  // namespace qv_data
