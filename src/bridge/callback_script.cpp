/*
 * Builds the JavaScript evaluated in the page to answer message-transport calls. Values are JSON
 * text; large objects and arrays are wrapped in JSON.parse of a single-quoted literal. The result
 * is passed to the page's runCallback with the callback id, or with the error id for a failure.
 */
#include "bridge/callback_script.h"

namespace lindevaart::bridge {

std::string js_single_quoted(std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out;
  // Room for one escape in eight bytes plus the two quotes.
  out.reserve(text.size() + text.size() / 8 + 2);
  out.push_back('\'');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\'': out += "\\'"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '<': out += "\\x3c"; continue;
      default: break;
    }
    // Other control bytes become two-digit hex escapes: tab (0x09) as "\x09" and DEL as "\x7f".
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out.push_back(Hex[c >> 4]);
      out.push_back(Hex[c & 0xf]);
      continue;
    }
    // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line inside a string
    // literal in engines before ES2019.
    if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      // The i + 2 bound keeps the look-ahead inside text; a truncated sequence at the end is
      // copied as it is.
      out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
  out.push_back('\'');
  return out;
}

std::string json_expression(std::string_view json) {
  // Example: a 20000-byte text starting with "{" becomes JSON.parse('…'), while a string or number
  // of that size, or any text of 10240 bytes or less, is returned unchanged.
  if (json.size() > JsonParseThreshold && (json.front() == '{' || json.front() == '[')) {
    std::string literal = js_single_quoted(json);
    // Subtracting the two quotes gives the escaped length that is compared with the limit.
    if (literal.size() - 2 < MaxEscapedLength) return "JSON.parse(" + literal + ")";
  }
  return std::string(json);
}

std::string run_callback_script(std::uint32_t id, std::string_view value) {
  std::string script;
  script.reserve(value.size() + 64);
  script += "window.__ZELTO_INTERNALS__.runCallback(";
  script += std::to_string(id);
  script += ", ";
  script += value;
  script += ')';
  return script;
}

std::string byte_array_json(const Bytes& bytes) {
  std::string out;
  // Up to three digits and a comma per byte.
  out.reserve(bytes.size() * 4 + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out.push_back(',');
    out += std::to_string(bytes[i]);
  }
  out.push_back(']');
  return out;
}

std::string reply_script(std::uint32_t callback, std::uint32_t error, const CallReply& reply) {
  struct Visitor {
    std::uint32_t callback, error;
    std::string operator()(const CallReply::OkJson& ok) const {
      return run_callback_script(callback, json_expression(ok.json));
    }
    std::string operator()(const CallReply::OkBytes& ok) const {
      return run_callback_script(callback, json_expression(byte_array_json(ok.bytes)));
    }
    std::string operator()(const CallReply::Failure& failure) const {
      // Errors are written with to_json_text, so a value holding invalid UTF-8 still yields a
      // script instead of failing.
      return run_callback_script(error, json_expression(to_json_text(failure.value)));
    }
  };
  return std::visit(Visitor{callback, error}, reply.result);
}

}  // namespace lindevaart::bridge
