// Record lists of the A-share channels' replies (orders, deals), read the
// same way whatever the record.
#pragma once

#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>
#include <json/value.h>

#include <list>
#include <string>

#include "QVJson.h"

// UTF-8 text into a fixed wide field, cut to fit.
inline void CNTrd_ToWide(const std::string& text, WCHAR* pOut, int nCapacity) {
    std::u16string wide(text.size() + 1, u'\0');
    OM::UTF8ToTChar(text.c_str(), wide.data(), static_cast<int>(wide.size()));
    OM::StrCopy(pOut, wide.c_str(), nCapacity);
}

// Every element of a reply's list through the channel's parser, appended to
// out in order. A list that is not an array, or an element the parser
// refuses, fails the read (a failed check). Elements the parser marks as not
// listed are skipped; one that is `same` as a record already in out is
// dropped (a failed check).
template <class Record, class Same>
bool CNTrd_ReadRecordList(const Json::Value& list, bool (*lpParse)(QVJsonReader&, Record&, bool*),
                          Same same, std::list<Record>& out) {
    if (!list.isArray()) {
        OM_WARN();
        return false;
    }
    for (const Json::Value& element : list) {
        QVJsonReader item(element);
        Record rec;
        bool bListed = true;
        if (!lpParse(item, rec, &bListed)) {
            OM_WARN();
            return false;
        }
        if (!bListed) continue;
        bool bSame = false;
        for (const Record& have : out) bSame = bSame || same(have, rec);
        if (bSame) {
            OM_WARN();
            continue;
        }
        out.push_back(rec);
    }
    return true;
}

// A history query in flight: the key of the page asked for now and the
// caller's key (the first page's), the period, the records read so far and
// what guards the paging (pages read, the last page's flag).
template <class Record>
struct CNTrd_HistoryNode {
    std::uint64_t nPageKey = 0;
    std::uint64_t nCallerKey = 0;
    std::int64_t nBegin = 0;
    std::int64_t nEnd = 0;
    std::list<Record> records;
    int nPages = 0;
    std::string strLastPageFlag;
};
