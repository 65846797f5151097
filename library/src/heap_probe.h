// Counts the heap that operator new hands out in a test program, and can make
// one chosen allocation fail. heap_probe.cc replaces the global operator new
// and delete, so it is linked only into test programs of its own.
// Single-threaded, like the library.
#pragma once

#include <cstddef>

namespace qorv::test {

class HeapProbe {
 public:
  // Bytes handed out by operator new and not yet released.
  static std::size_t Live();
  // The highest Live() since the last ResetPeak().
  static std::size_t Peak();
  static void ResetPeak();

  // Makes the nth allocation from now (1: the next one) throw std::bad_alloc;
  // 0 disarms. Failed() tells whether the failure last armed has happened.
  static void FailAllocation(std::size_t nth);
  static bool Failed();
};

// The heap that one call takes: its peak and what it leaves allocated, both
// above what was live before it.
struct HeapUse {
  std::size_t peak = 0;
  std::size_t kept = 0;
};

template <typename Call>
HeapUse MeasureHeap(Call&& call) {
  const std::size_t before = HeapProbe::Live();
  HeapProbe::ResetPeak();
  call();
  const std::size_t after = HeapProbe::Live();
  return {HeapProbe::Peak() - before, after > before ? after - before : 0};
}

}  // namespace qorv::test
