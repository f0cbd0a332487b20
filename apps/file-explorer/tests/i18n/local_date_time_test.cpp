/*
 * Checks that LocalDateTime::local() turns an instant in seconds plus a UTC offset in seconds into
 * a proleptic Gregorian year, month, day and seconds of day, including instants before 1970 and
 * before year 1, and that extreme inputs never push those fields out of range.
 */
#include "i18n/local_date_time.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using files::i18n::LocalDateTime;

TEST(LocalDateTime, CivilDateIsProlepticGregorianAlsoBeforeTheEpoch)
{
    struct Row {
        const char* name;
        int64_t seconds;
        int32_t offset;
        int64_t year;
        unsigned month, day, seconds_of_day;
    };
    // The local instant is seconds plus offset, with days floored rather than cut toward zero. For
    // example, 86399 + 1 = 86400 is midnight starting 2 January 1970, and 0 − 3600 = −3600 lands
    // 86400 − 3600 = 82800 seconds into 31 December 1969.
    const Row rows[] = {
        {"epoch", 0, 0, 1970, 1, 1, 0},
        {"one second before the epoch", -1, 0, 1969, 12, 31, 86399},
        {"an offset carries into the next day", 86399, 1, 1970, 1, 2, 0},
        {"a negative offset goes back a day", 0, -3600, 1969, 12, 31, 82800},
        {"leap day of a 400-year century", 951782400, 0, 2000, 2, 29, 0},
        {"1900 has no leap day", -2203891200, 0, 1900, 3, 1, 0},
        {"first day of year 1", -62135596800, 0, 1, 1, 1, 0},
        {"year 0 is a leap year", -62162121600, 0, 0, 2, 29, 0},
        {"year -1", -62198755200, 43200, -1, 1, 1, 43200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto civil = LocalDateTime {row.seconds, 0, row.offset}.local();
        EXPECT_EQ(civil.year, row.year);
        EXPECT_EQ(civil.month, row.month);
        EXPECT_EQ(civil.day, row.day);
        EXPECT_EQ(civil.seconds_of_day, row.seconds_of_day);
    }
}

TEST(LocalDateTime, ExtremeInstantsAndOffsetsStayInRange)
{
    // Any overflow on the way would stop the run under UBSan.
    for (int64_t seconds : {std::numeric_limits<int64_t>::min(), int64_t(-1), std::numeric_limits<int64_t>::max()}) {
        // Every extreme instant is paired with every extreme offset, where a plain sum such as
        // int64 max plus int32 max does not fit in 64 bits. Only the ranges of the fields are
        // checked, not a date.
        for (int32_t offset : {std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max()}) {
            auto civil = LocalDateTime {seconds, 0, offset}.local();
            EXPECT_GE(civil.month, 1u);
            EXPECT_LE(civil.month, 12u);
            EXPECT_GE(civil.day, 1u);
            EXPECT_LE(civil.day, 31u);
            EXPECT_LT(civil.seconds_of_day, 86400u);
        }
    }
}

}
