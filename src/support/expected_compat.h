/*
 * Provides std::unexpected, std::bad_expected_access, the unexpect tag and std::expected in
 * namespace std, so code written against <expected> compiles unchanged. An expected<T, E> keeps
 * either a T or an E in an anonymous union, with a bool saying which one is alive. Every
 * constructor builds exactly one member with construct_at, and the destructor and the private
 * assign helpers destroy or switch the live member according to that bool. The monadic operations
 * forward to static helpers that take the object as a deduced Self, so one body serves lvalue,
 * const and rvalue calls. The void specialization stores only the error.
 */
#pragma once
// A minimal std::expected for clang before 16 on libstdc++ 12.
//
// Toolchain workaround, included only through support/expected.h: libstdc++
// 12 guards <expected> behind concepts that clang 14 reports as too old, and
// its implementation relies on conditionally trivial special members (P0848)
// that clang 14 lacks. This header supplies the subset of C++23 <expected>
// that the project uses so that the fuzzing build (clang-14 with sanitizers)
// compiles the same sources. Delete it when the fuzzing toolchain is clang 16
// or newer.
//
// Differences from the standard: special members are never trivial, and the
// monadic operations take the callable by forwarding reference only.
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

namespace std {

template <class E>
class unexpected;

template <class E>
class bad_expected_access;

// Common base for every bad_expected_access<E>, so a handler can catch a failed value() without
// knowing E.
template <>
class bad_expected_access<void> : public exception {
 public:
  // The message is the same whatever E is; the error itself is reached only through the derived
  // class's error().
  const char* what() const noexcept override { return "bad access to std::expected without expected value"; }

 protected:
  // Special members are protected so the base is only ever built as part of a derived
  // bad_expected_access<E>.
  bad_expected_access() noexcept = default;
  bad_expected_access(const bad_expected_access&) = default;
  bad_expected_access(bad_expected_access&&) = default;
  bad_expected_access& operator=(const bad_expected_access&) = default;
  bad_expected_access& operator=(bad_expected_access&&) = default;
  ~bad_expected_access() override = default;
};

template <class E>
class bad_expected_access : public bad_expected_access<void> {
 public:
  // Holds its own E, moved in from the by-value parameter, so the exception outlives the expected
  // that threw it.
  explicit bad_expected_access(E e) : m_error(std::move(e)) {}
  E& error() & noexcept { return m_error; }
  const E& error() const& noexcept { return m_error; }
  E&& error() && noexcept { return std::move(m_error); }
  const E&& error() const&& noexcept { return std::move(m_error); }

 private:
  E m_error;
};

// The explicit default constructor keeps a bare {} from converting to this tag, so the
// error-constructing overloads are chosen only when unexpect is spelled out.
struct unexpect_t {
  explicit unexpect_t() = default;
};
inline constexpr unexpect_t unexpect{};

template <class E>
class unexpected {
 public:
  constexpr unexpected(const unexpected&) = default;
  constexpr unexpected(unexpected&&) = default;

  // Excluding unexpected itself and in_place_t keeps this overload from capturing copies and
  // in-place construction, which have their own constructors.
  template <class Err = E>
    requires(!is_same_v<remove_cvref_t<Err>, unexpected> &&
             !is_same_v<remove_cvref_t<Err>, in_place_t> && is_constructible_v<E, Err>)
  constexpr explicit unexpected(Err&& e) : m_error(std::forward<Err>(e)) {}

  template <class... Args>
    requires is_constructible_v<E, Args...>
  constexpr explicit unexpected(in_place_t, Args&&... args) : m_error(std::forward<Args>(args)...) {}

  constexpr unexpected& operator=(const unexpected&) = default;
  constexpr unexpected& operator=(unexpected&&) = default;

  constexpr const E& error() const& noexcept { return m_error; }
  constexpr E& error() & noexcept { return m_error; }
  constexpr const E&& error() const&& noexcept { return std::move(m_error); }
  constexpr E&& error() && noexcept { return std::move(m_error); }

