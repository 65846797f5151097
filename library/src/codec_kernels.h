// The hot loops of the check value and of descrambling, in several versions:
// the plain byte loops that define the results, a portable word-at-a-time
// version, and SSE2 and AVX2 versions on x86. ComputeCheckValue and Descramble
// use the fastest version that the CPU runs; every version gives the same
// bytes as the plain loops, which the tests hold them to.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "qorv/codec.h"

namespace qorv::codec_kernels {

enum class Kernel { Plain, Portable, Sse2, Avx2 };

// Every kernel, for the tests and the benchmarks.
inline constexpr Kernel AllKernels[] = {Kernel::Plain, Kernel::Portable, Kernel::Sse2,
                                        Kernel::Avx2};

std::string_view KernelName(Kernel kernel);

// Whether this build has the kernel and this CPU runs it.
bool KernelAvailable(Kernel kernel);

// The kernel that ComputeCheckValue and Descramble use on this CPU.
Kernel BestKernel();

// ComputeCheckValue and Descramble with a given kernel, which must be
// available.
CheckValue CheckValueWith(Kernel kernel, std::span<const std::uint8_t> payload);
void DescrambleWith(Kernel kernel, std::span<std::uint8_t> payload);

// With the best kernel.
CheckValue FastCheckValue(std::span<const std::uint8_t> payload);
void FastDescramble(std::span<std::uint8_t> payload);

}  // namespace qorv::codec_kernels
