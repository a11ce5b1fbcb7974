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

// Everything defined from here on is compiled for AVX-512 F and DQ (operations are never fused:
// the build turns contraction off) and runs only after avx512Runs() said yes. The rest of the program stays plain
// x86-64, so it starts on any processor.
 #if defined(__clang__)
  #pragma clang attribute push (__attribute__ ((target ("avx512f,avx512dq"))), apply_to = function)
 #elif defined(__GNUC__)
  #pragma GCC push_options
  #pragma GCC target ("avx512f,avx512dq")
 #endif

// Each instruction set's copy of the lane code stays private to this file.
namespace
{
 #include "SimdAvx2.h"
 #include "SimdAvx512.h"
 #include "VectorMath.h"
 #include "LimiterKernel.h"
} // namespace

namespace LimiterKernels
{
BlockResult processAvx512 (LimiterEngine::State& s, LimiterEngine::Chunk& c, float* const* channels, int numChannels,
                         int numSamples, float* gainReductionOut, float* matchGainOut)
{
    LimiterKernel<SimdAvx512, SimdAvx2>::Block b { channels, numChannels, numSamples, gainReductionOut, matchGainOut, 0.0f, 1.0f };
    LimiterKernel<SimdAvx512, SimdAvx2>::process (s, c, b);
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
// AVX-512 needs the processor's support and the operating system's saving of the wide registers.
bool avx512Runs() noexcept
{
 #if defined(_MSC_VER) && ! defined(__clang__)
    int info[4] = {};
    __cpuid (info, 0);

    if (info[0] < 7)
        return false;

    __cpuid (info, 1);
    const bool osSavesState = (info[2] & (1 << 27)) != 0 && (_xgetbv (0) & 0xe6) == 0xe6;
    __cpuidex (info, 7, 0);
    return osSavesState && (info[1] & (1 << 16)) != 0 && (info[1] & (1 << 17)) != 0;
 #else
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512dq") != 0;
 #endif
}
} // namespace LimiterKernels

#else

namespace LimiterKernels
{
BlockResult processAvx512 (LimiterEngine::State& s, LimiterEngine::Chunk& c, float* const* channels, int numChannels,
                         int numSamples, float* gainReductionOut, float* matchGainOut)
{
    return processScalar (s, c, channels, numChannels, numSamples, gainReductionOut, matchGainOut);
}

bool avx512Runs() noexcept { return false; }
} // namespace LimiterKernels

#endif
