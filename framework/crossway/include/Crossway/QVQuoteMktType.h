// Kept apart from the hooks so that data records can name a market without
// pulling in the switchboard.
#pragma once

#include <cstdint>

// The market a security belongs to; one numbering for subscriptions, pulls,
// pushes and stores.
enum QV_QuoteMktType : std::int32_t {
    QV_QuoteMktType_UNKNOWN = -1,
    QV_QuoteMktType_HK = 1,
    QV_QuoteMktType_US = 2,
    QV_QuoteMktType_SH = 3,
    QV_QuoteMktType_SZ = 4,
    QV_QuoteMktType_FUT_HK = 5,
    QV_QuoteMktType_FUT_HK_NEW = 6,
    QV_QuoteMktType_US_OPTIONS = 7,
    QV_QuoteMktType_US_FUTURE = 8,
    QV_QuoteMktType_HK_OPTIONS = 9,
    QV_QuoteMktType_STIB = 10,
};
