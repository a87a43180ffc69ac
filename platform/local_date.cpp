// local_date.cpp - localtime and the locale's date format (nl_langinfo).
#include "platform/local_date.h"

#include <ctime>
#include <langinfo.h>

namespace platform {

LocalDateTime local_now() {
    LocalDateTime now;
    time_t seconds = time(nullptr);
    struct tm t;
    // On failure the caller gets the all-zero default, recognisable by month 0 and day 0, which no
    // real date has.
    if (localtime_r(&seconds, &t) == nullptr) return now;
    // struct tm counts years from 1900 and months from 0, so 99 and 11 become 1999 and 12.
    now.year = t.tm_year + 1900;
    now.month = t.tm_mon + 1;
    now.day = t.tm_mday;
    now.hour = t.tm_hour;
    now.minute = t.tm_min;
    now.second = t.tm_sec;
    return now;
}

int date_order_of_format(const char* format) {
    for (const char* p = format; p && *p; ++p) {
        if (*p != '%') continue;
        ++p;
        // Flags and widths of glibc's extended notation ("%-d", "%Ey").
        while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#' || *p == 'E' ||
               *p == 'O')
            ++p;
        switch (*p) {
        case 'd': case 'e': return date_order_day_first;
        case 'm': case 'b': case 'B': case 'h': case 'D': return date_order_month_first;
        case 'y': case 'Y': case 'C': case 'F': case 'G': case 'g': return date_order_year_first;
        // The format ended right after a '%'; returning here keeps the loop's ++p from stepping
        // past the terminator.
        case '\0': return date_order_month_first;
        // Conversions such as %a or %% don't settle the order, so "%a %d %b" goes on to %d and
        // gives day first.
        default: break;
        }
    }
    // Also reached for a null or empty format.
    return date_order_month_first;
}

int locale_date_order() { return date_order_of_format(nl_langinfo(D_FMT)); }

} // namespace platform
