// Matching a URL pattern of the form "https://" + host against origin URLs,
// measured against parsing those URLs (the baseline, timed in the same run).
// Prints nanoseconds per URL for both and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "web/url.h"
#include "web/url_pattern.h"

using namespace lindevaart::web;
using Clock = std::chrono::steady_clock;

namespace {

// 10,000 origins as a page's Origin header gives them: some of the granted
// host, others of other hosts, schemes and ports.
std::vector<std::string> origins() {
  std::vector<std::string> out;
  out.reserve(10000);
  const char* hosts[] = {"app.lindevaart.nl", "staging.lindevaart.nl", "example.com",
                         "lindevaart.nl.evil.example", "xn--caf-dma.example", "127.0.0.1"};
  for (int i = 0; i < 10000; ++i) {
    const char* host = hosts[i % 6];
    std::string origin = (i % 7 == 3) ? "http://" : "https://";
    if (i % 6 == 2) origin += "sub" + std::to_string(i) + ".";
    origin += host;
    if (i % 11 == 5) origin += ":" + std::to_string(8000 + i % 1000);
    out.push_back(std::move(origin));
  }
  return out;
}

template <typename F>
double best_ns_per_item(std::size_t items, int rounds, F&& body) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    body();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    best = std::min(best, ns / double(items));
  }
  return best;
}

}  // namespace

int main() {
  const auto texts = origins();
  auto pattern = UrlPattern::create("https://app.lindevaart.nl");
  if (!pattern) {
    std::fprintf(stderr, "pattern: %s\n", pattern.error().message.c_str());
    return 1;
  }
  std::vector<Url> urls;
  urls.reserve(texts.size());
  for (const auto& t : texts) urls.push_back(*Url::parse(t));

  volatile std::size_t sink = 0;
  const double parse_ns = best_ns_per_item(texts.size(), 15, [&] {
    std::size_t n = 0;
    for (const auto& t : texts) n += Url::parse(t).has_value();
    sink = sink + n;
  });
  std::size_t matched = 0;
  const double match_ns = best_ns_per_item(urls.size(), 15, [&] {
    std::size_t n = 0;
    for (const auto& u : urls) n += pattern->test(u);
    matched = n;
  });
  const double exec_ns = best_ns_per_item(urls.size(), 5, [&] {
    std::size_t n = 0;
    for (const auto& u : urls) n += pattern->exec(u).has_value();
    sink = sink + n;
  });
  std::printf("url pattern \"https://app.lindevaart.nl\" against %zu origins (%zu match)\n",
              texts.size(), matched);
  std::printf("  parse URL (baseline)      %8.1f ns/URL\n", parse_ns);
  std::printf("  pattern test(parsed URL)  %8.1f ns/URL\n", match_ns);
  std::printf("  pattern exec(parsed URL)  %8.1f ns/URL\n", exec_ns);
  std::printf("  ratio parse/test          %8.1f  (goal >= 10)\n", parse_ns / match_ns);
  return 0;
}
