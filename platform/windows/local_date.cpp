// local_date.cpp - the local time and the user's date order from the
// locale's settings (LOCALE_IDATE numbers the orders as DOS did).
#include "platform/local_date.h"

#include <windows.h>

namespace platform {

LocalDateTime local_now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    LocalDateTime now;
    now.year = t.wYear;
    now.month = t.wMonth;
    now.day = t.wDay;
    now.hour = t.wHour;
    now.minute = t.wMinute;
    now.second = t.wSecond;
    return now;
}

int locale_date_order() {
    wchar_t order[4] = {0};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IDATE, order, 4) == 0) return date_order_month_first;
    switch (order[0]) {
    case L'1': return date_order_day_first;
    case L'2': return date_order_year_first;
    default: return date_order_month_first;
    }
}

} // namespace platform
