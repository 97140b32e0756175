/*
 * Implements PackageBytes, a byte buffer held in an anonymous private mapping. append grows it
 * through grow_to, which maps fresh pages the first time and calls mremap after that. Ownership of
 * the mapping moves with the object, and the destructor unmaps the whole capacity.
 */
#include "update/package_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace lindevaart::update {
namespace {

std::size_t page_rounded(std::size_t size) {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up to a whole page: with 4096-byte pages, 5000 becomes 8192.
  return (size + page - 1) / page * page;
}

}  // namespace

PackageBytes::PackageBytes(PackageBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

PackageBytes& PackageBytes::operator=(PackageBytes&& other) noexcept {
  if (this != &other) {
    // The old buffer moves into a local whose destructor unmaps it when this block ends.
    PackageBytes old(std::move(*this));
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
  }
  return *this;
}

PackageBytes::~PackageBytes() {
  if (m_data != nullptr) ::munmap(m_data, m_capacity);
}

bool PackageBytes::grow_to(std::size_t capacity) noexcept {
  capacity = page_rounded(capacity);
  void* grown;
  if (m_data == nullptr) {
    grown = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
    // The kernel moves the pages; nothing is copied.
    grown = ::mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE);
  }
  // On failure the members are left unchanged, so the existing mapping and its bytes stay valid.
  if (grown == MAP_FAILED) return false;
  m_data = static_cast<std::uint8_t*>(grown);
  m_capacity = capacity;
  return true;
}

bool PackageBytes::append(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.empty()) return true;
  if (bytes.size() > m_capacity - m_size) {
    if (bytes.size() > SIZE_MAX / 2 - m_size) return false;
    const std::size_t needed = m_size + bytes.size();
    // Capacity starts at 1 MiB and then doubles, so appending 3 MiB to an empty buffer tries 1,
    // then 2, then 4 MiB.
    std::size_t capacity = m_capacity < 1 << 20 ? std::size_t{1} << 20 : m_capacity * 2;
    while (capacity < needed) capacity *= 2;
    if (!grow_to(capacity)) return false;
  }
  std::memcpy(m_data + m_size, bytes.data(), bytes.size());
  m_size += bytes.size();
  return true;
}

}  // namespace lindevaart::update
