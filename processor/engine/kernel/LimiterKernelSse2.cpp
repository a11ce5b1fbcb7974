#include "LimiterKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__x86_64__) || defined(_M_X64)
 #include <emmintrin.h>

// Each instruction set's copy of the lane code stays private to this file.
namespace
{
 #include "processor/engine/lanes/SimdSse2.h"
 #include "processor/engine/lanes/VectorMath.h"
 #include "LimiterKernel.h"
} // namespace

namespace LimiterKernels
{
// SSE2 is part of x86-64 itself: no target switch needed.
BlockResult processSse2 (LimiterEngine::State& s, LimiterEngine::Chunk& c, float* const* channels, int numChannels,
                         int numSamples, float* gainReductionOut, float* matchGainOut)
{
    LimiterKernel<SimdSse2>::Block b { channels, numChannels, numSamples, gainReductionOut, matchGainOut, 0.0f, 1.0f };
    LimiterKernel<SimdSse2>::process (s, c, b);
    return { b.maxGainReductionDb, b.clipPeak };
}
} // namespace LimiterKernels

#else

namespace LimiterKernels
{
BlockResult processSse2 (LimiterEngine::State& s, LimiterEngine::Chunk& c, float* const* channels, int numChannels,
                         int numSamples, float* gainReductionOut, float* matchGainOut)
{
    return processScalar (s, c, channels, numChannels, numSamples, gainReductionOut, matchGainOut);
}
} // namespace LimiterKernels

#endif
