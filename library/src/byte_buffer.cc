#include "qorv/byte_buffer.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qorv {

void* AllocateBufferBytes(std::size_t bytes) {
  void* const memory = ::operator new(bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // glibc maps buffers this large afresh for each allocation, and a fresh
  // page costs a fault when it is first written: one per 4 KiB, and on a
  // virtual machine each fault is an exit to the host. Huge pages cover the
  // whole 2 MiB blocks inside the buffer; the advice changes nothing else.
  constexpr std::size_t HugeBuffer = std::size_t{16} << 20;
  constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
  if (bytes >= HugeBuffer) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(HugePage - 1);
    if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  }
#endif
  return memory;
}

}  // namespace qorv
