#pragma once

#include "ChunkScratch.h"
#include "KernelState.h"
#include "processor/engine/LimiterEngine.h"

// The kernel's entry points, compiled once per instruction set: LimiterKernelScalar.cpp (any
// processor), LimiterKernelSse2.cpp, LimiterKernelAvx2.cpp and LimiterKernelAvx512.cpp (x86-64;
// elsewhere they forward to the scalar form). CpuFeatures tells which may run.
namespace LimiterKernels
{
struct BlockResult
{
    float maxGainReductionDb = 0.0f;
    float clipPeak = 1.0f;
};

// LimiterEngine::process on the state and scratch, channels in place.
using ProcessFunction = BlockResult (*) (KernelState&, ChunkScratch&, float* const* channels, int numChannels,
                                         int numSamples, float* gainReductionOut, float* matchGainOut);

BlockResult processScalar (KernelState&, ChunkScratch&, float* const*, int, int, float*, float*);
BlockResult processSse2 (KernelState&, ChunkScratch&, float* const*, int, int, float*, float*);
BlockResult processAvx2 (KernelState&, ChunkScratch&, float* const*, int, int, float*, float*);
BlockResult processAvx512 (KernelState&, ChunkScratch&, float* const*, int, int, float*, float*);

// In plain scalar code on every processor: the bypass path, one step of the loudness
// measurement, and one sample's K-weighted power.
void processBypassedScalar (KernelState&, float* const* channels, int numChannels, int numSamples);
double measureLoudnessScalar (KernelState&, ChunkScratch&, float monoIn, float monoA, float monoB, float levelADb,
                              float levelBDb, const float* bandA, const float* bandB, int numChannels);
double kWeightedPowerScalar (const EngineDesign::BiquadCoeffs& shelf, const EngineDesign::BiquadCoeffs& highPass,
                             double* state, float x);
} // namespace LimiterKernels
