#pragma once
// Small owners for GLib values: a GObject reference, a g_malloc'ed string and
// a GError. Each releases what it holds exactly once.
#include <glib-object.h>

#include <string>
#include <utility>

namespace lindevaart::platform::gtk {

// Holds one reference of a GObject.
template <typename T>
class GRef {
 public:
  GRef() = default;
  // Takes over a reference the caller owns (a "transfer full" result).
  static GRef adopt(T* object) {
    GRef ref;
    ref.m_object = object;
    return ref;
  }
  // Adds a reference of its own (a "transfer none" result). Floating
  // references are sunk.
  static GRef retain(T* object) {
    GRef ref;
    if (object) ref.m_object = reinterpret_cast<T*>(g_object_ref_sink(G_OBJECT(object)));
    return ref;
  }
  GRef(const GRef& other) : m_object(other.m_object) {
    if (m_object) g_object_ref(m_object);
  }
  GRef(GRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~GRef() {
    if (m_object) g_object_unref(m_object);
  }
  [[nodiscard]] T* get() const { return m_object; }
  [[nodiscard]] T* release() { return std::exchange(m_object, nullptr); }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

// A string the caller must g_free.
class GText {
 public:
  explicit GText(gchar* text = nullptr) : m_text(text) {}
  GText(const GText&) = delete;
  GText& operator=(const GText&) = delete;
  ~GText() { g_free(m_text); }
  [[nodiscard]] const gchar* get() const { return m_text; }
  [[nodiscard]] std::string str() const { return m_text ? std::string(m_text) : std::string(); }
  explicit operator bool() const { return m_text != nullptr; }

 private:
  gchar* m_text;
};

// A GError out-parameter: `&error.out()` for the call, `message()` after.
class GErrorBox {
 public:
  GErrorBox() = default;
  GErrorBox(const GErrorBox&) = delete;
  GErrorBox& operator=(const GErrorBox&) = delete;
  ~GErrorBox() {
    if (m_error) g_error_free(m_error);
  }
  GError** out() { return &m_error; }
  [[nodiscard]] const GError* get() const { return m_error; }
  [[nodiscard]] std::string message() const {
    return m_error ? std::string(m_error->message) : std::string("unknown error");
  }
  explicit operator bool() const { return m_error != nullptr; }

 private:
  GError* m_error = nullptr;
};

}  // namespace lindevaart::platform::gtk