  constexpr void swap(unexpected& other) noexcept(is_nothrow_swappable_v<E>) {
    using std::swap;
    swap(m_error, other.m_error);
  }

  // Two unexpected values are equal when their errors compare equal; the error types may differ if
  // == between them is defined.
  template <class E2>
  friend constexpr bool operator==(const unexpected& x, const unexpected<E2>& y) {
    return x.error() == y.error();
  }

 private:
  E m_error;
};

// Lets std::unexpected(Error{...}), as written in fail(), deduce unexpected<Error> without naming
// the type.
template <class E>
unexpected(E) -> unexpected<E>;

template <class T, class E>
class expected;

namespace expected_detail {

// Traits used in the constraints below to keep expected and unexpected arguments away from the
// value constructor and the value comparison.
template <class T>
struct is_expected : false_type {};
template <class T, class E>
struct is_expected<expected<T, E>> : true_type {};

template <class T>
struct is_unexpected : false_type {};
template <class E>
struct is_unexpected<unexpected<E>> : true_type {};

}  // namespace expected_detail

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;
  using unexpected_type = unexpected<E>;
  template <class U>
  using rebind = expected<U, error_type>;

  // Only available when T is default constructible; construct_at with no arguments
  // value-initializes, so expected<int, E>() holds 0.
  constexpr expected()
    requires is_default_constructible_v<T>
      : m_has_value(true) {
    std::construct_at(std::addressof(m_value));
  }

  // Builds the same alternative as other, reading its tag first so only the live member is copied.
  constexpr expected(const expected& other) : m_has_value(other.m_has_value) {
    if (m_has_value)
      std::construct_at(std::addressof(m_value), other.m_value);
    else
      std::construct_at(std::addressof(m_error), other.m_error);
  }

  // noexcept exactly when both moves are, so containers can choose to move rather than copy; other
  // keeps its tag and a moved-from member.
  constexpr expected(expected&& other) noexcept(is_nothrow_move_constructible_v<T> &&
                                                is_nothrow_move_constructible_v<E>)
      : m_has_value(other.m_has_value) {
    if (m_has_value)
      std::construct_at(std::addressof(m_value), std::move(other.m_value));
    else
      std::construct_at(std::addressof(m_error), std::move(other.m_error));
  }

  // Converting copy from expected<U, G>; it is explicit when either U to T or G to E is not
  // implicitly convertible, so expected<long, Error> from expected<int, Error> is implicit.
  template <class U, class G>
    requires(is_constructible_v<T, const U&> && is_constructible_v<E, const G&>)
  constexpr explicit(!is_convertible_v<const U&, T> || !is_convertible_v<const G&, E>)
      expected(const expected<U, G>& other)
      : m_has_value(other.has_value()) {
    if (m_has_value)
      std::construct_at(std::addressof(m_value), *other);
    else
      std::construct_at(std::addressof(m_error), other.error());
  }

  template <class U, class G>
    requires(is_constructible_v<T, U> && is_constructible_v<E, G>)
  constexpr explicit(!is_convertible_v<U, T> || !is_convertible_v<G, E>)
      expected(expected<U, G>&& other)
      : m_has_value(other.has_value()) {
    if (m_has_value)
      std::construct_at(std::addressof(m_value), std::move(*other));
    else
      std::construct_at(std::addressof(m_error), std::move(other.error()));
  }

  // Lets a plain value convert to a success, e.g. returning 5 from a function whose result is
  // Result<int>; the exclusions route tags, expected and unexpected to their own constructors.
  template <class U = T>
    requires(!is_same_v<remove_cvref_t<U>, in_place_t> && !is_same_v<remove_cvref_t<U>, expected> &&
             !is_same_v<remove_cvref_t<U>, unexpect_t> &&
             !expected_detail::is_unexpected<remove_cvref_t<U>>::value &&
             is_constructible_v<T, U>)
  constexpr explicit(!is_convertible_v<U, T>) expected(U&& v) : m_has_value(true) {
    std::construct_at(std::addressof(m_value), std::forward<U>(v));
  }

