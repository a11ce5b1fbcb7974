#pragma once

#include "EngineDesign.h"

#include <memory>

struct KernelState;
struct ChunkScratch;

// The look-ahead limiter with high-passed side chain, drive and soft clip, and
// automatic loudness matching. One or two channels, processed in place.
// All memory is allocated in prepare(); process() allocates nothing and takes no lock.
//
// The per-sample work runs in SIMD lanes (see kernel/LimiterKernel.h): the 16 loudness models
// (the input's K-weighting and the 15 variants) side by side, both bands of both channels'
// side-chain filters side by side, and the logarithms, exponentials and clipper across the
// samples of a chunk. Each lane does the operations of the one-sample-at-a-time form in the same
// order (a few are replaced by forms that give the same bits); only exp, log10 and tanh come
// from own vector forms accurate to a unit or a few in the last place. The widest instruction
// set the processor has (AVX-512, AVX2, SSE2, else plain scalar code) is chosen at run time.
// The two that fuse multiplications and additions (AVX-512 and AVX2) give identical results,
// as the other two do; the pairs differ in the last places.
class LimiterEngine
{
public:
    using AmountSettings = EngineDesign::AmountSettings;
    using BiquadCoeffs = EngineDesign::BiquadCoeffs;

    // The amounts of the loudness measurement's variants, the simulated reference amounts
    // between which the match gain is interpolated.
    static constexpr int numVariants = 15;
    static const float variantAmounts[numVariants];

    LimiterEngine();
    ~LimiterEngine();
    LimiterEngine (const LimiterEngine&);
    LimiterEngine& operator= (const LimiterEngine&);

    // Sets the engine up for a rate (one not above 0 runs as 44.1 kHz) and a channel count
    // (clamped to 1..2), then resets it. Allocates. The loudness measurement carries on.
    void prepare (double sampleRateToUse, int channelCount);

    // Clears the signal state (delay lines, filters, envelopes); the first latency's worth of
    // output samples after it are silent. Sizes, coefficients and the loudness measurement stay.
    void reset();

    // Whether prepare() has sized the lines; until then process() and processBypassed() do nothing.
    bool isPrepared() const noexcept;

    // The look-ahead in samples, which delays everything that reaches the output.
    int getLatencySamples() const noexcept;

    // A new amount (0 to 100), reached by a 20 ms ramp; or at once, with no ramp.
    void setTargetAmount (float amount);
    void setCurrentAndTargetAmount (float amount);

    // The first min (numChannelsGiven, channels prepared for) channels in place. The optional
    // outputs receive, per sample, the averaged gain reduction and the match gain in dB.
    void process (float* const* channels, int numChannelsGiven, int numSamples,
                  float* gainReductionOut = nullptr, float* matchGainOut = nullptr);

    // While the host bypasses: the input, delayed by the latency; the lines keep running so that
    // processing resumes without a gap.
    void processBypassed (float* const* channels, int numChannelsGiven, int numSamples);

    // Results of the last process() call, read by the processor after it returns.
    float blockMaxGainReductionDb = 0.0f;
    float blockMatchGainDb = 0.0f;
    float blockThresholdDb = 0.0f;
    float blockDriveDb = 0.0f;
    float blockClipDb = 0.0f;

    // What one amount sets (depends on nothing but the amount).
    static AmountSettings settingsForAmount (float amount);

    // x through the K-weighting's shelf and high-pass with the given state (which advances), squared.
    static double kWeightedPower (const BiquadCoeffs& shelf, const BiquadCoeffs& highPass, double* state, float x) noexcept;

    // The instruction sets the per-sample work can run on.
    enum class SimdPath
    {
        scalar,
        sse2,
        avx2,
        avx512
    };

    // The widest path this processor runs, whether a path runs here, and a way to choose
    // one (for the tests and the benchmark); choosing one that does not run here fails.
    static SimdPath bestSimdPath() noexcept;
    static bool simdPathRunsHere (SimdPath path) noexcept;
    static const char* simdPathName (SimdPath path) noexcept;
    // Whether the path fuses multiplications and additions (its results then differ from the
    // other paths' in the last places).
    static bool simdPathFusesMultiplyAdd (SimdPath path) noexcept { return path == SimdPath::avx2 || path == SimdPath::avx512; }
    bool setSimdPath (SimdPath path) noexcept;
    SimdPath getSimdPath() const noexcept { return simdPath; }

    // A simulated reference amount of the loudness measurement: its settings, envelope,
    // K-weighting state and power smoothers (LimiterEngineProbe shows them).
    struct Variant : AmountSettings
    {
        float grEnvelopeDb = 0.0f;
        double kState[4] = {};
        double power1 = 0.0;
        double power2 = 0.0;
    };

private:
    friend class LimiterEngineProbe;

    // One step of the loudness measurement with given inputs, outside the delay lines: the
    // match gain in dB for the amount now in use.
    double measureLoudness (float monoIn, float monoA, float monoB, float levelADb, float levelBDb,
                            const float* bandA, const float* bandB, int channelCount);

    void setLaneSettings() noexcept;

    std::unique_ptr<KernelState> state;
    std::unique_ptr<ChunkScratch> chunk;
    SimdPath simdPath = SimdPath::scalar;
};
