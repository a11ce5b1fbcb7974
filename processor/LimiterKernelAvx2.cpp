#include "LimiterKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__x86_64__) || defined(_M_X64)
 #include <immintrin.h>

 #if defined(_MSC_VER) && ! defined(__clang__)
  #include <intrin.h>
 #endif

// Everything defined from here on is compiled for AVX2 (without FMA, so no operation is
// fused) and runs only after avx2Runs() said yes. The rest of the program stays plain
// x86-64, so it starts on any processor.
 #if defined(__clang__)
  #pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
 #elif defined(__GNUC__)
  #pragma GCC push_options
  #pragma GCC target ("avx2")
 #endif

// Each instruction set's copy of the lane code stays private to this file.
namespace
{
 #include "SimdAvx2.h"
 #include "VectorMath.h"
 #include "LimiterKernel.h"
} // namespace

namespace LimiterKernels
{
BlockResult processAvx2 (LimiterEngine::State& s, LimiterEngine::Chunk& c, float* const* channels, int numChannels,
                         int numSamples, float* gainReductionOut, float* matchGainOut)
{
    LimiterKernel<SimdAvx2>::Block b { channels, numChannels, numSamples, gainReductionOut, matchGainOut, 0.0f, 1.0f };
    LimiterKernel<SimdAvx2>::process (s, c, b);
    return { b.maxGainReductionDb, b.clipPeak };
}
} // namespace LimiterKernels

 #if defined(__clang__)
  #pragma clang attribute pop
 #elif defined(__GNUC__)
  #pragma GCC pop_options
 #endif

namespace LimiterKernels
{
// AVX2 needs the processor's support and the operating system's saving of the wide registers.
bool avx2Runs() noexcept
{
 #if defined(_MSC_VER) && ! defined(__clang__)
    int info[4] = {};
    __cpuid (info, 0);

    if (info[0] < 7)
        return false;

    __cpuid (info, 1);
    const bool osSavesYmm = (info[2] & (1 << 27)) != 0 && (_xgetbv (0) & 6) == 6;
    const bool avx = (info[2] & (1 << 28)) != 0;
    __cpuidex (info, 7, 0);
    return osSavesYmm && avx && (info[1] & (1 << 5)) != 0;
 #else
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
 #endif
}
} // namespace LimiterKernels

#else

namespace LimiterKernels
{
BlockResult processAvx2 (LimiterEngine::State& s, LimiterEngine::Chunk& c, float* const* channels, int numChannels,
                         int numSamples, float* gainReductionOut, float* matchGainOut)
{
    return processScalar (s, c, channels, numChannels, numSamples, gainReductionOut, matchGainOut);
}

bool avx2Runs() noexcept { return false; }
} // namespace LimiterKernels

#endif
