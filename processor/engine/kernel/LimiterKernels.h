#pragma once

#include "processor/engine/LimiterEngine.h"

// The per-sample passes of LimiterEngine, compiled once per instruction set:
// LimiterKernelScalar.cpp (any processor), LimiterKernelSse2.cpp, LimiterKernelAvx2.cpp and
// LimiterKernelAvx512.cpp
// (x86-64; elsewhere they forward to the scalar form). CpuFeatures tells which may run.

// Keeps a function out of its callers: whether the compiler would inline it otherwise changes
// with the size of unrelated code, and the passes run faster when the largest one keeps its
// own registers.
#if defined(_MSC_VER)
 #define VORN_NOINLINE __declspec (noinline)
#elif defined(__GNUC__) || defined(__clang__)
 #define VORN_NOINLINE __attribute__ ((noinline))
#else
 #define VORN_NOINLINE
#endif

namespace LimiterKernels
{
struct BlockResult
{
    float maxGainReductionDb = 0.0f;
    float clipPeak = 1.0f;
};

using ProcessFunction = BlockResult (*) (LimiterEngine::State&, LimiterEngine::Chunk&, float* const* channels,
                                         int numChannels, int numSamples, float* gainReductionOut, float* matchGainOut);

BlockResult processScalar (LimiterEngine::State&, LimiterEngine::Chunk&, float* const*, int, int, float*, float*);
BlockResult processSse2 (LimiterEngine::State&, LimiterEngine::Chunk&, float* const*, int, int, float*, float*);
BlockResult processAvx2 (LimiterEngine::State&, LimiterEngine::Chunk&, float* const*, int, int, float*, float*);
BlockResult processAvx512 (LimiterEngine::State&, LimiterEngine::Chunk&, float* const*, int, int, float*, float*);

double measureLoudnessScalar (LimiterEngine::State&, LimiterEngine::Chunk&, float monoIn, float monoA, float monoB,
                              float levelADb, float levelBDb, const float* bandA, const float* bandB, int numChannels);

} // namespace LimiterKernels
