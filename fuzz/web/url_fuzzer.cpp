// libFuzzer target for the URL parser, its setters, domain to ASCII and the
// percent-encoding helpers. Beyond "no crash, no sanitizer report" it checks
// what must hold for every URL: the serialization parses back to itself and
// is exactly the components put together, and what a setter leaves behind
// is such a URL too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/percent.h"
#include "web/url.h"

namespace {

using lindevaart::web::HostKind;
using lindevaart::web::Url;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string assemble(const Url& url) {
  std::string out = url.protocol();
  const std::string path = url.pathname();
  if (url.host_kind() != HostKind::None) {
    out += "//";
    if (url.includes_credentials()) {
      out += url.username();
      if (!url.password().empty()) out += ":" + url.password();
      out += "@";
    }
    out += url.host();
  } else if (!url.has_opaque_path() && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    out += "/.";
  }
  out += path;
  if (auto query = url.query()) out += "?" + std::string(*query);
  if (auto fragment = url.fragment()) out += "#" + std::string(*fragment);
  return out;
}

void check(const Url& url) {
  require(assemble(url) == url.href());
  require(lindevaart::web::is_valid_utf8(url.href()));
  auto again = Url::parse(url.href());
  require(again.has_value());
  require(again->href() == url.href());
  require(again->origin() == url.origin());
}

Url make(std::string_view text) { return *Url::parse(text); }

}  // namespace

// The first byte picks a base URL and a setter; the rest is the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned selector = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  static const Url bases[] = {
      make("http://user:pass@example.com:8080/a/b?q#f"),
      make("file:///C:/dir/file"),
      make("sc://host/path/x"),
      make("sc:opaque?q"),
      make("sc:/.//p"),
  };
  const Url& base = bases[selector % 5];

  if (auto url = Url::parse(input)) check(*url);
  if (auto url = Url::parse(input, &base)) check(*url);

  Url url = base;
  switch ((selector / 5) % 12) {
    case 0: url.set_protocol(input); break;
    case 1: url.set_username(input); break;
    case 2: url.set_password(input); break;
    case 3: url.set_host(input); break;
    case 4: url.set_hostname(input); break;
    case 5: url.set_port(input); break;
    case 6: url.set_pathname(input); break;
    case 7: url.set_search(input); break;
    case 8: url.set_hash(input); break;
    case 9: url.set_href(input); break;
    case 10: (void)lindevaart::web::domain_to_ascii(input, selector & 1); break;
    default: {
      require(lindevaart::web::is_valid_utf8(lindevaart::web::utf8_lossy(input)));
      // Only the sets that hold "%" encode reversibly.
      const auto set = (selector & 1) ? lindevaart::web::PercentEncodeSet::Component
                                      : lindevaart::web::PercentEncodeSet::FormUrlencoded;
      require(lindevaart::web::percent_decode(lindevaart::web::percent_encode(input, set)) == input);
      break;
    }
  }
  check(url);
  return 0;
}
