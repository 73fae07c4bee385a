#pragma once

// Memory for keys and plaintexts: wiped with zeros whenever it is given back, so nothing of a
// key or an opened item lingers in freed memory (a vector's old buffer on growth included).

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tov::kofra {

template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) {
    sodium_memzero(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const {
    return true;
  }
};

// Bytes that may hold a secret: the whole capacity is zeroed when freed.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

inline SecretBytes secret_copy(std::span<const std::uint8_t> bytes) {
  return SecretBytes(bytes.begin(), bytes.end());
}

// A 32-byte symmetric key (access key, vault key, item key, wrapping key), zeroed when dropped.
class SymmetricKey {
 public:
  static constexpr std::size_t kSize = 32;

  SymmetricKey() { m_bytes.fill(0); }
  explicit SymmetricKey(std::span<const std::uint8_t, kSize> bytes) {
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin());
  }
  SymmetricKey(const SymmetricKey&) = default;
  SymmetricKey& operator=(const SymmetricKey&) = default;
  ~SymmetricKey() { wipe(); }

  void wipe() { sodium_memzero(m_bytes.data(), m_bytes.size()); }
  std::span<const std::uint8_t, kSize> bytes() const { return m_bytes; }
  std::span<std::uint8_t, kSize> mutable_bytes() { return m_bytes; }
  const std::uint8_t* data() const { return m_bytes.data(); }

  bool operator==(const SymmetricKey& other) const {
    return sodium_memcmp(m_bytes.data(), other.m_bytes.data(), kSize) == 0;
  }

 private:
  std::array<std::uint8_t, kSize> m_bytes;
};

}  // namespace tov::kofra
