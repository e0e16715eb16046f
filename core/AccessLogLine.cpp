#include "core/AccessLogLine.h"

#include "core/AsciiCase.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// Reads the text of a field up to the next blank, moving past the blank.
bool TakeToken(std::string_view& rest, std::string_view& token) {
    const std::size_t end = rest.find(' ');
    if (end == 0 || end == std::string_view::npos)
        return false;
    token = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return true;
}

// Reads a quoted field as written, escapes kept, moving past its closing
// quote. Both servers put a backslash before a quote inside it (nginx
// writes \x22, Apache \"), and Apache one before a backslash: a quote ends
// the field when an even number of backslashes stands before it. The quote
// is looked for with memchr, as the user agent makes up most of a line.
bool TakeQuoted(std::string_view& rest, std::string_view& field) {
    if (rest.empty() || rest.front() != '"')
        return false;
    for (std::size_t from = 1; from < rest.size();) {
        const void* found = std::memchr(rest.data() + from, '"', rest.size() - from);
        if (!found)
            return false;
        const std::size_t quote =
            static_cast<std::size_t>(static_cast<const char*>(found) - rest.data());
        std::size_t backslashes = 0;
        while (quote - backslashes > 1 && rest[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0) {
            field = rest.substr(1, quote - 1);
            rest.remove_prefix(quote + 1);
            return true;
        }
        from = quote + 1;
    }
    return false;
}

bool SkipBlank(std::string_view& rest) {
    if (rest.empty() || rest.front() != ' ')
        return false;
    rest.remove_prefix(1);
    return true;
}

void Unescape(std::string_view field, std::string& out) {
    out.clear();
    if (field == "-")
        return;
    if (field.find('\\') == std::string_view::npos) {
        out.assign(field);
        return;
    }
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char next = field[i + 1];
        if (next == 'x' && i + 3 < field.size() && HexDigitValue(field[i + 2]) >= 0 &&
            HexDigitValue(field[i + 3]) >= 0) {
            out +=
                static_cast<char>(HexDigitValue(field[i + 2]) * 16 + HexDigitValue(field[i + 3]));
            i += 3;
        } else {
            out += next;
            ++i;
        }
    }
}

bool Digits(std::string_view text, std::size_t count, int& value) {
    if (text.size() < count)
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int DaysInMonth(int year, int month) {
    constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// "10/Oct/2026:13:55:36 -0700", as both servers write their local time.
bool ReadTime(std::string_view text, std::int64_t& time) {
    constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (text.size() != 26 || text[2] != '/' || text[6] != '/' || text[11] != ':' ||
        text[14] != ':' || text[17] != ':' || text[20] != ' ' ||
        (text[21] != '+' && text[21] != '-'))
        return false;
    const std::size_t monthAt = kMonths.find(text.substr(3, 3));
    if (monthAt == std::string_view::npos || monthAt % 3 != 0)
        return false;
    const int month = static_cast<int>(monthAt / 3) + 1;
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, offset = 0;
    if (!Digits(text.substr(0), 2, day) || !Digits(text.substr(7), 4, year) ||
        !Digits(text.substr(12), 2, hour) || !Digits(text.substr(15), 2, minute) ||
        !Digits(text.substr(18), 2, second) || !Digits(text.substr(22), 4, offset))
        return false;
    // A leap second is written as :60.
    if (day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 60 ||
        offset % 100 > 59)
        return false;
    const std::int64_t offsetSeconds =
        (text[21] == '-' ? -1 : 1) *
        static_cast<std::int64_t>((offset / 100) * 3600 + (offset % 100) * 60);
    const std::int64_t ofDay = std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
    time = DaysFromCivil(year, month, day) * 86400 + ofDay - offsetSeconds;
    return true;
}

} // namespace

bool ParseAccessLogLine(std::string_view text, AccessLogLine& line) {
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    std::string_view rest = text;
    std::string_view ident, user, request, referer, agent, status, bytes;
    if (!TakeToken(rest, line.client) || !TakeToken(rest, ident) || !TakeToken(rest, user))
        return false;
    if (rest.empty() || rest.front() != '[')
        return false;
    const std::size_t closing = rest.find(']');
    if (closing == std::string_view::npos || !ReadTime(rest.substr(1, closing - 1), line.time))
        return false;
    rest.remove_prefix(closing + 1);
    if (!SkipBlank(rest) || !TakeQuoted(rest, request) || !SkipBlank(rest) ||
        !TakeToken(rest, status) || !TakeToken(rest, bytes) || !TakeQuoted(rest, referer) ||
        !SkipBlank(rest) || !TakeQuoted(rest, agent))
        return false;
    if (!rest.empty() && rest.front() != ' ')
        return false;
    if (status.size() != 3 || !Digits(status, 3, line.status))
        return false;
    if (bytes != "-" && bytes.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    Unescape(referer, line.referer);
    return true;
}
