// local_date.h - the local date and time, and the order in which the
// user's locale writes a date.
#pragma once

namespace platform {

struct LocalDateTime {
    int year = 0;   // e.g. 1999
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    int hour = 0, minute = 0, second = 0;
};

LocalDateTime local_now();

// Date orders as DOS country settings numbered them.
constexpr int date_order_month_first = 0;
constexpr int date_order_day_first = 1;
constexpr int date_order_year_first = 2;

// The order of day, month and year in the date format of LC_TIME (the
// program must have called setlocale for it to count).
int locale_date_order();

// The order a date format in strftime notation gives: whichever of day,
// month and year appears first decides (%D is month first, %F year first).
int date_order_of_format(const char* format);

} // namespace platform