  // Builds the error state from an unexpected; this is how fail("...") becomes a failed Result<T>
  // for any T.
  template <class G>
    requires is_constructible_v<E, const G&>
  constexpr explicit(!is_convertible_v<const G&, E>) expected(const unexpected<G>& e)
      : m_has_value(false) {
    std::construct_at(std::addressof(m_error), e.error());
  }

  template <class G>
    requires is_constructible_v<E, G>
  constexpr explicit(!is_convertible_v<G, E>) expected(unexpected<G>&& e) : m_has_value(false) {
    std::construct_at(std::addressof(m_error), std::move(e.error()));
  }

  template <class... Args>
    requires is_constructible_v<T, Args...>
  constexpr explicit expected(in_place_t, Args&&... args) : m_has_value(true) {
    std::construct_at(std::addressof(m_value), std::forward<Args>(args)...);
  }

  // unexpect builds the error in place from Args, as in Result(unexpect, error) in the monadic
  // helpers below.
  template <class... Args>
    requires is_constructible_v<E, Args...>
  constexpr explicit expected(unexpect_t, Args&&... args) : m_has_value(false) {
    std::construct_at(std::addressof(m_error), std::forward<Args>(args)...);
  }

  constexpr ~expected() { destroy(); }

  // Self-assignment is skipped; otherwise the helpers either assign over the same alternative or
  // switch alternatives.
  constexpr expected& operator=(const expected& other) {
    if (this != &other) {
      if (other.m_has_value)
        assign_value(other.m_value);
      else
        assign_error(other.m_error);
    }
    return *this;
  }

  constexpr expected& operator=(expected&& other) noexcept(is_nothrow_move_constructible_v<T> &&
                                                          is_nothrow_move_assignable_v<T> &&
                                                          is_nothrow_move_constructible_v<E> &&
                                                          is_nothrow_move_assignable_v<E>) {
    if (this != &other) {
      if (other.m_has_value)
        assign_value(std::move(other.m_value));
      else
        assign_error(std::move(other.m_error));
    }
    return *this;
  }

  template <class U = T>
    requires(!is_same_v<expected, remove_cvref_t<U>> &&
             !expected_detail::is_unexpected<remove_cvref_t<U>>::value &&
             is_constructible_v<T, U> && is_assignable_v<T&, U>)
  constexpr expected& operator=(U&& v) {
    assign_value(std::forward<U>(v));
    return *this;
  }

  template <class G>
  constexpr expected& operator=(const unexpected<G>& e) {
    assign_error(e.error());
    return *this;
  }

  template <class G>
  constexpr expected& operator=(unexpected<G>&& e) {
    assign_error(std::move(e.error()));
    return *this;
  }

  // Destroys the live member, then constructs T from args and marks the object as holding a value;
  // the returned reference is to the new value.
  template <class... Args>
  constexpr T& emplace(Args&&... args) {
    destroy();
    std::construct_at(std::addressof(m_value), std::forward<Args>(args)...);
    m_has_value = true;
    return m_value;
  }

  // Swaps through a temporary with three moves, so T and E need move construction and move
  // assignment but no swap of their own.
  constexpr void swap(expected& other) {
    expected tmp(std::move(other));
    other = std::move(*this);
    *this = std::move(tmp);
  }
  friend constexpr void swap(expected& x, expected& y) { x.swap(y); }

  // Unchecked: these accessors read m_value whatever the tag says, so callers must test
  // has_value() or operator bool first.
  constexpr const T* operator->() const noexcept { return std::addressof(m_value); }
  constexpr T* operator->() noexcept { return std::addressof(m_value); }
  constexpr const T& operator*() const& noexcept { return m_value; }
  constexpr T& operator*() & noexcept { return m_value; }
  constexpr const T&& operator*() const&& noexcept { return std::move(m_value); }
  constexpr T&& operator*() && noexcept { return std::move(m_value); }

