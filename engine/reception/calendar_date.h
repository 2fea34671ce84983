#pragma once

// Calendar checks shared by the readers of syslog timestamps.

namespace trevalon {

inline bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

inline bool IsDateOfCalendar(int year, int month, int day) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) {
        return false;
    }
    return day <= (month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1]);
}

}  // namespace trevalon
