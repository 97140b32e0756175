#pragma once
// A remote origin pattern: a URL Pattern (WHATWG URL Pattern Standard) made
// from a URL text, matching whole URLs component by component.
#include <memory>
#include <string>
#include <string_view>

#include "support/error.h"

namespace lindevaart::web { class Url; class UrlPattern; }

namespace lindevaart::bridge {

class RemotePattern {
 public:
  // `text` is a constructor string such as "https://example.com". When it
  // gives no search, or an empty one, the search component is "*"; the same
  // for the hash; when it gives no path, an empty one or "/", the pathname
  // component is "*". Matching is case-sensitive.
  [[nodiscard]] static Result<RemotePattern> parse(std::string_view text);

  [[nodiscard]] bool matches(const web::Url& url) const;
  [[nodiscard]] const std::string& source() const { return m_source; }

 private:
  RemotePattern(std::string source, std::shared_ptr<const web::UrlPattern> pattern);

  std::string m_source;
  std::shared_ptr<const web::UrlPattern> m_pattern;
};

}  // namespace lindevaart::bridge