  constexpr explicit operator bool() const noexcept { return m_has_value; }
  constexpr bool has_value() const noexcept { return m_has_value; }

  // Checked access: on an error it throws bad_expected_access<E> carrying a copy of the error,
  // which the caller can catch through the void base.
  constexpr const T& value() const& {
    if (!m_has_value) throw bad_expected_access<E>(m_error);
    return m_value;
  }
  constexpr T& value() & {
    if (!m_has_value) throw bad_expected_access<E>(m_error);
    return m_value;
  }
  constexpr const T&& value() const&& {
    if (!m_has_value) throw bad_expected_access<E>(std::move(m_error));
    return std::move(m_value);
  }
  constexpr T&& value() && {
    if (!m_has_value) throw bad_expected_access<E>(std::move(m_error));
    return std::move(m_value);
  }

  // Unchecked like operator*: calling error() on a success reads an inactive member, so check
  // !has_value() first.
  constexpr const E& error() const& noexcept { return m_error; }
  constexpr E& error() & noexcept { return m_error; }
  constexpr const E&& error() const&& noexcept { return std::move(m_error); }
  constexpr E&& error() && noexcept { return std::move(m_error); }

  // Returns a copy of the value, or the fallback converted with static_cast<T>; e.g. an error
  // Result<int> with value_or(7) gives 7.
  template <class U>
  constexpr T value_or(U&& fallback) const& {
    return m_has_value ? m_value : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  constexpr T value_or(U&& fallback) && {
    return m_has_value ? std::move(m_value) : static_cast<T>(std::forward<U>(fallback));
  }

  // Mirror of value_or for the error side: the fallback is returned only when a value is held.
  template <class G = E>
  constexpr E error_or(G&& fallback) const& {
    return m_has_value ? static_cast<E>(std::forward<G>(fallback)) : m_error;
  }

  // f receives the value and must itself return an expected; an error skips f and is passed into
  // f's result type unchanged.
  template <class F>
  constexpr auto and_then(F&& f) & {
    return and_then_impl(*this, std::forward<F>(f));
  }
  template <class F>
  constexpr auto and_then(F&& f) const& {
    return and_then_impl(*this, std::forward<F>(f));
  }
  template <class F>
  constexpr auto and_then(F&& f) && {
    return and_then_impl(std::move(*this), std::forward<F>(f));
  }

  // f receives the error and returns an expected; a held value is copied or moved into f's result
  // type through in_place.
  template <class F>
  constexpr auto or_else(F&& f) & {
    return or_else_impl(*this, std::forward<F>(f));
  }
  template <class F>
  constexpr auto or_else(F&& f) const& {
    return or_else_impl(*this, std::forward<F>(f));
  }
  template <class F>
  constexpr auto or_else(F&& f) && {
    return or_else_impl(std::move(*this), std::forward<F>(f));
  }

  // f's result is wrapped in expected<U, E>; when f returns void the result is expected<void, E>
  // holding success.
  template <class F>
  constexpr auto transform(F&& f) & {
    return transform_impl(*this, std::forward<F>(f));
  }
  template <class F>
  constexpr auto transform(F&& f) const& {
    return transform_impl(*this, std::forward<F>(f));
  }
  template <class F>
  constexpr auto transform(F&& f) && {
    return transform_impl(std::move(*this), std::forward<F>(f));
  }

  // Maps only the error: a value is carried into expected<T, G>, and f receives the error when
  // there is one.
  template <class F>
  constexpr auto transform_error(F&& f) & {
    return transform_error_impl(*this, std::forward<F>(f));
  }
  template <class F>
  constexpr auto transform_error(F&& f) const& {
    return transform_error_impl(*this, std::forward<F>(f));
  }
  template <class F>
  constexpr auto transform_error(F&& f) && {
    return transform_error_impl(std::move(*this), std::forward<F>(f));
  }

  // A value and an error are never equal; otherwise values compare with values and errors with
  // errors, while void expecteds use the specialization's own operator.
  template <class T2, class E2>
    requires(!is_void_v<T2>)
  friend constexpr bool operator==(const expected& x, const expected<T2, E2>& y) {
    if (x.has_value() != y.has_value()) return false;
    return x.has_value() ? static_cast<bool>(*x == *y) : static_cast<bool>(x.error() == y.error());
  }
  // Comparing with a plain value is false for any error, whatever the error holds.
  template <class T2>
    requires(!expected_detail::is_expected<T2>::value)
  friend constexpr bool operator==(const expected& x, const T2& v) {
    return x.has_value() && static_cast<bool>(*x == v);
  }
  template <class E2>
  friend constexpr bool operator==(const expected& x, const unexpected<E2>& e) {
    return !x.has_value() && static_cast<bool>(x.error() == e.error());
  }

 private:
  // Self is deduced as an lvalue, const lvalue or rvalue reference; the doubled parentheses make
  // decltype give the member's reference type, so f gets const or moved access matching the call.
  template <class Self, class F>
  static constexpr auto and_then_impl(Self&& self, F&& f) {
    using Result = remove_cvref_t<invoke_result_t<F, decltype((std::forward<Self>(self).m_value))>>;
    if (self.m_has_value) return std::invoke(std::forward<F>(f), std::forward<Self>(self).m_value);
    return Result(unexpect, std::forward<Self>(self).m_error);
  }

  // Result must accept in_place with the held value, so its value type must be constructible from
  // T.
  template <class Self, class F>
  static constexpr auto or_else_impl(Self&& self, F&& f) {
    using Result = remove_cvref_t<invoke_result_t<F, decltype((std::forward<Self>(self).m_error))>>;
    if (!self.m_has_value) return std::invoke(std::forward<F>(f), std::forward<Self>(self).m_error);
    return Result(in_place, std::forward<Self>(self).m_value);
  }

  template <class Self, class F>
  static constexpr auto transform_impl(Self&& self, F&& f) {
    using U = remove_cv_t<invoke_result_t<F, decltype((std::forward<Self>(self).m_value))>>;
    using Result = expected<U, E>;
    if (!self.m_has_value) return Result(unexpect, std::forward<Self>(self).m_error);
    // For a void-returning f the call is made for its effects and a default-constructed,
    // successful expected<void, E> is returned.
    if constexpr (is_void_v<U>) {
      std::invoke(std::forward<F>(f), std::forward<Self>(self).m_value);
      return Result();
    } else {
      return Result(in_place, std::invoke(std::forward<F>(f), std::forward<Self>(self).m_value));
    }
  }

  template <class Self, class F>
  static constexpr auto transform_error_impl(Self&& self, F&& f) {
    using G = remove_cv_t<invoke_result_t<F, decltype((std::forward<Self>(self).m_error))>>;
    using Result = expected<T, G>;
    if (self.m_has_value) return Result(in_place, std::forward<Self>(self).m_value);
    return Result(unexpect, std::invoke(std::forward<F>(f), std::forward<Self>(self).m_error));
  }

  // Runs the destructor of the one live member only; the union leaves that choice to the tag.
  constexpr void destroy() noexcept {
    if (m_has_value)
      m_value.~T();
    else
      m_error.~E();
  }

  // Assigning onto a held value uses T's assignment; switching from an error first builds the new
  // value in a temporary before destroying the error.
  template <class U>
  constexpr void assign_value(U&& v) {
    if (m_has_value) {
      m_value = std::forward<U>(v);
    } else {
      T tmp(std::forward<U>(v));  // keeps the error if constructing throws
      m_error.~E();
      std::construct_at(std::addressof(m_value), std::move(tmp));
      m_has_value = true;
    }
  }

  // Same order for errors: the new E is built before the value is destroyed, so a throwing E
  // constructor leaves the value held.
  template <class G>
  constexpr void assign_error(G&& e) {
    if (!m_has_value) {
      m_error = std::forward<G>(e);
    } else {
      E tmp(std::forward<G>(e));
      m_value.~T();
      std::construct_at(std::addressof(m_error), std::move(tmp));
      m_has_value = false;
    }
  }

  template <class, class>
  friend class expected;

  // Because T and E may have non-trivial constructors and destructors, the union constructs and
  // destroys neither; the constructors, destructor and assign helpers do it explicitly by the tag.
  union {
    T m_value;
    E m_error;
  };
  // True when m_value is the live member, false when m_error is; it must change together with each
  // construct_at and explicit destructor call.
  bool m_has_value;
};

// For expected<void, E> success carries no data, so only the error is stored and a success state
// has no live member.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;
  using unexpected_type = unexpected<E>;
  template <class U>
  using rebind = expected<U, error_type>;

