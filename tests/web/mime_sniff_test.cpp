/*
 * Checks the sniffer's answers: sniff_mime_type for resources of unknown type, match_signature for
 * the signature tables alone, match_font_type for fonts and content_type_for_extension for file
 * extensions. The sniff helper passes SniffScriptable::Yes unless a test says otherwise, so HTML,
 * XML and PDF detection is on by default. Inputs with embedded NUL bytes are built with the sv or
 * s suffixes so their full length reaches the sniffer.
 */
#include "web/mime_sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace lindevaart::web {
namespace {

using namespace std::literals;

std::string_view sniff(std::string_view bytes, SniffScriptable s = SniffScriptable::Yes) {
  return sniff_mime_type(bytes, s);
}

TEST(MimeSniff, HtmlSignatures) {
  struct Case {
    std::string_view bytes;
    std::string_view type;
  };
  // Tag names match case-insensitively. Anything that matches no signature and holds no binary
  // data byte is reported as text/plain.
  const Case cases[] = {
      {"<!DOCTYPE HTML>", "text/html"},
      {"<!doctype html>", "text/html"},
      {"<!DoCtYpE hTmL>", "text/html"},
      {"<html>", "text/html"},
      {"<HTML lang=nl>", "text/html"},
      {"<head>", "text/html"},
      {"<script>", "text/html"},
      {"<iframe ", "text/html"},
      {"<h1>", "text/html"},
      {"<div>", "text/html"},
      {"<font>", "text/html"},
      {"<table>", "text/html"},
      {"<a href=x>", "text/html"},
      {"<style>", "text/html"},
      {"<title>", "text/html"},
      {"<b>", "text/html"},
      {"<body>", "text/html"},
      {"<br>", "text/html"},
      {"<p>", "text/html"},
      {"<!-- x -->", "text/html"},
      {"<!-->", "text/html"},
      // Leading tab, line feed, form feed, carriage return and space are skipped.
      {"\t\n\x0C\r <html>", "text/html"},
      {"  \n<P>Hallo", "text/html"},
      // Any other leading byte is not.
      {"\x1B<html>", "text/plain"},
      {"x<html>", "text/plain"},
      // The tag-terminating byte must be a space or ">" and must be present.
      {"<html", "text/plain"},
      {"  <p", "text/plain"},
      {"<htmlx>", "text/plain"},
      {"<html\n>", "text/plain"},
      {"<html/>", "text/plain"},
      {"<br/>", "text/plain"},
      {"<pre>", "text/plain"},
      {"<!doctype htm>", "text/plain"},
      {"<!--", "text/plain"},
      {"<?xml version=\"1.0\"?>", "text/xml"},
      {"\n <?xml", "text/xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff(c.bytes), c.type) << '"' << c.bytes << '"';
}

TEST(MimeSniff, EmbeddedPageIsHtml) {
  const std::string_view page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Lindevaart</title></head>\n"
      "<body><p>Lindevaart wordt geladen\u2026</p></body></html>\n";
  EXPECT_EQ(sniff(page), "text/html");
  // match_signature gives text/html too, so the answer comes from the signature table and not from
  // the text fallback.
  EXPECT_EQ(match_signature(page, SniffScriptable::Yes), "text/html");
}

TEST(MimeSniff, ScriptableTypesNeedTheFlag) {
  EXPECT_EQ(sniff("<html>", SniffScriptable::No), "text/plain");
  EXPECT_EQ(sniff("<?xml ", SniffScriptable::No), "text/plain");
  // PDF is gated like HTML and XML: with the flag off it falls to text/plain.
  EXPECT_EQ(sniff("%PDF-1.7\n", SniffScriptable::Yes), "application/pdf");
  EXPECT_EQ(sniff("%PDF-1.7\n", SniffScriptable::No), "text/plain");
  EXPECT_EQ(sniff(" %PDF-1.7\n"), "text/plain");  // no whitespace skip for PDF
  // PostScript and byte-order marks do not depend on the flag.
  EXPECT_EQ(sniff("%!PS-Adobe-3.0", SniffScriptable::No), "application/postscript");
  // A byte-order mark makes the result text/plain whatever follows, so the "<" after the UTF-16
  // marks is not read as HTML.
  EXPECT_EQ(sniff("\xEF\xBB\xBFx", SniffScriptable::No), "text/plain");
  // Without sv the literal would convert through its C-string form and stop at the NUL, leaving
  // two bytes.
  EXPECT_EQ(sniff("\xFE\xFF\x00<"sv), "text/plain");
  EXPECT_EQ(sniff("\xFF\xFE<\x00"sv), "text/plain");
}

TEST(MimeSniff, BinaryFormatsByLeadingSignature) {
  const std::string png = "\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x00\x01"s;
  EXPECT_EQ(sniff(png), "image/png");
  // Seven bytes are one short of the PNG signature, so no image type is found and the
  // text-or-binary check reports binary.
  EXPECT_EQ(sniff(png.substr(0, 7)), "application/octet-stream");  // signature cut short
  EXPECT_EQ(sniff("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"), "application/pdf");
  EXPECT_EQ(sniff("\x1F\x8B\x08\x00\x00\x00\x00\x00"sv), "application/x-gzip");
  EXPECT_EQ(sniff("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88\x00\x00\x00\x00webm"sv),
            "video/webm");
  // The WebM check needs the literal "webm" in the header, so "webX" leaves the data unmatched.
  EXPECT_EQ(sniff("\x1A\x45\xDF\xA3\x9F\x42\x82\x84webX"sv), "application/octet-stream");
}

TEST(MimeSniff, Mp3WithoutId3NeedsTwoFrameHeaders) {
  // MPEG-1 layer III, 44.1 kHz: the frame length follows from the header
  // (261 bytes with the standard's rate table); a second header must follow.
  std::string stream(300, 'x');
  stream.replace(0, 4, "\xFF\xFB\x90\x00"sv);
  EXPECT_NE(sniff(stream), "audio/mpeg");
  // The second header sits at offset 261, the frame length given above, and that completes the
  // match.
  stream.replace(261, 4, "\xFF\xFB\x90\x00"sv);
  EXPECT_EQ(sniff(stream), "audio/mpeg");
  // Changing the first header's second byte breaks the match even with two headers present.
  stream[1] = '\xFD';  // layer II
  EXPECT_NE(sniff(stream), "audio/mpeg");
}

TEST(MimeSniff, TextOrBinary) {
  EXPECT_EQ(sniff(""), "text/plain");
  EXPECT_EQ(sniff("Lindevaart wordt geladen\u2026\n"), "text/plain");
  EXPECT_EQ(sniff("a\tb\r\nc\x0C\x1B[0m"), "text/plain");  // ESC and FF are not binary data bytes
  // ESC and form feed do not count as binary data, but NUL, 0x0B and 0x1F do.
  EXPECT_EQ(sniff("abc\x00"sv), "application/octet-stream");
  EXPECT_EQ(sniff("abc\x0B"), "application/octet-stream");
  EXPECT_EQ(sniff("abc\x1F"), "application/octet-stream");
  // match_signature returns nullopt for plain text and for binary data alike, because only sniff
  // decides between text and binary.
  EXPECT_EQ(match_signature("just text"sv, SniffScriptable::Yes), std::nullopt);
  EXPECT_EQ(match_signature("abc\x00"sv, SniffScriptable::Yes), std::nullopt);
  // Only the resource header (1445 bytes) is read.
  std::string long_text(1445, 'a');
  // The input is 1446 bytes, and the NUL at index 1445 sits just past the header, so it is never
  // read.
  EXPECT_EQ(sniff(long_text + '\x00'), "text/plain");
  // Index 1444 is the last header byte, so the 0x01 placed there counts.
  long_text[1444] = '\x01';
  EXPECT_EQ(sniff(long_text), "application/octet-stream");
  std::string padded_html(1442, ' ');
  EXPECT_EQ(sniff(padded_html + "<p>"), "text/html");
  // 1442 spaces plus "<p>" fill the 1445 bytes exactly. One more space pushes ">" out of the
  // header, and a tag without its terminator is not HTML.
  EXPECT_EQ(sniff(padded_html + " <p>"), "text/plain");
}

TEST(MimeSniff, FontSignatures) {
  EXPECT_EQ(match_font_type("\x00\x01\x00\x00\x00\x10"sv), "font/ttf");
  EXPECT_EQ(match_font_type("OTTO\x00\x0A"sv), "font/otf");
  EXPECT_EQ(match_font_type("ttcf"), "font/collection");
  EXPECT_EQ(match_font_type("wOFF...."), "font/woff");
  EXPECT_EQ(match_font_type("wOF2...."), "font/woff2");
  std::string eot(40, '\x07');
  // The EOT check looks for "LP" at offsets 34 and 35, so it needs at least 36 bytes. Cutting the
  // input to 35 bytes drops the "P".
  eot.replace(34, 2, "LP");
  EXPECT_EQ(match_font_type(eot), "application/vnd.ms-fontobject");
  EXPECT_EQ(match_font_type(eot.substr(0, 35)), std::nullopt);
  EXPECT_EQ(match_font_type("wOFF"sv.substr(0, 3)), std::nullopt);
  // Fonts are not part of the unknown-type rules.
  EXPECT_EQ(sniff("wOFF...."), "text/plain");
}

// The lookup is exact and case-sensitive. An empty, unlisted, upper-case, padded or compound
// extension falls back to text/html, as do "png" and "htm".
TEST(MimeSniff, ContentTypeForExtension) {
  const std::pair<std::string_view, std::string_view> table[] = {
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
      {"", "text/html"},
      {"png", "text/html"},
      {"htm", "text/html"},
      {"JS", "text/html"},
      {"js ", "text/html"},
      {"tar.gz", "text/html"},
  };
  for (const auto& [extension, type] : table)
    EXPECT_EQ(content_type_for_extension(extension), type) << '"' << extension << '"';
}

}  // namespace
}  // namespace lindevaart::web
