#pragma once
// Content types by leading byte signature, after the WHATWG MIME Sniffing
// Standard (https://mimesniff.spec.whatwg.org/), and by file extension.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lindevaart::web {

// Whether signatures of scriptable types (HTML, XML, PDF) may be recognised:
// the "sniff-scriptable flag" of the standard.
enum class SniffScriptable { No, Yes };

// The standard's "rules for identifying an unknown MIME type" (§7.1): the
// signature tables, then "text/plain" when the header holds no binary data
// byte, else "application/octet-stream". Only the resource header (the first
// 1445 bytes) is looked at.
[[nodiscard]] std::string_view sniff_mime_type(std::span<const std::uint8_t> bytes,
                                               SniffScriptable scriptable) noexcept;
[[nodiscard]] std::string_view sniff_mime_type(std::string_view bytes,
                                               SniffScriptable scriptable) noexcept;

// The same rules without the final text-or-binary decision: the type whose
// signature the bytes carry (HTML, XML, PDF, PostScript, a byte-order mark,
// images, audio and video, archives), or nothing when no signature matches.
[[nodiscard]] std::optional<std::string_view> match_signature(std::span<const std::uint8_t> bytes,
                                                              SniffScriptable scriptable) noexcept;
[[nodiscard]] std::optional<std::string_view> match_signature(std::string_view bytes,
                                                              SniffScriptable scriptable) noexcept;

// "Font type pattern matching" (§6.4); not part of the unknown-type rules.
[[nodiscard]] std::optional<std::string_view> match_font_type(std::string_view bytes) noexcept;

// The content type of a file extension (the text after the last "." of a
// path, without the dot), for content served from the embedded assets.
// Extensions not in the table, and the empty one, give "text/html".
[[nodiscard]] std::string_view content_type_for_extension(std::string_view extension) noexcept;

}  // namespace lindevaart::web