  constexpr expected() noexcept : m_has_value(true) {}

  constexpr expected(const expected& other) : m_has_value(other.m_has_value) {
    if (!m_has_value) std::construct_at(std::addressof(m_error), other.m_error);
  }

  constexpr expected(expected&& other) noexcept(is_nothrow_move_constructible_v<E>)
      : m_has_value(other.m_has_value) {
    if (!m_has_value) std::construct_at(std::addressof(m_error), std::move(other.m_error));
  }

  template <class G>
    requires is_constructible_v<E, const G&>
  constexpr explicit(!is_convertible_v<const G&, E>) expected(const unexpected<G>& e)
      : m_has_value(false) {
    std::construct_at(std::addressof(m_error), e.error());
  }

  template <class G>
    requires is_constructible_v<E, G>
  constexpr explicit(!is_convertible_v<G, E>) expected(unexpected<G>&& e) : m_has_value(false) {
    std::construct_at(std::addressof(m_error), std::move(e.error()));
  }

  constexpr explicit expected(in_place_t) noexcept : m_has_value(true) {}

  template <class... Args>
    requires is_constructible_v<E, Args...>
  constexpr explicit expected(unexpect_t, Args&&... args) : m_has_value(false) {
    std::construct_at(std::addressof(m_error), std::forward<Args>(args)...);
  }

