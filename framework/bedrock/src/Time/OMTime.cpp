// Clock reads, Gregorian calendar arithmetic and the server time.
#include <Bedrock/OMTime.h>

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>

#include "Time/Clock.h"

#include <platform/kernel.h>

#include <cstring>
#include <ctime>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Beyond about 30 million years the fields no longer fit their ints.
constexpr std::int64_t kMaxAbsSeconds = 1000000000000000LL;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

bool IsLeap(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

int MonthDays(std::int64_t year, int month) { return kMonthDays[IsLeap(year) ? 1 : 0][month]; }

std::int64_t LeapsBefore(std::int64_t year) {
    const std::int64_t y = year - 1;
    return FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400);
}

// Days from 1970-01-01 to January 1st of year.
std::int64_t DaysBeforeYear(std::int64_t year) {
    return 365 * (year - 1970) + LeapsBefore(year) - LeapsBefore(1970);
}

// Fields as wide integers so that no int field can overflow the sum. A month
// outside 0-11 carries into the year; nothing else is normalised.
std::int64_t FieldsToStamp(std::int64_t year, std::int64_t month, std::int64_t mday,
                           std::int64_t hour, std::int64_t minute, std::int64_t second, int tz) {
    year += FloorDiv(month, 12);
    month -= 12 * FloorDiv(month, 12);
    std::int64_t days = DaysBeforeYear(year) + mday - 1;
    for (int m = 0; m < month; ++m) days += MonthDays(year, m);
    return ((days * 24 + hour) * 60 + minute) * 60 + second - static_cast<std::int64_t>(tz) * 3600;
}

struct Split {
    std::int64_t year;
    int month, mday, hour, minute, second, weekDay, yearDay;
};

bool SplitStamp(std::int64_t stamp, int tz, Split* out) {
    const std::int64_t s = stamp + static_cast<std::int64_t>(tz) * 3600;
    if (stamp > kMaxAbsSeconds || stamp < -kMaxAbsSeconds || s > kMaxAbsSeconds ||
        s < -kMaxAbsSeconds) {
        return false;
    }
    std::int64_t days = FloorDiv(s, kSecondsPerDay);
    const std::int64_t rest = s - days * kSecondsPerDay;
    out->second = static_cast<int>(rest % 60);
    out->minute = static_cast<int>(rest % 3600 / 60);
    out->hour = static_cast<int>(rest / 3600);
    // 1970-01-01 was a Thursday.
    out->weekDay = static_cast<int>(days + 4 - 7 * FloorDiv(days + 4, 7));
    // Estimate the year, then settle it so that 0 <= days - DaysBeforeYear < length.
    std::int64_t year = 1970 + FloorDiv(days * 400, 146097);
    while (DaysBeforeYear(year) > days) --year;
    while (DaysBeforeYear(year + 1) <= days) ++year;
    std::int64_t yday = days - DaysBeforeYear(year);
    out->year = year;
    out->yearDay = static_cast<int>(yday);
    int month = 0;
    while (yday >= MonthDays(year, month)) yday -= MonthDays(year, month++);
    out->month = month;
    out->mday = static_cast<int>(yday) + 1;
    return true;
}

// Clears out and splits the stamp; false (reported) for a null out or a
// stamp beyond the calendar's reach.
template <typename Out>
bool ClearAndSplit(Out* out, std::int64_t stamp, int tz, Split* s) {
    if (!out) {
        OM_WARN();
        return false;
    }
    std::memset(out, 0, sizeof *out);
    if (!SplitStamp(stamp, tz, s)) {
        OM_WARN();
        return false;
    }
    return true;
}

OMCriticalSection& SvrLock() {
    static OMCriticalSection lock;
    return lock;
}
std::int64_t g_svrMillisDiff = 0;
std::int64_t g_svrStamp = 0;
bool g_svrStampSet = false;

// A fixed-width number field. A sign is no digit: "-0" is no hour.
bool Digits(const char* p, int width, int* out) {
    char field[8] = {};
    std::memcpy(field, p, static_cast<size_t>(width));
    return field[0] >= '0' && field[0] <= '9' && OM::StrToInt32(field, out);
}

}  // namespace

