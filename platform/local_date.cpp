// local_date.cpp - the date order a strftime format gives: the part of the
// locale's date order that is plain text work. The clock and the locale are
// read by the system's backend (posix/local_date.cpp, windows/local_date.cpp).
#include "platform/local_date.h"

namespace platform {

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

} // namespace platform
