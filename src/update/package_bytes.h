#pragma once
// The package in memory: one contiguous buffer from download to install.
// It grows by remapping its pages instead of copying them, so the package
// is never held twice, not even for a moment while it grows.
#include <cstddef>
#include <cstdint>
#include <span>

namespace lindevaart::update {

class PackageBytes {
 public:
  PackageBytes() = default;
  PackageBytes(PackageBytes&& other) noexcept;
  PackageBytes& operator=(PackageBytes&& other) noexcept;
  PackageBytes(const PackageBytes&) = delete;
  PackageBytes& operator=(const PackageBytes&) = delete;
  ~PackageBytes();

  // False when memory ran out; the bytes so far stay.
  [[nodiscard]] bool append(std::span<const std::uint8_t> bytes) noexcept;

  [[nodiscard]] const std::uint8_t* data() const { return m_data; }
  [[nodiscard]] std::size_t size() const { return m_size; }
  [[nodiscard]] bool empty() const { return m_size == 0; }
  [[nodiscard]] std::span<const std::uint8_t> span() const { return {m_data, m_size}; }
  operator std::span<const std::uint8_t>() const { return span(); }

 private:
  bool grow_to(std::size_t capacity) noexcept;

  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

}  // namespace lindevaart::update
