/*
 * Parses and formats date-times in the RFC 3339 form. parse first checks the fixed-width
 * "YYYY-MM-DDTHH:MM:SS" part character by character, then reads each numeric field against its
 * range and the day against its month's length. It then reads an optional fraction of a second
 * into nanoseconds and a required offset, and refuses anything left over. to_string writes the
 * fields back in a normalised form that parse accepts again.
 */
#include "update/rfc3339.h"

#include <cstdio>

namespace lindevaart::update {
namespace {

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Expects month in 1..12; parse calls this only after the month range check has passed.
  return month == 2 && is_leap(year) ? 29 : Days[month - 1];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number written by `count` digits at `at`, or -1.
int number_at(std::string_view text, std::size_t at, std::size_t count) {
  // Reading past the end gives -1, which is below the low bound of every field and offset part.
  if (text.size() < at + count) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

struct Field {
  std::size_t at, count;
  int low, high;
  const char* name;
};

}  // namespace

std::expected<Rfc3339Time, std::string> Rfc3339Time::parse(std::string_view text) {
  auto failure = [](std::string reason) { return std::unexpected(std::move(reason)); };
  // date-time = full-date "T" partial-time time-offset; the fixed-width part
  // is "YYYY-MM-DDTHH:MM:SS".
  constexpr std::string_view Shape = "0000-00-00T00:00:00";
  if (text.size() < Shape.size()) return failure("premature end of input");
  for (std::size_t i = 0; i < Shape.size(); ++i) {
    const char expected = Shape[i];
    const char c = text[i];
    const bool ok = expected == '0' ? is_digit(c)
                    : expected == 'T' ? (c == 'T' || c == 't')  // either case (RFC 3339 §5.6)
                                      : c == expected;
    if (!ok) return failure("unexpected character at position " + std::to_string(i));
  }
  Rfc3339Time t;
  // Each field's offset in Shape with its allowed range; second goes up to 60 so a leap second
  // parses.
  const std::pair<Field, int*> fields[] = {
      {{0, 4, 0, 9999, "year"}, &t.year},     {{5, 2, 1, 12, "month"}, &t.month},
      {{8, 2, 1, 31, "day"}, &t.day},         {{11, 2, 0, 23, "hour"}, &t.hour},
      {{14, 2, 0, 59, "minute"}, &t.minute},  {{17, 2, 0, 60, "second"}, &t.second}};
  for (const auto& [field, target] : fields) {
    *target = number_at(text, field.at, field.count);
    if (*target < field.low || *target > field.high)
      return failure(std::string("invalid ") + field.name);
  }
  // The range check allows day 31 in every month, so this catches dates like 2023-02-29 (28 days)
  // or 04-31.
  if (t.day > days_in_month(t.year, t.month)) return failure("invalid day");

  std::size_t at = Shape.size();
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t first = at;
    std::uint32_t fraction = 0;
    // At most nine digits are kept, so fraction stays at most 999999999 and fits in 32 bits.
    for (; at < text.size() && is_digit(text[at]); ++at) {
      // Digits past nanoseconds are read and dropped.
      if (at - first < 9) fraction = fraction * 10 + static_cast<std::uint32_t>(text[at] - '0');
    }
    const std::size_t count = at - first;
    // A dot with no digits after it, as in "12:00:00.Z", is refused.
    if (count == 0) return failure("invalid fraction of a second");
    // Scales to nanoseconds: ".5" gives count 1 and fraction 5, which is multiplied eight times to
    // 500000000.
    for (std::size_t i = count; i < 9; ++i) fraction *= 10;
    t.nanosecond = fraction;
  }
  // time-offset = "Z" / ("+" / "-") time-hour ":" time-minute
  if (at >= text.size()) return failure("premature end of input");
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    const int sign = text[at] == '-' ? -1 : 1;
    const int hours = number_at(text, at + 1, 2);
    const int minutes = number_at(text, at + 4, 2);
    // number_at returns -1 when the text is too short, and the size test comes before text[at + 3]
    // is read. For example, "+02:00" gives 120 and "-01:30" gives -90.
    if (text.size() < at + 6 || text[at + 3] != ':' || hours < 0 || minutes < 0)
      return failure("invalid offset");
    if (hours > 23 || minutes > 59) return failure("invalid offset");
    t.offset_minutes = sign * (hours * 60 + minutes);
    at += 6;
  } else {
    return failure("invalid offset");
  }
  if (at != text.size()) return failure("trailing input");
  return t;
}

// Fraction and offset are normalised, so "+00:00", "-00:00" and ".500" all come back as "Z" and
// ".5".
std::string Rfc3339Time::to_string() const {
  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", year, month,
                             day, hour, minute, second);
  std::string text(buffer, static_cast<std::size_t>(length));
  if (nanosecond != 0) {
    length = std::snprintf(buffer, sizeof buffer, ".%09u", nanosecond);
    std::string fraction(buffer, static_cast<std::size_t>(length));
    while (fraction.back() == '0') fraction.pop_back();
    text += fraction;
  }
  if (offset_minutes == 0) {
    text += 'Z';
  } else {
    const int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    text += buffer;
  }
  return text;
}

}  // namespace lindevaart::update