  constexpr ~expected() {
    if (!m_has_value) m_error.~E();
  }

  // A success on the right becomes emplace(), which only destroys an error here, if one is held.
  constexpr expected& operator=(const expected& other) {
    if (this != &other) {
      if (other.m_has_value)
        emplace();
      else
        assign_error(other.m_error);
    }
    return *this;
  }

  constexpr expected& operator=(expected&& other) noexcept(is_nothrow_move_constructible_v<E> &&
                                                          is_nothrow_move_assignable_v<E>) {
    if (this != &other) {
      if (other.m_has_value)
        emplace();
      else
        assign_error(std::move(other.m_error));
    }
    return *this;
  }

  template <class G>
  constexpr expected& operator=(const unexpected<G>& e) {
    assign_error(e.error());
    return *this;
  }

  template <class G>
  constexpr expected& operator=(unexpected<G>&& e) {
    assign_error(std::move(e.error()));
    return *this;
  }

  // Turning an error into success just destroys the error; on a success this does nothing.
  constexpr void emplace() noexcept {
    if (!m_has_value) {
      m_error.~E();
      m_has_value = true;
    }
  }

  constexpr explicit operator bool() const noexcept { return m_has_value; }
  constexpr bool has_value() const noexcept { return m_has_value; }
  constexpr void operator*() const noexcept {}

  constexpr void value() const& {
    if (!m_has_value) throw bad_expected_access<E>(m_error);
  }
  constexpr void value() && {
    if (!m_has_value) throw bad_expected_access<E>(std::move(m_error));
  }

  constexpr const E& error() const& noexcept { return m_error; }
  constexpr E& error() & noexcept { return m_error; }
  constexpr const E&& error() const&& noexcept { return std::move(m_error); }
  constexpr E&& error() && noexcept { return std::move(m_error); }

