#pragma once

#include "EngineDesign.h"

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

    static constexpr int numLanes = 16;     // lane 0: the input; lane 1 + i: variant i
    static constexpr int chunkCapacity = 64; // samples per chunk of the per-sample passes
    static constexpr int segmentCapacity = 512; // samples between two moves of the delay lines
    static constexpr int chunkPadding = 16;  // entries a chunk's vectors may run past its end

    // Everything the per-sample passes read and write, laid out for SIMD lanes.
    struct State
    {
        double sampleRate = 44100.0;
        int numChannels = 1;
        int lookaheadSamples = 66;
        int averageSamples = 11;
        int maxWindow = 67;
        int delayLength = 67; // the latency + 1

        // Delay lines, each one a straight run of lineStride entries (one per channel for the
        // dry and side-chain lines). While a segment of up to segmentCapacity samples runs,
        // entries 0 .. delayLength - 1 hold the last delayLength samples before it; segment
        // sample i writes entry delayLength + i and reads entry i + 1, written delayLength - 1
        // samples earlier. Reads and writes of a run of samples are runs of entries, in place.
        std::vector<float> dryDelay;
        std::vector<float> sidechainDelay;
        std::vector<float> amountDelay;
        std::vector<double> matchGainDelay;
        int lineStride = 0;

        // After a segment of n samples: the lines move on by n. A line the segment did not
        // write (the second channel's while a stereo engine is given one, the match line while
        // bypassed) goes on repeating what it held delayLength samples earlier.
        void moveLinesOn (int n, int channelsWritten, bool matchWritten) noexcept;

        // Side-chain high-passes, lanes: band A channel 0, band A channel 1, band B channel 0,
        // band B channel 1; [section][lane].
        alignas (32) double sideB0[2][4] = {}, sideB1[2][4] = {}, sideB2[2][4] = {};
        alignas (32) double sideA1[2][4] = {}, sideA2[2][4] = {};
        alignas (32) double sideS1[2][4] = {}, sideS2[2][4] = {};

        BiquadCoeffs kShelf;
        BiquadCoeffs kHighPass;

        // Loudness lanes. The input lane has an infinite threshold and no drive, so its
        // gain is exactly 1 and it measures the input itself.
        AmountSettings variantSettings[numVariants];
        alignas (64) float laneThreshold[numLanes] = {};
        alignas (64) float lanePreGain[numLanes] = {};
        alignas (64) float lanePostGain[numLanes] = {};
        alignas (64) float laneDrive[numLanes] = {};
        alignas (64) float laneInverseDrive[numLanes] = {};
        alignas (64) float laneDriveOn[numLanes] = {}; // 1 or 0
        // Linear levels of the blends 1/4, 1/2 and 3/4 at least 2 dB below the knees of the lanes
        // that listen to them: below these the exact level changes nothing.
        float quietBlendLevel[3] = {};
        // The same for band B, whose lanes and (from amount 80 on) the limiter listen to it.
        float quietBandBLevel = 0.0f;
        alignas (64) float laneEnvelopeDb[numLanes] = {};
        alignas (64) double shelfS1[numLanes] = {}, shelfS2[numLanes] = {};
        alignas (64) double highPassS1[numLanes] = {}, highPassS2[numLanes] = {};
        alignas (64) double power1[numLanes] = {}, power2[numLanes] = {};

        float amountCurrent = 30.0f;
        float amountTarget = 30.0f;
        float amountStep = 0.0f;
        int amountCountdown = 0;
        int amountRampSamples = 1;

        // One step of the amount ramp; its last step lands exactly on the target.
        void stepAmountRamp() noexcept { stepRamp (amountCurrent, amountCountdown, amountTarget, amountStep); }

        static void stepRamp (float& current, int& countdown, float target, float step) noexcept
        {
            if (countdown > 0)
            {
                --countdown;
                current = countdown == 0 ? target : current + step;
            }
        }

        float detectorAmount = -1.0f;
        float thresholdDb = 0.0f;
        float detectorBlend = 0.0f;

        float outputAmount = -1.0f;
        float outputPreGain = 1.0f;
        float outputPostGain = 1.0f;
        float outputDrive = 1.0f;
        float outputInverseDrive = 1.0f;
        float outputDriveOn = 0.0f; // 1 or 0

        float interpolationAmount = -1.0f;
        int interpolationIndex = 0;
        float interpolationFraction = 0.0f;

        float releaseDbPerSample = 0.0f;
        float grEnvelopeDb = 0.0f;

        // The envelope values of the last lookaheadSamples samples, oldest first (0 after a
        // reset: the envelope is never below 0, so they change no maximum). A sample's sliding
        // maximum is the largest of these from its own position on and of its chunk's values
        // up to it: the same value a monotonic queue over the last maxWindow values gives.
        // A line like the delay lines: while a segment runs, the values before it come first,
        // then the segment's own; it moves on after the segment.
        std::vector<float> envelopeHistory;
        std::uint32_t sampleStamp = 0; // samples processed, wrapping

        std::vector<double> averageRing; // float window maxima, held as doubles for the running sum
        int averagePos = 0;
        double averageSum = 0.0;

        double finalCoeff1 = 0.0;
        double finalCoeff2 = 0.0;
        double matchGainDb = 0.0;
        double integrationSeconds = 0.4;
        float matchGain = 1.0f;
        float gatePeakDb = -200.0f;
        float gatePeakDecayDb = 0.0f;
        int gateHold = 0;
        int gateHoldSamples = 1;
    };

    // Per-sample working values of one chunk; padded so vector loops may run past the end.
    struct Chunk
    {
        static constexpr int size = chunkCapacity + chunkPadding;

        // The side-chain filters' inputs and bands (the sanitised input itself goes to the dry
        // line); two sets, as the next chunk's side chain is filtered while this chunk is processed.
        struct Side
        {
            alignas (64) float sideInput[size][4]; // per sample: x0 x1 x0 x1, the filters' inputs
            alignas (64) float bands[size][4];     // per sample: band A of channels 0 and 1, then band B
        };

        Side side[2];

        // The chunk's amounts and the delayed ones: runs of the amount line (or of the scratch,
        // for a measurement outside the lines), set for each chunk.
        float* amount = nullptr;
        const float* delayedAmount = nullptr;
        // Whether the rows of the settings hold the cached settings throughout, so that a chunk
        // whose amounts have not moved need not fill them again.
        bool detectorRowsCached = false, outputRowsCached = false, interpolationRowsCached = false;
        alignas (64) float amountScratch[size];
        alignas (64) float threshold[size], blend[size];
        alignas (64) float preGain[size], postGain[size], drive[size], inverseDrive[size], driveOn[size];
        alignas (64) float work0[size], work1[size]; // scratch of one pass
        alignas (64) float monoIn[size], levelADb[size], gainReduction[size], averageDb[size], gain[size];
        alignas (64) float historyMax[size]; // suffix maxima of the limiter's envelope history
        alignas (64) double averageSum[size];
        alignas (64) float levelBDb[size], blendLevel[size], level25[size], level50[size], level75[size];
        alignas (64) float variantLevels[size][4]; // levels of lanes 8..11: variants 65, 70, 75, then band B
        alignas (64) float variantSideChain[size][4];
        alignas (64) float fraction[size], matchGain[size];
        alignas (64) float laneValues[size][numLanes];  // per sample: lane envelopes, then gains
        alignas (64) float laneOutputs[size][numLanes]; // per sample: what the lanes' filters measure
        int clipping[size]; // the samples in which some lane clips
        alignas (64) double laneWeighted[size][numLanes]; // per sample: the lanes' K-weighted samples
        alignas (64) double lanePowers[numLanes]; // the lanes' second power smoothers, one sample at a time
        alignas (64) double previousMatchDb[size], appliedMatchDb[size], matchDb[size];
        alignas (64) double powerIn[size], powerLow[size], powerHigh[size];
        int variantIndex[size];
    };

private:
    void processBypassedScalar (float* const* channels, int n, int numSamples) noexcept;
    bool persistentStateIsFinite() const noexcept;
    void recoverFromNonFiniteState() noexcept;
    void setLaneSettings() noexcept;

    State state;
    Chunk chunk;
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
