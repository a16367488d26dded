#include <Bedrock/OMTime.h>

#include <testing/WarnProbe.h>

#include <gtest/gtest.h>
#include <testing/FakeClock.h>

#include <cstring>
#include <ctime>
#include <string>

using vltest::WarnProbe;

namespace {

std::string Fields(const OM::OMTime& t) {
    char b[96];
    std::snprintf(b, sizeof b, "%d-%d-%d %d:%d:%d w%d y%d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.weekDay, t.yearDay);
    return b;
}

}  // namespace

// Stamps and calendar fields at time zone 8 (and 0), both directions. month
// and day count from 0.
TEST(OMTime, ConversionsBothWays) {
    const struct {
        std::int64_t stamp;
        int tz;
        const char* fields;
    } cases[] = {
        {0, 8, "1970-0-0 8:0:0 w4 y0"},
        {0, 0, "1970-0-0 0:0:0 w4 y0"},
        {1709170200, 8, "2024-1-28 9:30:0 w4 y59"},     // 2024-02-29 09:30 (+8)
        {951868800, 0, "2000-2-0 0:0:0 w3 y60"},        // 2000-03-01, leap century
        {4107542400, 0, "2100-2-0 0:0:0 w1 y59"},       // 2100-03-01, no leap day
        {946684799, 8, "2000-0-0 7:59:59 w6 y0"},       // last second of 1999 UTC
        {1703980800 - 8 * 3600, 8, "2023-11-30 0:0:0 w0 y364"},
        {2147483648, 0, "2038-0-18 3:14:8 w2 y18"},     // past 32-bit seconds
        {-1, 0, "1969-11-30 23:59:59 w3 y364"},
    };
    for (const auto& c : cases) {
        OM::OMTime t{};
        OM::TimeStampToOMTime(c.stamp, &t, c.tz);
        EXPECT_EQ(Fields(t), c.fields) << c.stamp;
        EXPECT_EQ(OM::OMTimeToTimeStamp(t, c.tz), c.stamp) << c.fields;

        tm raw{};
        OM::TimeStampToTime(c.stamp, &raw, c.tz);
        EXPECT_EQ(raw.tm_year + 1900, t.year);
        EXPECT_EQ(raw.tm_mon, t.month);
        EXPECT_EQ(raw.tm_mday, t.day + 1);
        EXPECT_EQ(raw.tm_wday, t.weekDay);
        EXPECT_EQ(raw.tm_isdst, 0);
        EXPECT_EQ(OM::TimeToTimeStamp(raw, c.tz), c.stamp);
    }
    // No normalisation: a second of 75 simply adds 75; weekDay and yearDay are ignored.
    const OM::OMTime odd{1970, 0, 0, 0, 0, 75, 6, 200};
    EXPECT_EQ(OM::OMTimeToTimeStamp(odd, 0), 75);
    WarnProbe probe;
    OM::TimeStampToOMTime(0, nullptr, 8);  // refused, no crash
    OM::TimeStampToTime(0, nullptr, 8);
    EXPECT_EQ(probe.Count(), 2);
}

TEST(OMTime, MonthLastDays) {
    const struct {
        int year, month, lastDay, lastWDay;
    } cases[] = {
        {2023, 1, 27, 2}, {2024, 1, 28, 4}, {2000, 1, 28, 2}, {1900, 1, 27, 3},
        {2024, 0, 30, 3}, {2024, 3, 29, 2}, {2024, 11, 30, 2},
        {-1, 0, -1, -1},  {2024, 12, -1, -1}, {2024, -1, -1, -1},
    };
    for (const auto& c : cases) {
        // Bad arguments are one failed check per call.
        const int reports = c.lastDay < 0 ? 1 : 0;
        WarnProbe probe;
        EXPECT_EQ(OM::GetYearMonthLastDay(c.year, c.month), c.lastDay) << c.year << "/" << c.month;
        EXPECT_EQ(probe.Count(), reports) << c.year << "/" << c.month;
        EXPECT_EQ(OM::GetYearMonthLastWDay(c.year, c.month), c.lastWDay)
            << c.year << "/" << c.month;
        EXPECT_EQ(probe.Count(), 2 * reports) << c.year << "/" << c.month;
    }
}

TEST(OMTime, FullTimeTexts) {
    const std::int64_t moment = 1709170200;  // 2024-02-29 09:30:00 at +8
    const struct {
        const char* text;
        std::int64_t stamp;
    } cases[] = {
        {"2024-02-29 09:30:00", moment},
        {"2024/02/29 09:30:00", moment},
        {"2024.02.29 09:30:00", moment},
        {"20240229 09:30:00", moment},
        {"1970-01-01 08:00:00", 0},
        {"2024-12-31 23:59:59", 1735660799},
        // Refused shapes.
        {"2024-02/29 09:30:00", 0},
        {"2024:02:29 09:30:00", 0},
        {"2024-02-29T09:30:00", 0},
        {"2024-02-29 09-30-00", 0},
        {"2024-02-29 9:30:00", 0},
        {"20240229T09:30:00", 0},
        {"2024-02-29 09:30:0a", 0},
        {"2024-02-29 -0:30:00", 0},
        {"", 0},
        // Fields out of range.
        {"2024-00-10 09:30:00", 0},
        {"2024-13-10 09:30:00", 0},
        {"2024-01-00 09:30:00", 0},
        {"2024-01-45 09:30:00", 0},
        {"2023-02-29 09:30:00", 0},
        {"2024-04-31 09:30:00", 0},
        {"2024-01-10 99:30:00", 0},
        {"2024-01-10 24:00:00", 0},
        {"2024-01-10 09:60:00", 0},
        {"2024-01-10 09:30:60", 0},
        {"20241301 09:30:00", 0},
    };
    for (const auto& c : cases) {
        // Every refused text is one failed check; 0 is also a moment.
        const bool refused = c.stamp == 0 && std::strcmp(c.text, "1970-01-01 08:00:00") != 0;
        WarnProbe probe;
        EXPECT_EQ(OM::FullTimeStrToTimeStamp(c.text, 8), c.stamp) << c.text;
        EXPECT_EQ(probe.Count(), refused ? 1 : 0) << c.text;
    }
    WarnProbe probe;
    EXPECT_EQ(OM::FullTimeStrToTimeStamp(nullptr, 8), 0);
    EXPECT_EQ(probe.Count(), 1);
    EXPECT_EQ(OM::FullTimeStrToTimeStamp("2024-02-29 09:30:00", 0), moment + 8 * 3600);
}

TEST(OMTime, TimeTextFormats) {
    const std::int64_t moment = 1709170200 + 7;  // 2024-02-29 09:30:07 at +8
    const struct {
        OM::OMTimeFmtType type;
        const char* sep;
        const char* text;
    } cases[] = {
        {OM::OMTimeFmt_HMS, "-", "09:30:07"},
        {OM::OMTimeFmt_MD, "/", "02/29"},
        {OM::OMTimeFmt_MD_HMS, "-", "02-29 09:30:07"},
        {OM::OMTimeFmt_YMD, "", "20240229"},
        {OM::OMTimeFmt_YMD_HMS, ".", "2024.02.29 09:30:07"},
        {OM::OMTimeFmt_YMD, " - ", "2024 - 02 - 29"},
    };
    for (const auto& c : cases) {
        char out[OM::OM_TIME_STR_CAPACITY];
        std::memset(out, 'x', sizeof out);
        ASSERT_TRUE(OM::TimeStampToTimeStr(moment, out, c.type, c.sep, 8)) << c.text;
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(out[sizeof out - 1], 0);
    }
    char out[OM::OM_TIME_STR_CAPACITY];
    ASSERT_TRUE(OM::TimeStampToTimeStr(0, out, OM::OMTimeFmt_YMD, "-", 0));
    EXPECT_STREQ(out, "1970-01-01");

    WarnProbe probe;
    EXPECT_FALSE(OM::TimeStampToTimeStr(0, out, static_cast<OM::OMTimeFmtType>(5), "-", 0));
    EXPECT_FALSE(OM::TimeStampToTimeStr(0, out, OM::OMTimeFmt_YMD, nullptr, 0));
    EXPECT_FALSE(OM::TimeStampToTimeStr(0, nullptr, OM::OMTimeFmt_YMD, "-", 0));
    EXPECT_EQ(probe.Count(), 3);
    // A text that would be cut is refused, and nothing of it stays.
    const std::string longSep(70, '-');
    EXPECT_FALSE(OM::TimeStampToTimeStr(0, out, OM::OMTimeFmt_YMD, longSep.c_str(), 0));
    EXPECT_STREQ(out, "");
}

TEST(OMTime, ClockReadsAgree) {
    const std::int64_t before = OM::GetMicroTimeStamp();
    const std::int64_t seconds = OM::GetTimeStamp();
    const std::int64_t millis = OM::GetMilliTimeStamp();
    const double floating = OM::GetFloatTimeStamp();
    const std::int64_t after = OM::GetMicroTimeStamp();
    EXPECT_GT(seconds, 1700000000);  // later than 2023
    EXPECT_LE(before / 1000000, seconds);
    EXPECT_LE(seconds, after / 1000000);
    EXPECT_LE(before / 1000, millis);
    EXPECT_LE(millis, after / 1000);
    EXPECT_GE(floating, static_cast<double>(before) / 1e6 - 1e-6);
    EXPECT_LE(floating, static_cast<double>(after) / 1e6 + 1e-6);
    WarnProbe probe;
    OM::OMSleep(0);  // refused, returns at once
    EXPECT_EQ(probe.Count(), 1);
}

TEST(OMTime, ServerTime) {
    // Before any set the server stamp follows the local clock; a process has
    // that state only until its first set, so only the first run sees it.
    static bool neverSet = true;
    if (neverSet) {
        const std::int64_t local = OM::GetTimeStamp();
        const std::int64_t svr = OM::GetSvrTimeStamp();
        EXPECT_GE(svr, local);
        EXPECT_LE(svr, OM::GetTimeStamp());
        neverSet = false;
    }

    OM::SetSvrTimeStamp(1234567890);
    EXPECT_EQ(OM::GetSvrTimeStamp(), 1234567890);
    EXPECT_EQ(OM::GetSvrTimeStamp(), 1234567890);  // does not advance by itself
    OM::SetSvrTimeStamp(1234567899);
    EXPECT_EQ(OM::GetSvrTimeStamp(), 1234567899);

    OM::SetSvrTimeMillisDiff(-3600 * 1000);
    const std::int64_t before = OM::GetMilliTimeStamp();
    const std::int64_t svrMillis = OM::GetSvrTimeMillis();
    const std::int64_t after = OM::GetMilliTimeStamp();
    EXPECT_GE(svrMillis, before - 3600 * 1000);
    EXPECT_LE(svrMillis, after - 3600 * 1000);
    OM::SetSvrTimeMillisDiff(0);
}

// Every clock read follows the platform clock, so tests can set the time.
TEST(OMTime, ClockReadsFollowThePlatformClock) {
    vltest::FakeClock clock(1709170200123);  // 2024-02-29 01:30:00.123 UTC
    EXPECT_EQ(OM::GetTimeStamp(), 1709170200);
    EXPECT_EQ(OM::GetMilliTimeStamp(), 1709170200123);
    EXPECT_EQ(OM::GetMicroTimeStamp(), 1709170200123000);
    EXPECT_DOUBLE_EQ(OM::GetFloatTimeStamp(), 1709170200.123);
    clock.Advance(1877);
    EXPECT_EQ(OM::GetTimeStamp(), 1709170202);
    EXPECT_EQ(OM::GetMilliTimeStamp(), 1709170202000);
    OM::SetSvrTimeMillisDiff(2500);
    EXPECT_EQ(OM::GetSvrTimeMillis(), 1709170204500);
    OM::SetSvrTimeMillisDiff(0);
}
