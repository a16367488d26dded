// Time for the whole client: clock reads, calendar conversions for a time
// zone given in whole hours east of UTC (never the runtime's zone database),
// the fixed date-time texts of the protocols, and the process-wide server
// time.
#pragma once

#include <Bedrock/BedrockExport.h>

#include <cstdint>

struct tm;

namespace OM {

// Calendar fields. month and day count from 0: 2024-03-05 is month 2, day 4.
// weekDay (0 = Sunday) and yearDay (from 0) are filled only by conversions
// from a time stamp.
struct OMTime {
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int32_t weekDay;
    std::int32_t yearDay;
};

// Shapes of OM::TimeStampToTimeStr.
enum OMTimeFmtType {
    OMTimeFmt_HMS = 0,          // "HH:MM:SS"
    OMTimeFmt_MD = 1,           // "MM<sep>DD"
    OMTimeFmt_MD_HMS = 2,       // "MM<sep>DD HH:MM:SS"
    OMTimeFmt_YMD = 3,          // "YYYY<sep>MM<sep>DD"
    OMTimeFmt_YMD_HMS = 4,      // "YYYY<sep>MM<sep>DD HH:MM:SS"
};

// Capacity of a date-time text buffer, in characters.
constexpr int OM_TIME_STR_CAPACITY = 128;

// Clock, since 1970-01-01 00:00 UTC.
BEDROCK_EXPORT std::int64_t GetTimeStamp();
BEDROCK_EXPORT std::int64_t GetMilliTimeStamp();
BEDROCK_EXPORT std::int64_t GetMicroTimeStamp();
BEDROCK_EXPORT double GetFloatTimeStamp();
BEDROCK_EXPORT void OMSleep(unsigned milliseconds);

// Server time, process-wide under one lock.
BEDROCK_EXPORT void SetSvrTimeMillisDiff(std::int64_t diff);
BEDROCK_EXPORT std::int64_t GetSvrTimeMillis();
BEDROCK_EXPORT void SetSvrTimeStamp(std::int64_t seconds);
// The last stamp set (it does not advance by itself); the local clock until
// the first set.
BEDROCK_EXPORT std::int64_t GetSvrTimeStamp();

// Conversions. tz is in whole hours east of UTC.
BEDROCK_EXPORT std::int64_t TimeToTimeStamp(const tm& time, int tz);
BEDROCK_EXPORT void TimeStampToTime(std::int64_t stamp, tm* out, int tz);
BEDROCK_EXPORT std::int64_t OMTimeToTimeStamp(const OMTime& time, int tz);
BEDROCK_EXPORT void TimeStampToOMTime(std::int64_t stamp, OMTime* out, int tz);
// Index (from 0) of the month's last day; -1 for a year < 0 or month
// outside 0-11.
BEDROCK_EXPORT int GetYearMonthLastDay(int year, int month);
// Weekday (0 = Sunday) of the month's last day; -1 for bad arguments.
BEDROCK_EXPORT int GetYearMonthLastWDay(int year, int month);

// "YYYY-MM-DD HH:MM:SS" (with '-', '/' or '.', the same twice) or
// "YYYYMMDD HH:MM:SS"; 0 for any other text or a field out of its range.
BEDROCK_EXPORT std::int64_t FullTimeStrToTimeStamp(const char* text, int tz);
// out holds OM_TIME_STR_CAPACITY characters; true when text was written.
BEDROCK_EXPORT bool TimeStampToTimeStr(std::int64_t stamp, char* out, OMTimeFmtType type,
                                       const char* separator, int tz);

}  // namespace OM
