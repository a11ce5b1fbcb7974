// The kernel in plain scalar code, which runs on any processor; and, on every processor, the
// bypass path, one step of the loudness measurement and one sample's K-weighted power.
#define VORN_KERNEL_LANES SimdScalar
#define VORN_KERNEL_LANES_HEADER "processor/engine/lanes/SimdScalar.h"
#define VORN_KERNEL_ENTRY processScalar
#include "KernelForTarget.h"

void LimiterKernels::processBypassedScalar (KernelState& s, float* const* channels, int numChannels, int numSamples)
{
    LimiterKernel<SimdScalar>::processBypassed (s, channels, numChannels, numSamples);
}

double LimiterKernels::measureLoudnessScalar (KernelState& s, ChunkScratch& c, float monoIn, float monoA, float monoB,
                                              float levelADb, float levelBDb, const float* bandA, const float* bandB,
                                              int numChannels)
{
    return LimiterKernel<SimdScalar>::measureOnce (s, c, monoIn, monoA, monoB, levelADb, levelBDb, bandA, bandB, numChannels);
}

double LimiterKernels::kWeightedPowerScalar (const EngineDesign::BiquadCoeffs& shelf, const EngineDesign::BiquadCoeffs& highPass,
                                             double* state, float x)
{
    return LimiterKernel<SimdScalar>::kWeightedPower (shelf, highPass, state, x);
}
