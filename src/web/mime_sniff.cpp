#include "web/mime_sniff.h"

#include <algorithm>
#include <cstring>

namespace lindevaart::web {
namespace {

using namespace std::literals;

// §3: "Reading the resource header" stops at 1445 bytes.
constexpr std::size_t ResourceHeaderLength = 1445;

bool is_whitespace_byte(unsigned char b) {
  return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}

// §4.7 "binary data byte".
bool is_binary_data_byte(unsigned char b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

unsigned char byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

enum class Leading { Exact, SkipWhitespace };

struct Signature {
  std::string_view pattern;
  std::string_view mask;  // empty: every bit counts
  std::string_view type;
  Leading leading = Leading::Exact;
};

// §6 "pattern matching algorithm".
bool matches(std::string_view input, const Signature& sig) {
  std::size_t s = 0;
  if (sig.leading == Leading::SkipWhitespace)
    while (s < input.size() && is_whitespace_byte(byte_at(input, s))) ++s;
  if (input.size() - s < sig.pattern.size()) return false;
  for (std::size_t p = 0; p < sig.pattern.size(); ++p, ++s) {
    unsigned char mask = sig.mask.empty() ? 0xFF : byte_at(sig.mask, p);
    if ((byte_at(input, s) & mask) != byte_at(sig.pattern, p)) return false;
  }
  return true;
}

// The HTML rows of §7.1: after leading whitespace, the pattern with its
// letters compared without regard to case (the rows' masks clear bit 0x20 of
// letters only), then a tag-terminating byte, 0x20 or 0x3E, which must exist.
bool matches_html(std::string_view input, std::string_view pattern) {
  std::size_t s = 0;
  while (s < input.size() && is_whitespace_byte(byte_at(input, s))) ++s;
  if (input.size() - s < pattern.size()) return false;
  for (std::size_t p = 0; p < pattern.size(); ++p, ++s) {
    unsigned char want = byte_at(pattern, p);
    unsigned char got = byte_at(input, s);
    bool letter = want >= 'A' && want <= 'Z';
    if ((letter ? (got & 0xDF) : got) != want) return false;
  }
  return s < input.size() && (input[s] == ' ' || input[s] == '>');
}

// §7.1 step 1: the scriptable rows, in table order.
constexpr std::string_view HtmlPatterns[] = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",   "<BODY",  "<BR",  "<P",  "<!--",
};

const Signature ScriptableRows[] = {
    {"<?xml"sv, {}, "text/xml"sv, Leading::SkipWhitespace},
    {"%PDF-"sv, {}, "application/pdf"sv},
};

// §7.1 step 2: rows that apply whatever the flag.
const Signature CommonRows[] = {
    {"%!PS-Adobe-"sv, {}, "application/postscript"sv},
    {"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain"sv},  // UTF-16BE byte-order mark
    {"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain"sv},  // UTF-16LE byte-order mark
    {"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, "text/plain"sv},  // UTF-8 byte-order mark
};

// §6.1 image type pattern matching.
const Signature ImageRows[] = {
    {"\x00\x00\x01\x00"sv, {}, "image/x-icon"sv},
    {"\x00\x00\x02\x00"sv, {}, "image/x-icon"sv},
    {"BM"sv, {}, "image/bmp"sv},
    {"GIF87a"sv, {}, "image/gif"sv},
    {"GIF89a"sv, {}, "image/gif"sv},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
     "image/webp"sv},
    {"\x89PNG\r\n\x1A\n"sv, {}, "image/png"sv},
    {"\xFF\xD8\xFF"sv, {}, "image/jpeg"sv},
};

// §6.2 audio or video type pattern matching (the table part).
constexpr std::string_view RiffMask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv;
const Signature AudioVideoRows[] = {
    {"FORM\x00\x00\x00\x00" "AIFF"sv, RiffMask, "audio/aiff"sv},
    {"ID3"sv, {}, "audio/mpeg"sv},
    {"OggS\x00"sv, {}, "application/ogg"sv},
    {"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"sv},
    {"RIFF\x00\x00\x00\x00" "AVI "sv, RiffMask, "video/avi"sv},
    {"RIFF\x00\x00\x00\x00" "WAVE"sv, RiffMask, "audio/wave"sv},
};

// §6.3 archive type pattern matching.
const Signature ArchiveRows[] = {
    {"\x1F\x8B\x08"sv, {}, "application/x-gzip"sv},
    {"PK\x03\x04"sv, {}, "application/zip"sv},
    {"Rar!\x1A\x07\x00"sv, {}, "application/x-rar-compressed"sv},
};

// §6.4 font type pattern matching.
const Signature FontRows[] = {
    {"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00LP"sv,
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF"sv,
     "application/vnd.ms-fontobject"sv},
    {"\x00\x01\x00\x00"sv, {}, "font/ttf"sv},
    {"OTTO"sv, {}, "font/otf"sv},
    {"ttcf"sv, {}, "font/collection"sv},
    {"wOFF"sv, {}, "font/woff"sv},
    {"wOF2"sv, {}, "font/woff2"sv},
};

template <std::size_t N>
std::optional<std::string_view> first_match(std::string_view input, const Signature (&rows)[N]) {
  for (const auto& row : rows)
    if (matches(input, row)) return row.type;
  return std::nullopt;
}

// §6.2.1 "matches the signature for MP4".
bool is_mp4(std::string_view s) {
  if (s.size() < 12) return false;
  const std::uint32_t box_size = std::uint32_t(byte_at(s, 0)) << 24 |
                                 std::uint32_t(byte_at(s, 1)) << 16 |
                                 std::uint32_t(byte_at(s, 2)) << 8 | byte_at(s, 3);
  if (s.size() < box_size || box_size % 4 != 0) return false;
  if (s.substr(4, 4) != "ftyp") return false;
  if (s.substr(8, 3) == "mp4") return true;
  // The compatible brands follow the major brand and its version (bytes 8-15).
  for (std::size_t read = 16; read < box_size; read += 4)
    if (s.substr(read, 3) == "mp4") return true;
  return false;
}

// §6.2.2 "matches the signature for WebM": a DocType element (0x42 0x82) in
// the first 38 bytes whose value, after leading zero padding, is "webm".
bool is_webm(std::string_view s) {
  if (s.size() < 4 || s.substr(0, 4) != "\x1A\x45\xDF\xA3"sv) return false;
  for (std::size_t iter = 4; iter < s.size() && iter < 38; ++iter) {
    if (s.substr(iter, 2) != "\x42\x82"sv) continue;
    iter += 2;
    if (iter >= s.size()) return false;
    // "parse a vint": its length is the position of the first set bit of its first byte.
    std::size_t number_size = 1;
    for (unsigned mask = 0x80; number_size < 8 && number_size < s.size() - iter && !(byte_at(s, iter) & mask);
         mask >>= 1)
      ++number_size;
    iter += number_size;
    // The standard aborts when iter >= length - 4, which would refuse a
    // DocType value that ends exactly at the end of the header (as in the
    // web-platform-tests case); only too few remaining bytes refuse here.
    if (s.size() - iter < 4) return false;
    // "matching a padded sequence": skip 0x00 bytes, then the pattern.
    std::size_t p = iter;
    while (p < s.size() && byte_at(s, p) == 0x00) ++p;
    return s.substr(p, 4) == "webm";
  }
  return false;
}

// §6.2.3 "matches the signature for MP3 without ID3": two consecutive
// plausible MPEG audio frame headers.
struct Mp3Frame {
  unsigned version;
  std::uint32_t bitrate;
  std::uint32_t sample_rate;
  unsigned pad;
};

bool is_mp3_header(std::string_view s, std::size_t at) {
  if (s.size() < at + 4) return false;
  const unsigned b1 = byte_at(s, at + 1), b2 = byte_at(s, at + 2);
  // The standard's text reads "and" here; a sync word needs both conditions.
  if (byte_at(s, at) != 0xFF || (b1 & 0xE0) != 0xE0) return false;
  if (((b1 & 0x06) >> 1) == 0) return false;       // layer
  if (((b2 & 0xF0) >> 4) == 15) return false;      // bit rate
  if (((b2 & 0x0C) >> 2) == 3) return false;       // sample rate
  // "final-layer" 3 is MPEG audio layer III, whose frame size the check
  // below computes; the standard's expression reads this from the layer bits.
  const unsigned final_layer = 4 - ((b1 & 0x06) >> 1);
  return final_layer == 3;
}

Mp3Frame parse_mp3_frame(std::string_view s, std::size_t at) {
  static constexpr std::uint32_t Mp3Rates[16] = {0,      32000,  40000,  48000,  56000,  64000,
                                                  80000,  96000,  112000, 128000, 160000, 192000,
                                                  224000, 256000, 320000, 0};
  static constexpr std::uint32_t Mp25Rates[16] = {0,     8000,  16000,  24000,  32000,  40000,
                                                   48000, 56000, 64000,  80000,  96000,  112000,
                                                   128000, 144000, 160000, 0};
  static constexpr std::uint32_t SampleRates[4] = {44100, 48000, 32000, 0};
  const unsigned b1 = byte_at(s, at + 1), b2 = byte_at(s, at + 2);
  Mp3Frame f;
  f.version = (b1 & 0x18) >> 3;
  const unsigned bitrate_index = (b2 & 0xF0) >> 4;
  f.bitrate = (f.version & 0x01) ? Mp25Rates[bitrate_index] : Mp3Rates[bitrate_index];
  f.sample_rate = SampleRates[(b2 & 0x0C) >> 2];
  f.pad = (b2 & 0x02) >> 1;
  return f;
}

bool is_mp3_without_id3(std::string_view s) {
  if (!is_mp3_header(s, 0)) return false;
  const Mp3Frame f = parse_mp3_frame(s, 0);
  const std::uint32_t scale = f.version == 1 ? 72 : 144;
  std::uint64_t size = std::uint64_t(f.bitrate) * scale / f.sample_rate;  // sample rate is never 0 here
  if (f.pad != 0) ++size;
  // The standard's text compares against "s - length"; the frame must fit
  // in the bytes that remain, length - s.
  if (size < 4 || size > s.size()) return false;
  return is_mp3_header(s, static_cast<std::size_t>(size));
}

std::string_view header_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<std::string_view> match_signature(std::string_view bytes,
                                                SniffScriptable scriptable) noexcept {
  const std::string_view header = bytes.substr(0, ResourceHeaderLength);
  if (scriptable == SniffScriptable::Yes) {
    for (std::string_view pattern : HtmlPatterns)
      if (matches_html(header, pattern)) return "text/html"sv;
    if (auto type = first_match(header, ScriptableRows)) return type;
  }
  if (auto type = first_match(header, CommonRows)) return type;
  if (auto type = first_match(header, ImageRows)) return type;
  if (auto type = first_match(header, AudioVideoRows)) return type;
  if (is_mp4(header)) return "video/mp4"sv;
  if (is_webm(header)) return "video/webm"sv;
  if (is_mp3_without_id3(header)) return "audio/mpeg"sv;
  return first_match(header, ArchiveRows);
}

std::optional<std::string_view> match_signature(std::span<const std::uint8_t> bytes,
                                                SniffScriptable scriptable) noexcept {
  return match_signature(header_of(bytes), scriptable);
}

std::string_view sniff_mime_type(std::string_view bytes, SniffScriptable scriptable) noexcept {
  if (auto type = match_signature(bytes, scriptable)) return *type;
  const std::string_view header = bytes.substr(0, ResourceHeaderLength);
  const bool binary = std::any_of(header.begin(), header.end(), [](char c) {
    return is_binary_data_byte(static_cast<unsigned char>(c));
  });
  return binary ? "application/octet-stream"sv : "text/plain"sv;
}

std::string_view sniff_mime_type(std::span<const std::uint8_t> bytes,
                                 SniffScriptable scriptable) noexcept {
  return sniff_mime_type(header_of(bytes), scriptable);
}

std::optional<std::string_view> match_font_type(std::string_view bytes) noexcept {
  return first_match(bytes.substr(0, ResourceHeaderLength), FontRows);
}

std::string_view content_type_for_extension(std::string_view extension) noexcept {
  struct Entry {
    std::string_view extension, type;
  };
  static constexpr Entry Table[] = {
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const auto& entry : Table)
    if (entry.extension == extension) return entry.type;
  return "text/html";
}

}  // namespace lindevaart::web
