#include "platform/gtk/gtk_scheme.h"

#include <libsoup/soup.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_platform_impl.h"

namespace lindevaart::platform::gtk {
namespace {

Bytes read_body(WebKitURISchemeRequest* request) {
  Bytes body;
  auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  // The engine hands the body over in memory, without its size; reading does
  // not wait on the network. Bytes go straight into the buffer's spare room;
  // when it is full (at first it has none), a read into a piece on the stack
  // shows whether more follows. So a small body gets one allocation of its own
  // size, and a body that fills the buffer exactly is not moved into a larger
  // one.
  std::array<std::uint8_t, 16 * 1024> piece;
  for (;;) {
    gsize read = 0;
    if (body.size() < body.capacity()) {
      const std::size_t filled = body.size();
      body.resize(body.capacity());
      const gsize room = body.size() - filled;
      const gboolean ok =
          g_input_stream_read_all(stream.get(), body.data() + filled, room, &read, nullptr, nullptr);
      body.resize(filled + read);
      if (!ok || read < room) break;
    } else {
      const gboolean ok =
          g_input_stream_read_all(stream.get(), piece.data(), piece.size(), &read, nullptr, nullptr);
      body.insert(body.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(read));
      if (!ok || read < piece.size()) break;
    }
  }
  return body;
}

Headers read_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  SoupMessageHeaders* source = webkit_uri_scheme_request_get_http_headers(request);
  if (source == nullptr) return headers;
  soup_message_headers_foreach(
      source,
      [](const char* name, const char* value, gpointer out) {
        static_cast<Headers*>(out)->add(name, value);
      },
      &headers);
  return headers;
}

// Completes on the main thread. A responder dropped unanswered answers 500.
// The engine's request is released on the main thread with the answer; once
// the loop has ended it is left alone (the process is ending).
class GtkResponder final : public SchemeResponder {
 public:
  GtkResponder(GtkPlatform& platform, WebKitURISchemeRequest* request)
      : m_platform(platform), m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

  ~GtkResponder() override {
    if (!m_answered.exchange(true)) complete(SchemeResponse{.status = 500});
  }

  void respond(SchemeResponse response) noexcept override {
    if (m_answered.exchange(true)) return;
    complete(std::move(response));
  }

 private:
  void complete(SchemeResponse response) noexcept {
    try {
      WebKitURISchemeRequest* request = m_request;
      m_platform.post([request, response = std::move(response)]() mutable {
        finish(request, std::move(response));
        g_object_unref(request);
      });
    } catch (...) {
      // The request stays unanswered; the engine fails it with its page.
    }
  }

  static void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
    auto* body = new Bytes(std::move(response.body));
    auto bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<Bytes*>(data); }, body);
    const gint64 length = gint64(g_bytes_get_size(bytes));
    auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto made = GRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(made.get(), guint(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers.entries())
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (const std::string* type = response.headers.find("Content-Type"))
      webkit_uri_scheme_response_set_content_type(made.get(), type->c_str());
    webkit_uri_scheme_response_set_http_headers(made.get(), headers);  // takes them over
    webkit_uri_scheme_request_finish_with_response(request, made.get());
  }

  GtkPlatform& m_platform;
  WebKitURISchemeRequest* m_request;
  std::atomic<bool> m_answered{false};
};

}  // namespace

std::pair<SchemeRequest, std::shared_ptr<SchemeResponder>> take_scheme_request(
    GtkPlatform& platform, WebKitURISchemeRequest* request) {
  SchemeRequest decoded;
  decoded.url = webkit_uri_scheme_request_get_uri(request);
  const gchar* method = webkit_uri_scheme_request_get_http_method(request);
  decoded.method = method ? method : "GET";
  for (char& c : decoded.method) c = g_ascii_toupper(c);
  decoded.headers = read_headers(request);
  decoded.body = read_body(request);
  return {std::move(decoded), std::make_shared<GtkResponder>(platform, request)};
}

void refuse_scheme_request(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace lindevaart::platform::gtk
