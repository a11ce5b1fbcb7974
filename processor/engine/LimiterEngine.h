#pragma once

#include "EngineDesign.h"
#include "kernel/ChunkScratch.h"
#include "kernel/KernelState.h"

#include <cstdint>
#include <vector>

// The look-ahead limiter with high-passed side chain, drive and soft clip, and
// automatic loudness matching. One or two channels, processed in place.
// All memory is allocated in prepare(); process() allocates nothing and takes no lock.
//
// The per-sample work runs in SIMD lanes: the 16 loudness models (the input's K-weighting
// and the 15 variants) side by side, both bands of both channels' side-chain filters side
// by side, and the logarithms, exponentials and clipper across the samples of a chunk.
// Each lane does the operations of the one-sample-at-a-time form in the same order (a few
// are replaced by forms that give the same bits: see kernel/LimiterKernel.h); only exp, log10 and
// tanh come from own vector forms accurate to a unit or a few in the last place. The widest
// instruction set the processor has (AVX-512, AVX2, SSE2, else plain scalar code) is chosen
// at run time; all of them give identical results.
class LimiterEngine
{
public:
    using AmountSettings = EngineDesign::AmountSettings;
    using BiquadCoeffs = EngineDesign::BiquadCoeffs;

    // Two cascaded biquad sections (the state lives in the engine's lanes).
    struct FourthOrderFilter
    {
        BiquadCoeffs section1, section2;
    };

    // A simulated reference amount for the loudness measurement, as a snapshot.
    struct Variant : AmountSettings
    {
        float grEnvelopeDb = 0.0f;
        double kState[4] = {};
        double power1 = 0.0;
        double power2 = 0.0;
    };

    // The instruction sets the per-sample work can run on.
    enum class SimdPath
    {
        scalar,
        sse2,
        avx2,
        avx512
    };

    static constexpr int numVariants = 15;
    static const float variantAmounts[numVariants];

    LimiterEngine();

    void prepare (double sampleRateToUse, int channelCount);
    void reset();

    void setTargetAmount (float amount);
    void setCurrentAndTargetAmount (float amount);
    int getLatencySamples() const noexcept { return state.lookaheadSamples; }
    // Whether prepare() has sized the lines; until then process() and processBypassed() do nothing.
    bool isPrepared() const noexcept { return state.lineStride > 0; }

    static AmountSettings settingsForAmount (float amount);

    // Gain reduction in dB for a level this far above the threshold: a soft knee
    // 3 dB wide centred on the threshold, infinite ratio above it.
    static float kneeGainReduction (float overThresholdDb) noexcept;

    // The drive stage's clipper for |x| > 1: leaves 1 with value 1 and slope 1, approaches 1.5.
    static float softClip (float x) noexcept;

    void process (float* const* channels, int numChannelsGiven, int numSamples,
                  float* gainReductionOut = nullptr, float* matchGainOut = nullptr);
    void processBypassed (float* const* channels, int numChannelsGiven, int numSamples);

    double measureLoudness (float monoIn, float monoA, float monoB, float levelADb, float levelBDb,
                            const float* bandA, const float* bandB, int channelCount);

    // The widest path this processor runs, whether a path runs here, and a way to choose
    // one (for the tests and the benchmark); choosing one that does not run here fails.
    static SimdPath bestSimdPath() noexcept;
    static bool simdPathRunsHere (SimdPath path) noexcept;
    static const char* simdPathName (SimdPath path) noexcept;
    // Whether the path fuses multiplications and additions in the loudness filters (their
    // results then differ from the other paths' by about one part in 10^16).
    static bool simdPathFusesMultiplyAdd (SimdPath path) noexcept { return path == SimdPath::avx2 || path == SimdPath::avx512; }
    bool setSimdPath (SimdPath path) noexcept;
    SimdPath getSimdPath() const noexcept { return simdPath; }

    // Read-only views for the tests.
    double getSampleRate() const noexcept { return state.sampleRate; }
    int getNumChannels() const noexcept { return state.numChannels; }
    int getAverageSamples() const noexcept { return state.averageSamples; }
    int getAmountRampSamples() const noexcept { return state.amountRampSamples; }
    int getGateHoldSamples() const noexcept { return state.gateHoldSamples; }
    float getAmountCurrent() const noexcept { return state.amountCurrent; }
    float getAmountTarget() const noexcept { return state.amountTarget; }
    float getAmountStep() const noexcept { return state.amountStep; }
    int getAmountCountdown() const noexcept { return state.amountCountdown; }
    // The amount line's entries, oldest first: the amounts of the last getLatencySamples() + 1 samples.
    std::vector<float> getAmountDelay() const
    {
        return { state.amountDelay.begin(), state.amountDelay.begin() + state.delayLength };
    }
    double getMatchGainDb() const noexcept { return state.matchGainDb; }
    float getMatchGain() const noexcept { return state.matchGain; }
    double getIntegrationSeconds() const noexcept { return state.integrationSeconds; }
    double getInputPower1() const noexcept { return state.power1[0]; }
    double getInputPower2() const noexcept { return state.power2[0]; }
    Variant getVariant (int index) const noexcept;
    const BiquadCoeffs& getKShelf() const noexcept { return state.kShelf; }
    const BiquadCoeffs& getKHighPass() const noexcept { return state.kHighPass; }
    const FourthOrderFilter& getHighPassA() const noexcept { return highPassA; }
    const FourthOrderFilter& getHighPassB() const noexcept { return highPassB; }
    float getGatePeakDb() const noexcept { return state.gatePeakDb; }
    int getGateHold() const noexcept { return state.gateHold; }
    float getReleaseDbPerSample() const noexcept { return state.releaseDbPerSample; }
    std::uint32_t getSampleStamp() const noexcept { return state.sampleStamp; }

    // Lets a test start the sample counter close to its wrap-around.
    void setSampleStampForTesting (std::uint32_t stamp) noexcept { state.sampleStamp = stamp; }

    // Lets a test put the loudness measurement into a chosen state.
    void setLoudnessStateForTesting (double inputPower2Value, const double* variantPower2, double matchGainDbValue,
                                     double integrationSecondsValue);

    static double kWeightedPower (const BiquadCoeffs& shelf, const BiquadCoeffs& highPass, double* state, float x) noexcept;

private:
    void setLaneSettings() noexcept;

    KernelState state;
    ChunkScratch chunk;
    FourthOrderFilter highPassA;
    FourthOrderFilter highPassB;
    SimdPath simdPath = SimdPath::scalar;

public:
    // Results of the last process() call, read by the processor after it returns.
    float blockMaxGainReductionDb = 0.0f;
    float blockMatchGainDb = 0.0f;
    float blockThresholdDb = 0.0f;
    float blockDriveDb = 0.0f;
    float blockClipDb = 0.0f;
};
