#pragma once
// Date-times in the form of RFC 3339 §5.6 ("2024-05-01T12:00:00Z",
// "2024-05-01T14:00:00.5+02:00").
#include <cstdint>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace lindevaart::update {

struct Rfc3339Time {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;  // second 60 is a leap second
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC

  // The reason is a short text for "invalid value for `pub_date`: {reason}".
  [[nodiscard]] static std::expected<Rfc3339Time, std::string> parse(std::string_view text);
  // The normalised form: fraction as given by its value, offset "Z" for zero.
  [[nodiscard]] std::string to_string() const;

  friend bool operator==(const Rfc3339Time&, const Rfc3339Time&) = default;
};

}  // namespace lindevaart::update
