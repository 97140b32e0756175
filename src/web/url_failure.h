#pragma once
// Internal: why the URL parser failed, named after the validation errors of
// https://url.spec.whatwg.org/#validation-error that end parsing.
#include <cstdint>

#include "web/url.h"

namespace lindevaart::web {

enum class UrlFailure : std::uint8_t {
  MissingSchemeNonRelativeUrl,
  InvalidBase,
  HostMissing,
  HostInvalidCodePoint,
  DomainInvalidCodePoint,
  DomainToAscii,
  Ipv4Invalid,
  Ipv6Invalid,
  PortInvalid,
  PortOutOfRange,
  InvalidScheme,
  InputTooLong,
};

[[nodiscard]] UrlError to_error(UrlFailure failure);

}  // namespace lindevaart::web
