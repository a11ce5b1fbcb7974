// The kernel compiled for one instruction set: the body of each LimiterKernel<Set>.cpp, which
// names before including it
//   VORN_KERNEL_LANES         the lane type (SimdScalar, SimdSse2, SimdAvx2, SimdAvx512)
//   VORN_KERNEL_LANES_HEADER  its header
//   VORN_KERNEL_ENTRY         the entry point it defines (LimiterKernels::processAvx2, ...)
// and, for an instruction set beyond plain x86-64,
//   VORN_KERNEL_INTRINSICS    the intrinsics header (<emmintrin.h>, <immintrin.h>)
//   VORN_KERNEL_TARGET        the instructions everything here is compiled for (GCC and Clang
//                             names), which run only after CpuFeatures has found them; the rest
//                             of the program stays plain x86-64, so it starts on any processor.
// Off x86-64 such an entry point runs the scalar kernel. Each instruction set's copy of the lane
// code stays private to its own file. No include guard: one inclusion per file.

#include "LimiterKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(VORN_KERNEL_INTRINSICS) && ! (defined(__x86_64__) || defined(_M_X64))

LimiterKernels::BlockResult LimiterKernels::VORN_KERNEL_ENTRY (KernelState& s, ChunkScratch& c, float* const* channels,
                                                               int numChannels, int numSamples, float* gainReductionOut,
                                                               float* matchGainOut)
{
    return processScalar (s, c, channels, numChannels, numSamples, gainReductionOut, matchGainOut);
}

#else

 #if defined(VORN_KERNEL_INTRINSICS)
  #include VORN_KERNEL_INTRINSICS
 #endif

 // The target's name reaches the pragma's text as an argument, so that it is expanded first.
 #define VORN_PRAGMA_TEXT(x) #x
 #if ! defined(VORN_KERNEL_TARGET)
  #define VORN_TARGET_PUSH(t)
  #define VORN_TARGET_POP
 #elif defined(__clang__)
  #define VORN_TARGET_PUSH(t) _Pragma (VORN_PRAGMA_TEXT (clang attribute push (__attribute__ ((target (t))), apply_to = function)))
  #define VORN_TARGET_POP _Pragma ("clang attribute pop")
 #elif defined(__GNUC__)
  #define VORN_TARGET_PUSH(t) _Pragma ("GCC push_options") _Pragma (VORN_PRAGMA_TEXT (GCC target (t)))
  #define VORN_TARGET_POP _Pragma ("GCC pop_options")
 #else
  #define VORN_TARGET_PUSH(t)
  #define VORN_TARGET_POP
 #endif

VORN_TARGET_PUSH (VORN_KERNEL_TARGET)

namespace
{
 #include VORN_KERNEL_LANES_HEADER
 #include "processor/engine/lanes/VectorMath.h"
 #include "LimiterKernel.h"
} // namespace

LimiterKernels::BlockResult LimiterKernels::VORN_KERNEL_ENTRY (KernelState& s, ChunkScratch& c, float* const* channels,
                                                               int numChannels, int numSamples, float* gainReductionOut,
                                                               float* matchGainOut)
{
    return LimiterKernel<VORN_KERNEL_LANES>::process (s, c, channels, numChannels, numSamples, gainReductionOut, matchGainOut);
}

VORN_TARGET_POP

#endif
