// Compile-time checks of the std::expected replacement that the fuzzing
// toolchain (clang-14 on libstdc++ 12) uses; built only in the fuzz preset,
// where support/expected.h selects support/expected_compat.h.
#include <string>

#include "support/expected.h"

namespace {

enum class Fault { Bad, Worse };

constexpr std::expected<int, Fault> half(int v) {
  if (v % 2 != 0) return std::unexpected(Fault::Bad);
  return v / 2;
}

static_assert(half(8).has_value() && *half(8) == 4);
static_assert(!half(3) && half(3).error() == Fault::Bad);
static_assert(half(8).and_then(half).value_or(-1) == 2);
static_assert(half(12).and_then(half).and_then(half).error() == Fault::Bad);
static_assert(half(8).transform([](int v) { return v + 1; }) == 5);
static_assert(half(3).transform_error([](Fault) { return Fault::Worse; }).error() == Fault::Worse);
static_assert(half(3).or_else([](Fault) { return std::expected<int, Fault>(7); }) == 7);
static_assert(half(3) == std::unexpected(Fault::Bad));
static_assert(half(4) != half(3));

constexpr std::expected<void, Fault> check(bool ok) {
  if (!ok) return std::unexpected(Fault::Bad);
  return {};
}
static_assert(check(true).has_value() && !check(false));
static_assert(check(true).and_then([] { return half(2); }) == 1);
static_assert(check(false).transform([] { return 1; }).error() == Fault::Bad);

}  // namespace

// Non-trivial types: the case that libstdc++'s own <expected> cannot serve.
std::expected<std::string, std::string> expected_compat_check(bool ok) {
  std::expected<std::string, std::string> value = std::string("value");
  std::expected<std::string, std::string> error = std::unexpected(std::string("error"));
  value = error;
  error = std::string("again");
  auto joined = error.and_then([](const std::string& s) -> std::expected<std::string, std::string> { return s + "!"; })
                    .transform([](std::string s) { return s.size(); })
                    .transform_error([](std::string e) { return e + "?"; });
  if (!joined || !ok) return std::unexpected(value.error());
  return std::to_string(*joined) + value.value_or("fallback") + (value ? *value : std::string());
}
