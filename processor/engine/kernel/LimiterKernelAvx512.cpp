#include "LimiterKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__x86_64__) || defined(_M_X64)
 #include <immintrin.h>

// Everything defined from here on is compiled for AVX-512 F and DQ with FMA (the build turns
// contraction off, so only the explicitly fused operations are fused) and runs only after
// CpuFeatures has found it on the processor. The rest of the program stays plain x86-64, so it starts on any processor.
 #if defined(__clang__)
  #pragma clang attribute push (__attribute__ ((target ("avx512f,avx512dq,fma"))), apply_to = function)
 #elif defined(__GNUC__)
  #pragma GCC push_options
  #pragma GCC target ("avx512f,avx512dq,fma")
 #endif

// Each instruction set's copy of the lane code stays private to this file.
namespace
{
 #include "processor/engine/lanes/SimdAvx512.h"
 #include "processor/engine/lanes/VectorMath.h"
 #include "LimiterKernel.h"
} // namespace

namespace LimiterKernels
{
BlockResult processAvx512 (LimiterEngine::State& s, LimiterEngine::Chunk& c, float* const* channels, int numChannels,
                         int numSamples, float* gainReductionOut, float* matchGainOut)
{
    LimiterKernel<SimdAvx512>::Block b { channels, numChannels, numSamples, gainReductionOut, matchGainOut, 0.0f, 1.0f };
    LimiterKernel<SimdAvx512>::process (s, c, b);
    return { b.maxGainReductionDb, b.clipPeak };
}
} // namespace LimiterKernels

 #if defined(__clang__)
  #pragma clang attribute pop
 #elif defined(__GNUC__)
  #pragma GCC pop_options
 #endif

#else

namespace LimiterKernels
{
BlockResult processAvx512 (LimiterEngine::State& s, LimiterEngine::Chunk& c, float* const* channels, int numChannels,
                         int numSamples, float* gainReductionOut, float* matchGainOut)
{
    return processScalar (s, c, channels, numChannels, numSamples, gainReductionOut, matchGainOut);
}
} // namespace LimiterKernels

#endif
