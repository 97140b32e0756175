#pragma once
// The invoke key: proof that a page call was made by the injected bridge code.
#include <string>
#include <string_view>

namespace lindevaart::bridge {

// 16 bytes from the OS entropy source, Z85-encoded (20 characters). Made once
// per process, before any window; kept in memory only. A failing entropy
// source is a start-up failure: message on standard error, exit status 101.
[[nodiscard]] std::string make_invoke_key();

// Whether `presented` equals `expected`, in time that does not depend on
// where they differ.
[[nodiscard]] bool invoke_key_matches(std::string_view presented, std::string_view expected) noexcept;

}  // namespace lindevaart::bridge