  template <class G = E>
  constexpr E error_or(G&& fallback) const& {
    return m_has_value ? static_cast<E>(std::forward<G>(fallback)) : m_error;
  }

  // f takes no arguments; on an error its result type is built from the error through unexpect.
  template <class F>
  constexpr auto and_then(F&& f) const& {
    using Result = remove_cvref_t<invoke_result_t<F>>;
    if (m_has_value) return std::invoke(std::forward<F>(f));
    return Result(unexpect, m_error);
  }
  template <class F>
  constexpr auto and_then(F&& f) && {
    using Result = remove_cvref_t<invoke_result_t<F>>;
    if (m_has_value) return std::invoke(std::forward<F>(f));
    return Result(unexpect, std::move(m_error));
  }

  // On success the result is default constructed, so f's expected type must have a default
  // constructor that means success.
  template <class F>
  constexpr auto or_else(F&& f) const& {
    using Result = remove_cvref_t<invoke_result_t<F, const E&>>;
    if (!m_has_value) return std::invoke(std::forward<F>(f), m_error);
    return Result();
  }
  template <class F>
  constexpr auto or_else(F&& f) && {
    using Result = remove_cvref_t<invoke_result_t<F, E&&>>;
    if (!m_has_value) return std::invoke(std::forward<F>(f), std::move(m_error));
    return Result();
  }

  template <class F>
  constexpr auto transform(F&& f) const& {
    using U = remove_cv_t<invoke_result_t<F>>;
    using Result = expected<U, E>;
    if (!m_has_value) return Result(unexpect, m_error);
    if constexpr (is_void_v<U>) {
      std::invoke(std::forward<F>(f));
      return Result();
    } else {
      return Result(in_place, std::invoke(std::forward<F>(f)));
    }
  }
  template <class F>
  constexpr auto transform(F&& f) && {
    using U = remove_cv_t<invoke_result_t<F>>;
    using Result = expected<U, E>;
    if (!m_has_value) return Result(unexpect, std::move(m_error));
    if constexpr (is_void_v<U>) {
      std::invoke(std::forward<F>(f));
      return Result();
    } else {
      return Result(in_place, std::invoke(std::forward<F>(f)));
    }
  }

  template <class F>
  constexpr auto transform_error(F&& f) const& {
    using G = remove_cv_t<invoke_result_t<F, const E&>>;
    if (m_has_value) return expected<void, G>();
    return expected<void, G>(unexpect, std::invoke(std::forward<F>(f), m_error));
  }
  template <class F>
  constexpr auto transform_error(F&& f) && {
    using G = remove_cv_t<invoke_result_t<F, E&&>>;
    if (m_has_value) return expected<void, G>();
    return expected<void, G>(unexpect, std::invoke(std::forward<F>(f), std::move(m_error)));
  }

  // Two void expecteds are equal when both succeed, or both fail with equal errors.
  template <class T2, class E2>
    requires is_void_v<T2>
  friend constexpr bool operator==(const expected& x, const expected<T2, E2>& y) {
    if (x.has_value() != y.has_value()) return false;
    return x.has_value() || static_cast<bool>(x.error() == y.error());
  }
  template <class E2>
  friend constexpr bool operator==(const expected& x, const unexpected<E2>& e) {
    return !x.has_value() && static_cast<bool>(x.error() == e.error());
  }

 private:
  // No temporary is needed: with no value to keep, the error is built directly, and if E's
  // constructor throws the tag still reads success, which matches having no member alive.
  template <class G>
  constexpr void assign_error(G&& e) {
    if (!m_has_value) {
      m_error = std::forward<G>(e);
    } else {
      std::construct_at(std::addressof(m_error), std::forward<G>(e));
      m_has_value = false;
    }
  }

  union {
    E m_error;
  };
  bool m_has_value;
};

}  // namespace std
