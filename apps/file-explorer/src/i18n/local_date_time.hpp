#pragma once

#include <cstdint>

namespace files::i18n {

// A modification time as the local clock showed it: the instant (seconds and nanoseconds since
// the Unix epoch, UTC) and the local zone's UTC offset at that instant. Ordering by instant is
// ordering by date, then seconds of the day, then nanoseconds, all in UTC.
struct LocalDateTime {
    int64_t unix_seconds = 0;
    uint32_t nanoseconds = 0;
    int32_t utc_offset_seconds = 0;

    struct Civil {
        int64_t year;
        unsigned month;  // 1…12
        unsigned day;    // 1…31
        unsigned seconds_of_day;
    };
    // The local calendar date and time of day.
    Civil local() const;

    bool operator==(const LocalDateTime&) const = default;
};

}
