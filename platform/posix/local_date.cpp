// local_date.cpp - localtime and the locale's date format (nl_langinfo).
#include "platform/local_date.h"

#include <ctime>
#include <langinfo.h>

namespace platform {

LocalDateTime local_now() {
    LocalDateTime now;
    time_t seconds = time(nullptr);
    struct tm t;
    if (localtime_r(&seconds, &t) == nullptr) return now;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
    now.year = t.tm_year + 1900;
    now.month = t.tm_mon + 1;
    now.day = t.tm_mday;
    now.hour = t.tm_hour;
    now.minute = t.tm_min;
    now.second = t.tm_sec;
    return now;
}

// D_FMT follows the program's current LC_TIME setting, which is "C" until setlocale changes it.
int locale_date_order() { return date_order_of_format(nl_langinfo(D_FMT)); }

} // namespace platform
