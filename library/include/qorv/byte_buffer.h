// The byte buffer that files are read into and bodies expanded in.
#pragma once

#include <cstddef>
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
// ::operator new(bytes), and on Linux, for buffers of 16 MiB and more, the
// advice to back them with huge pages where the system gives them on request:
// filling such a buffer then costs a page fault per 2 MiB instead of per
// 4 KiB. Freed with ::operator delete.
void* AllocateBufferBytes(std::size_t bytes);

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

  T* allocate(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateBufferBytes(count * sizeof(T)));
  }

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
