#include "LimiterKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// Each instruction set's copy of the lane code stays private to its own file.
namespace
{
#include "processor/engine/lanes/SimdScalar.h"
#include "processor/engine/lanes/VectorMath.h"
#include "LimiterKernel.h"
} // namespace

namespace LimiterKernels
{
BlockResult processScalar (LimiterEngine::State& s, LimiterEngine::Chunk& c, float* const* channels, int numChannels,
                           int numSamples, float* gainReductionOut, float* matchGainOut)
{
    LimiterKernel<SimdScalar>::Block b { channels, numChannels, numSamples, gainReductionOut, matchGainOut, 0.0f, 1.0f };
    LimiterKernel<SimdScalar>::process (s, c, b);
    return { b.maxGainReductionDb, b.clipPeak };
}

double measureLoudnessScalar (LimiterEngine::State& s, LimiterEngine::Chunk& c, float monoIn, float monoA, float monoB,
                              float levelADb, float levelBDb, const float* bandA, const float* bandB, int numChannels)
{
    return LimiterKernel<SimdScalar>::measureOnce (s, c, monoIn, monoA, monoB, levelADb, levelBDb, bandA, bandB, numChannels);
}
} // namespace LimiterKernels
