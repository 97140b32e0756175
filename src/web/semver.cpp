/*
 * Parses SemVer 2.0.0 text into a Version, prints it back, and orders two versions. parse cuts off
 * the build part at the first '+', then the pre-release at the first '-', then splits the core at
 * its two dots. check_identifiers validates the two tails, and parse_core_number validates the
 * three numbers. The order compares the core numerically, then hands the pre-release and build
 * lists to compare_identifier_lists, which walks the dot-separated identifiers in step and passes
 * each pair to compare_identifier. No core number may carry a leading zero, so to_string gives
 * back the exact text of any successful parse.
 */
#include "web/semver.h"

#include <algorithm>
#include <charconv>

namespace lindevaart::web {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), is_digit);
}

// <numeric identifier> of SemVer 2.0.0: "0" or digits without a leading zero.
std::expected<std::uint64_t, std::string> parse_core_number(std::string_view text,
                                                            const char* what) {
  // Empty text fails here too, since is_numeric needs at least one digit; "1..3" therefore reports
  // its minor version as not a number.
  if (!is_numeric(text)) return std::unexpected(std::string(what) + " is not a number");
  if (text.size() > 1 && text[0] == '0')
    return std::unexpected(std::string(what) + " has a leading zero");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only digits reach this point, so the one failure left is a value above the std::uint64_t
  // maximum.
  if (ec != std::errc() || end != text.data() + text.size())
    return std::unexpected(std::string(what) + " is too large");
  return value;
}

enum class Part { Pre, Build };

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric pre-release
// identifiers must not carry leading zeros (build identifiers may).
std::expected<void, std::string> check_identifiers(std::string_view text, Part part) {
  const char* name = part == Part::Pre ? "pre-release" : "build metadata";
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    // With no dot left, npos as the count takes the rest of the text.
    std::string_view id = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // An empty tail, a leading dot, a doubled dot or a trailing dot all end here: with "rc." the
    // last start equals text.size(), which yields an empty identifier.
    if (id.empty()) return std::unexpected(std::string("empty identifier in ") + name);
    if (!std::all_of(id.begin(), id.end(), is_identifier_char))
      return std::unexpected(std::string("invalid character in ") + name);
    // Build identifiers skip this check, so "+001" passes while "-001" fails; a lone "0" is
    // accepted in both parts.
    if (part == Part::Pre && is_numeric(id) && id.size() > 1 && id[0] == '0')
      return std::unexpected(std::string("leading zero in numeric ") + name + " identifier");
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

// Numbers of any length, compared as values: strip leading zeros, then the
// longer digit string is the larger; equal lengths compare by digits.
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    std::size_t i = s.find_first_not_of('0');
    // All zeros strip to empty, so "0" and "000" compare equal. Example: "010" against "9" becomes
    // "10" against "9", and two digits beat one, so the answer is greater.
    return i == std::string_view::npos ? std::string_view() : s.substr(i);
  };
  std::string_view sa = strip(a), sb = strip(b);
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  return sa.compare(sb) <=> 0;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b, Part part) {
  bool na = is_numeric(a), nb = is_numeric(b);
  if (na && nb) {
    auto by_value = compare_digits(a, b);
    if (by_value != 0) return by_value;
    // Equal values: in build metadata "01" and "1" differ; fewer characters is lower.
    return part == Part::Build ? a.size() <=> b.size() : std::strong_ordering::equal;
  }
  // A numeric identifier ranks below an alphanumeric one: "1" < "alpha".
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;  // byte order, a prefix is lower
}

std::strong_ordering compare_identifier_lists(std::string_view a, std::string_view b, Part part) {
  std::size_t ia = 0, ib = 0;
  while (true) {
    std::size_t da = a.find('.', ia), db = b.find('.', ib);
    std::string_view ida = a.substr(ia, da == std::string_view::npos ? da : da - ia);
    std::string_view idb = b.substr(ib, db == std::string_view::npos ? db : db - ib);
    if (auto c = compare_identifier(ida, idb, part); c != 0) return c;
    // The lists are equal up to here; the one that ran out first is lower, so "rc" < "rc.1".
    bool end_a = da == std::string_view::npos, end_b = db == std::string_view::npos;
    if (end_a || end_b) {
      if (end_a && end_b) return std::strong_ordering::equal;
      return end_a ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    ia = da + 1;
    ib = db + 1;
  }
}

}  // namespace

std::expected<Version, std::string> Version::parse(std::string_view text) {
  Version v;
  // The build part is cut off first, so a '-' inside it ("1.0.0+exp-1") is not taken for a
  // pre-release; the pre-release itself may hold '-' ("1.0.0-rc-1" gives pre "rc-1").
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    // Build errors are reported before pre-release and core errors.
    if (auto ok = check_identifiers(build, Part::Build); !ok) return std::unexpected(ok.error());
    v.build = build;
    text = text.substr(0, plus);
  }
  std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    std::string_view pre = text.substr(dash + 1);
    if (auto ok = check_identifiers(pre, Part::Pre); !ok) return std::unexpected(ok.error());
    v.pre = pre;
    text = text.substr(0, dash);
  }
  std::size_t dot1 = text.find('.');
  std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || text.find('.', dot2 + 1) != std::string_view::npos)
    return std::unexpected(std::string("expected major.minor.patch"));
  auto major = parse_core_number(text.substr(0, dot1), "major version");
  if (!major) return std::unexpected(major.error());
  auto minor = parse_core_number(text.substr(dot1 + 1, dot2 - dot1 - 1), "minor version");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parse_core_number(text.substr(dot2 + 1), "patch version");
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string Version::to_string() const {
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre.empty()) out += '-' + pre;
  if (!build.empty()) out += '+' + build;
  return out;
}

// Example order: 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0 < 1.0.0+build.
std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // SemVer 2.0.0 §11.3: a version without pre-release ranks above one with it.
  if (a.pre.empty() != b.pre.empty())
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Both pre-releases are non-empty here, because a mismatch has already returned.
  if (!a.pre.empty()) {
    if (auto c = compare_identifier_lists(a.pre, b.pre, Part::Pre); c != 0) return c;
  }
  // The updater's rule beyond SemVer: build metadata breaks the remaining tie,
  // and no build part ranks below any build part.
  if (a.build.empty() != b.build.empty())
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  if (a.build.empty()) return std::strong_ordering::equal;
  // Part::Build ranks "1" below "01", so operator== treats "1.0.0+1" and "1.0.0+01" as different
  // versions.
  return compare_identifier_lists(a.build, b.build, Part::Build);
}

std::string_view strip_leading_v(std::string_view text) {
  // Only lower-case 'v' is dropped, so "V1.0.0" stays as it is; text made only of 'v's, or empty
  // text, gives an empty view.
  std::size_t i = text.find_first_not_of('v');
  return i == std::string_view::npos ? std::string_view() : text.substr(i);
}

}  // namespace lindevaart::web
