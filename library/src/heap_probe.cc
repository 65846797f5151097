/*
 * Replaces the global operator new and delete so that a test can count heap bytes and make one
 * allocation fail. The forms of new defined here end in Allocate and those of delete in Release,
 * and both update the same counters. Allocate stores the requested size ahead of the block, and
 * Release reads it back, so neither works without the other.
 */
#include "heap_probe.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace qorv::test {

namespace {

// Each block carries its size in front of it; the prefix keeps the alignment
// that operator new promises.
constexpr std::size_t Prefix = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

std::size_t live = 0;
std::size_t peak = 0;
std::size_t failCountdown = 0;
bool failed = false;

void* Allocate(std::size_t size) {
  // After FailAllocation(2), the next call takes the countdown to 1 and succeeds; the one after
  // reaches 0 and throws. Zero also means disarmed, so later calls succeed again.
  if (failCountdown != 0 && --failCountdown == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  void* block = std::malloc(size + Prefix);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  live += size;
  peak = std::max(peak, live);
  return static_cast<char*>(block) + Prefix;
}

void Release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - Prefix;
  live -= *static_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

std::size_t HeapProbe::Live() { return live; }
std::size_t HeapProbe::Peak() { return peak; }
// Starts from live, not 0, so that MeasureHeap's Peak() - before cannot wrap below zero.
void HeapProbe::ResetPeak() { peak = live; }

void HeapProbe::FailAllocation(std::size_t nth) {
  failCountdown = nth;
  if (nth != 0) failed = false;  // disarming keeps what happened
}

bool HeapProbe::Failed() { return failed; }

}  // namespace qorv::test

void* operator new(std::size_t size) { return qorv::test::Allocate(size); }
void* operator new[](std::size_t size) { return qorv::test::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    // An armed failure shows up here as a null result.
    return qorv::test::Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* pointer) noexcept { qorv::test::Release(pointer); }
void operator delete[](void* pointer) noexcept { qorv::test::Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { qorv::test::Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { qorv::test::Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  qorv::test::Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  qorv::test::Release(pointer);
}
