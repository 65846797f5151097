// The byte buffer that files are read into and bodies expanded in.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace qorv {

// std::allocator, except that an element made without a value is left
// uninitialised instead of zeroed: growing a buffer that is about to be
// written over (a file read into it, a body expanded in it) costs no pass
// over memory. Elements made from a value are made as usual.
template <typename T>
class UninitialisedAllocator : public std::allocator<T> {
 public:
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };

  UninitialisedAllocator() noexcept = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    std::construct_at(at, std::forward<Args>(args)...);
  }
};

template <typename T, typename U>
bool operator==(const UninitialisedAllocator<T>&, const UninitialisedAllocator<U>&) noexcept {
  return true;
}

// A whole file, or the part of it being decoded; rewritten in place.
//
// Unlike std::vector<std::uint8_t>, ByteBuffer(n) and resize(n) leave the new
// bytes uninitialised; ByteBuffer(n, 0) and resize(n, 0) zero them.
using ByteBuffer = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

}  // namespace qorv
