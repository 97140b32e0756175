// Parses every input of urltestdata.json with its base, the way
// `new URL(input, base)` does (the base text is parsed on every call), and
// reports nanoseconds per URL and heap allocations per parse. The matching
// Node.js loop is url_bench.mjs; run.sh runs both and prints the ratio.
//
// Output, one "key value" per line: the data file, the case counts, ns/URL
// for all and for the valid inputs, and allocation counts.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "web/url.h"

// Every heap allocation of the process goes through here while counting.
static std::atomic<bool> g_counting{false};
static std::size_t g_allocations = 0;

void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using lindevaart::web::Url;

struct Case {
  std::string input;
  std::optional<std::string> base;
};

// One call as `new URL(input, base)` makes it: base text, then input.
std::size_t parse_one(const Case& c) {
  auto url = c.base ? Url::parse(c.input, *c.base) : Url::parse(c.input);
  return url ? url->href().size() : 1;
}

double best_ns_per_url(const std::vector<Case>& cases, int rounds, int repeats) {
  double best = 1e300;
  std::size_t sink = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r)
      for (const Case& c : cases) sink += parse_one(c);
    const auto elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start);
    best = std::min(best, elapsed.count() / (static_cast<double>(repeats) * cases.size()));
  }
  if (sink == 0) std::puts("");  // keeps the work observable
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : LINDEVAART_WPT_DIR "/urltestdata.json";
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  const auto data = nlohmann::json::parse(file);
  std::vector<Case> all, valid;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    Case c{entry.at("input").get<std::string>(), std::nullopt};
    if (!entry.at("base").is_null()) c.base = entry.at("base").get<std::string>();
    all.push_back(c);
    if (!entry.value("failure", false)) valid.push_back(c);
  }

  // Allocations: one parse of input (base parsed beforehand, as an
  // application holding a base URL would), and one `new URL(input, base)`.
  std::size_t total = 0, max_one = 0, total_with_base_text = 0, total_valid = 0, valid_parses = 0;
  for (const Case& c : all) {
    std::optional<Url> base;
    if (c.base) {
      auto parsed = Url::parse(*c.base);
      if (!parsed) continue;
      base = *parsed;
    }
    g_allocations = 0;
    g_counting = true;
    auto url = Url::parse(c.input, base ? &*base : nullptr);
    g_counting = false;
    total += g_allocations;
    if (url) {
      total_valid += g_allocations;
      ++valid_parses;
    }
    if (std::getenv("URL_BENCH_SHOW") && g_allocations > 2)
      std::fprintf(stderr, "%zu allocations: %s\n", g_allocations, nlohmann::json(c.input).dump().c_str());
    max_one = std::max(max_one, g_allocations);
    g_allocations = 0;
    g_counting = true;
    const std::size_t size = parse_one(c);
    g_counting = false;
    total_with_base_text += g_allocations;
    if (size == 0) std::puts("");
  }

  const double all_ns = best_ns_per_url(all, 7, 40);
  const double valid_ns = best_ns_per_url(valid, 7, 40);
  std::printf("data %s\n", path.c_str());
  std::printf("cases %zu\n", all.size());
  std::printf("valid_cases %zu\n", valid.size());
  std::printf("ns_per_url_all %.1f\n", all_ns);
  std::printf("ns_per_url_valid %.1f\n", valid_ns);
  std::printf("allocations_per_parse %.3f\n", static_cast<double>(total) / all.size());
  std::printf("max_allocations_per_parse %zu\n", max_one);
  std::printf("allocations_per_successful_parse %.3f\n", static_cast<double>(total_valid) / valid_parses);
  std::printf("allocations_per_parse_with_base_text %.3f\n", static_cast<double>(total_with_base_text) / all.size());
  return 0;
}
