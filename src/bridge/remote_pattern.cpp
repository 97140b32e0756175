/*
 * Parses a URL pattern text twice: first as written, then again from its components. On the second
 * parse an empty or root pathname, and an empty search or hash, become "*", so a bare origin
 * matches every address under it. Copies share the built pattern through a shared_ptr to const.
 */
#include "bridge/remote_pattern.h"

#include "web/url.h"
#include "web/url_pattern.h"

namespace lindevaart::bridge {

RemotePattern::RemotePattern(std::string source, std::shared_ptr<const web::UrlPattern> pattern)
    : m_source(std::move(source)), m_pattern(std::move(pattern)) {}

Result<RemotePattern> RemotePattern::parse(std::string_view text) {
  auto parsed = web::UrlPattern::create(text);
  if (!parsed) return fail("URL pattern \"" + std::string(text) + "\": " + parsed.error().message);

  // Rebuild from the components, widening what the text left open: an origin
  // such as "https://host" stands for every address under it.
  web::UrlPatternInit init;
  init.protocol = std::string(parsed->protocol());
  init.username = std::string(parsed->username());
  init.password = std::string(parsed->password());
  init.hostname = std::string(parsed->hostname());
  init.port = std::string(parsed->port());
  const std::string pathname(parsed->pathname());
  init.pathname = pathname.empty() || pathname == "/" ? std::string("*") : pathname;
  const std::string search(parsed->search());
  init.search = search.empty() ? std::string("*") : search;
  const std::string hash(parsed->hash());
  init.hash = hash.empty() ? std::string("*") : hash;

  auto widened = web::UrlPattern::create(init);
  // Errors from the rebuilt pattern still quote the text the caller gave.
  if (!widened)
    return fail("URL pattern \"" + std::string(text) + "\": " + widened.error().message);
  return RemotePattern(std::string(text),
                       std::make_shared<const web::UrlPattern>(std::move(*widened)));
}

bool RemotePattern::matches(const web::Url& url) const { return m_pattern->test(url); }

}  // namespace lindevaart::bridge