namespace OM {

std::int64_t GetTimeStamp() {
    return (bedrock_time::SystemTime100ns() - bedrock_time::kEpochDelta100ns) / 10000000;
}

std::int64_t GetMilliTimeStamp() {
    return (bedrock_time::SystemTime100ns() - bedrock_time::kEpochDelta100ns) / 10 / 1000;
}

std::int64_t GetMicroTimeStamp() {
    return (bedrock_time::SystemTime100ns() - bedrock_time::kEpochDelta100ns) / 10;
}

double GetFloatTimeStamp() {
    const std::int64_t micro = GetMicroTimeStamp();
    return static_cast<double>(micro / 1000000) + static_cast<double>(micro % 1000000) / 1000000.0;
}

void OMSleep(unsigned milliseconds) {
    if (milliseconds == 0) {
        OM_WARN();
        return;
    }
    Sleep(milliseconds);
}

void SetSvrTimeMillisDiff(std::int64_t diff) {
    OMCriticalSectionAutoEL guard(&SvrLock());
    g_svrMillisDiff = diff;
}

std::int64_t GetSvrTimeMillis() {
    OMCriticalSectionAutoEL guard(&SvrLock());
    return GetMilliTimeStamp() + g_svrMillisDiff;
}

void SetSvrTimeStamp(std::int64_t seconds) {
    OMCriticalSectionAutoEL guard(&SvrLock());
    g_svrStamp = seconds;
    g_svrStampSet = true;
}

std::int64_t GetSvrTimeStamp() {
    OMCriticalSectionAutoEL guard(&SvrLock());
    return g_svrStampSet ? g_svrStamp : GetTimeStamp();
}

std::int64_t TimeToTimeStamp(const tm& time, int tz) {
    return FieldsToStamp(static_cast<std::int64_t>(time.tm_year) + 1900, time.tm_mon, time.tm_mday,
                         time.tm_hour, time.tm_min, time.tm_sec, tz);
}

void TimeStampToTime(std::int64_t stamp, tm* out, int tz) {
    Split s{};
    if (!ClearAndSplit(out, stamp, tz, &s)) return;
    out->tm_year = static_cast<int>(s.year - 1900);
    out->tm_mon = s.month;
    out->tm_mday = s.mday;
    out->tm_hour = s.hour;
    out->tm_min = s.minute;
    out->tm_sec = s.second;
    out->tm_wday = s.weekDay;
    out->tm_yday = s.yearDay;
    out->tm_isdst = 0;
}

std::int64_t OMTimeToTimeStamp(const OMTime& time, int tz) {
    return FieldsToStamp(time.year, time.month, static_cast<std::int64_t>(time.day) + 1, time.hour,
                         time.minute, time.second, tz);
}

void TimeStampToOMTime(std::int64_t stamp, OMTime* out, int tz) {
    Split s{};
    if (!ClearAndSplit(out, stamp, tz, &s)) return;
    out->year = static_cast<std::int32_t>(s.year);
    out->month = s.month;
    out->day = s.mday - 1;
    out->hour = s.hour;
    out->minute = s.minute;
    out->second = s.second;
    out->weekDay = s.weekDay;
    out->yearDay = s.yearDay;
}

int GetYearMonthLastDay(int year, int month) {
    if (year < 0 || month < 0 || month > 11) {
        OM_WARN();
        return -1;
    }
    return MonthDays(year, month) - 1;
}

int GetYearMonthLastWDay(int year, int month) {
    if (year < 0 || month < 0 || month > 11) {
        OM_WARN();
        return -1;
    }
    const OMTime day{year, month, MonthDays(year, month) - 1, 0, 0, 0, 0, 0};
    OMTime back{};
    TimeStampToOMTime(OMTimeToTimeStamp(day, 0), &back, 0);
    return back.weekDay;
}

std::int64_t FullTimeStrToTimeStamp(const char* text, int tz) {
    if (!text || !*text) {
        OM_WARN();
        return 0;
    }
    const size_t len = std::strlen(text);
    // Offsets of month, day, hour, minute and second.
    int pos[5];
    if (len == 19) {
        const char sep = text[4];
        if ((sep != '-' && sep != '/' && sep != '.') || text[7] != sep || text[10] != ' ' ||
            text[13] != ':' || text[16] != ':') {
            OM_WARN();
            return 0;
        }
        const int p[5] = {5, 8, 11, 14, 17};
        std::memcpy(pos, p, sizeof pos);
    } else if (len == 17) {
        if (text[8] != ' ' || text[11] != ':' || text[14] != ':') {
            OM_WARN();
            return 0;
        }
        const int p[5] = {4, 6, 9, 12, 15};
        std::memcpy(pos, p, sizeof pos);
    } else {
        OM_WARN();
        return 0;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(text, 4, &year) || !Digits(text + pos[0], 2, &month) ||
        !Digits(text + pos[1], 2, &day) || !Digits(text + pos[2], 2, &hour) ||
        !Digits(text + pos[3], 2, &minute) || !Digits(text + pos[4], 2, &second)) {
        OM_WARN();
        return 0;
    }
    // A field outside its calendar range names no moment.
    if (month < 1 || month > 12 || day < 1 || day > MonthDays(year, month - 1) || hour > 23 ||
        minute > 59 || second > 59) {
        OM_WARN();
        return 0;
    }
    const OMTime t{year, month - 1, day - 1, hour, minute, second, 0, 0};
    return OMTimeToTimeStamp(t, tz);
}

bool TimeStampToTimeStr(std::int64_t stamp, char* out, OMTimeFmtType type, const char* separator,
                        int tz) {
    if (!out || !separator || type < OMTimeFmt_HMS || type > OMTimeFmt_YMD_HMS) {
        OM_WARN();
        return false;
    }
    std::memset(out, 0, OM_TIME_STR_CAPACITY);
    OMTime t{};
    TimeStampToOMTime(stamp, &t, tz);
    const int cap = OM_TIME_STR_CAPACITY;
    int n = -1;
    switch (type) {
        case OMTimeFmt_HMS:
            n = OM::om_sprintf(out, cap, "%02d:%02d:%02d", t.hour, t.minute, t.second);
            break;
        case OMTimeFmt_MD:
            n = OM::om_sprintf(out, cap, "%02d%s%02d", t.month + 1, separator, t.day + 1);
            break;
        case OMTimeFmt_MD_HMS:
            n = OM::om_sprintf(out, cap, "%02d%s%02d %02d:%02d:%02d", t.month + 1, separator,
                              t.day + 1, t.hour, t.minute, t.second);
            break;
        case OMTimeFmt_YMD:
            n = OM::om_sprintf(out, cap, "%04d%s%02d%s%02d", t.year, separator, t.month + 1,
                              separator, t.day + 1);
            break;
        case OMTimeFmt_YMD_HMS:
            n = OM::om_sprintf(out, cap, "%04d%s%02d%s%02d %02d:%02d:%02d", t.year, separator,
                              t.month + 1, separator, t.day + 1, t.hour, t.minute, t.second);
            break;
    }
    if (n <= 0) {
        // A cut text is no text.
        std::memset(out, 0, OM_TIME_STR_CAPACITY);
        return false;
    }
    return true;
}

}  // namespace OM
