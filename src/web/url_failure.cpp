/*
 * Turns each internal UrlFailure code into a UrlError whose text is "Invalid URL: " followed by a
 * short reason, so the returned error carries readable text rather than the enum.
 */
#include "web/url_failure.h"

namespace lindevaart::web {

UrlError to_error(UrlFailure failure) {
  const char* what = "";
  switch (failure) {
    case UrlFailure::MissingSchemeNonRelativeUrl: what = "relative URL without a usable base"; break;
    case UrlFailure::InvalidBase: what = "the base URL does not parse"; break;
    case UrlFailure::HostMissing: what = "the host is missing"; break;
    case UrlFailure::HostInvalidCodePoint: what = "the host contains a forbidden character"; break;
    case UrlFailure::DomainInvalidCodePoint: what = "the domain contains a forbidden character"; break;
    case UrlFailure::DomainToAscii: what = "the domain is not a valid international domain name"; break;
    case UrlFailure::Ipv4Invalid: what = "the IPv4 address is invalid"; break;
    case UrlFailure::Ipv6Invalid: what = "the IPv6 address is invalid"; break;
    case UrlFailure::PortInvalid: what = "the port is not a number"; break;
    case UrlFailure::PortOutOfRange: what = "the port is greater than 65535"; break;
    case UrlFailure::InvalidScheme: what = "the scheme is invalid"; break;
    case UrlFailure::InputTooLong: what = "the input is too long"; break;
  }
  // For example UrlFailure::PortOutOfRange yields "Invalid URL: the port is greater than 65535"; a
  // value that matches no case keeps the empty reason and gets the prefix alone.
  return UrlError{std::string("Invalid URL: ") + what};
}

}  // namespace lindevaart::web
