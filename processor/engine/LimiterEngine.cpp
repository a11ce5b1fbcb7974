/*
 * Limits blocks of audio by handing the whole engine state to one of several kernels, chosen by
 * instruction set. Signal and loudness state live in a heap KernelState, with scratch rows in a
 * ChunkScratch; copying the engine copies both. prepare sizes every line and sets filters and
 * lanes from the rate, then resets. process and processBypassed do nothing until isPrepared holds.
 * The amount ramps through setTargetAmount or jumps through setCurrentAndTargetAmount, and each
 * block leaves its results in the public block fields.
 */
#include "LimiterEngine.h"
#include "CpuFeatures.h"
#include "EngineDesign.h"
#include "kernel/LimiterKernels.h"
#include "lanes/LaneLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

// These are the fixed amounts that each get a loudness lane; they are spaced more densely above
// 60, where blend and drive change.
const float LimiterEngine::variantAmounts[LimiterEngine::numVariants] = {
    0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 65.0f, 70.0f, 75.0f, 80.0f, 85.0f, 90.0f, 95.0f, 100.0f
};

LimiterEngine::AmountSettings LimiterEngine::settingsForAmount (float amount)
{
    return EngineDesign::settingsForAmount (amount);
}

// The engine starts on the widest path this processor runs. The lanes are filled here from the
// current variantSettings, and prepare computes them again.
LimiterEngine::LimiterEngine()
    : state (std::make_unique<KernelState>()), chunk (std::make_unique<ChunkScratch>()), simdPath (bestSimdPath())
{
    setLaneSettings();
}

LimiterEngine::~LimiterEngine() = default;

// Both heap parts are copied by value, so the two engines share no buffers.
LimiterEngine::LimiterEngine (const LimiterEngine& other)
    : blockMaxGainReductionDb (other.blockMaxGainReductionDb), blockMatchGainDb (other.blockMatchGainDb),
      blockThresholdDb (other.blockThresholdDb), blockDriveDb (other.blockDriveDb), blockClipDb (other.blockClipDb),
      state (std::make_unique<KernelState> (*other.state)), chunk (std::make_unique<ChunkScratch> (*other.chunk)),
      simdPath (other.simdPath)
{
}

LimiterEngine& LimiterEngine::operator= (const LimiterEngine& other)
{
    // Assignment copies into the existing heap objects instead of allocating new ones.
    if (this != &other)
    {
        *state = *other.state;
        *chunk = *other.chunk;
        simdPath = other.simdPath;
        blockMaxGainReductionDb = other.blockMaxGainReductionDb;
        blockMatchGainDb = other.blockMatchGainDb;
        blockThresholdDb = other.blockThresholdDb;
        blockDriveDb = other.blockDriveDb;
        blockClipDb = other.blockClipDb;
    }

    return *this;
}

bool LimiterEngine::isPrepared() const noexcept
{
    // prepare sets lineStride to delayLength (at least 2) plus the segment capacity and padding,
    // so a positive stride marks a prepared engine.
    return state->lineStride > 0;
}

int LimiterEngine::getLatencySamples() const noexcept
{
    // The latency equals the look-ahead: 72 samples at 48 kHz and 66 at 44.1 kHz.
    return state->lookaheadSamples;
}

LimiterEngine::SimdPath LimiterEngine::bestSimdPath() noexcept
{
    // Detection runs once, when the static is first initialised, and the widest supported path
    // wins.
    static const SimdPath best = CpuFeatures::hasAvx512() ? SimdPath::avx512
                                 : CpuFeatures::hasAvx2() ? SimdPath::avx2
                                 : CpuFeatures::hasSse2() ? SimdPath::sse2
                                                          : SimdPath::scalar;
    return best;
}

bool LimiterEngine::simdPathRunsHere (SimdPath path) noexcept
{
    switch (path)
    {
        case SimdPath::scalar: return true;
        case SimdPath::sse2: return CpuFeatures::hasSse2();
        case SimdPath::avx2: return CpuFeatures::hasAvx2();
        case SimdPath::avx512: return CpuFeatures::hasAvx512();
    }

    // This is reached only for a value outside the enumerators.
    return false;
}

const char* LimiterEngine::simdPathName (SimdPath path) noexcept
{
    switch (path)
    {
        case SimdPath::scalar: return "scalar";
        case SimdPath::sse2: return "sse2";
        case SimdPath::avx2: return "avx2";
        case SimdPath::avx512: return "avx512";
    }

    return "?";
}

bool LimiterEngine::setSimdPath (SimdPath path) noexcept
{
    // A path this processor cannot run is refused, and the current path stays.
    if (! simdPathRunsHere (path))
        return false;

    simdPath = path;
    return true;
}

static_assert (LaneLayout::variants == LimiterEngine::numVariants, "a loudness lane for every variant");

// The input's lane has an infinite threshold, which keeps its gain at exactly 1; each variant's
// lane gets its settings (see LaneLayout for the order the kernels rely on).
void LimiterEngine::setLaneSettings() noexcept
{
    auto& s = *state;
    constexpr int input = LaneLayout::input;
    s.laneThreshold[input] = std::numeric_limits<float>::infinity();
    s.lanePreGain[input] = s.lanePostGain[input] = s.laneDrive[input] = s.laneInverseDrive[input] = 1.0f;
    s.laneDriveOn[input] = 0.0f;

    for (int i = 0; i < numVariants; ++i)
    {
        const auto& v = s.variantSettings[i];
        // The lane index comes from LaneLayout, not from the variant index.
        const int lane = LaneLayout::laneOfVariant (i);
        s.laneThreshold[lane] = v.thresholdDb;
        s.lanePreGain[lane] = v.preGain;
        s.lanePostGain[lane] = v.postGain;
        s.laneDrive[lane] = v.drive;
        s.laneInverseDrive[lane] = v.inverseDrive;
        s.laneDriveOn[lane] = v.driveOn ? 1.0f : 0.0f;
    }

    // The blended lanes' knees start 1.5 dB below their thresholds.
    for (int k = 0; k < LaneLayout::blended; ++k)
        s.quietBlendLevel[k] = (float) std::pow (10.0, ((double) s.laneThreshold[LaneLayout::firstBlended + k] - 2.0) / 20.0);

    // The lanes from firstBandB on listen to band B, and so does the limiter, whose threshold is
    // never below -36 dB.
    float lowest = -36.0f;

    // Taking the minimum from -36 over the band B lanes also covers the limiter's own lowest
    // threshold.
    for (int lane = LaneLayout::firstBandB; lane < LaneLayout::count; ++lane)
        lowest = std::min (lowest, s.laneThreshold[lane]);

    // This is the level 2 dB below that threshold, in linear terms: a lowest of -36 dB gives
    // 10^(-38/20) ≈ 0.0126.
    s.quietBandBLevel = (float) std::pow (10.0, ((double) lowest - 2.0) / 20.0);
}

void LimiterEngine::prepare (double sampleRateToUse, int channelCount)
{
    // Rates that are not positive, or absurdly high (up to +inf), run as 44.1 kHz.
    const double fs = EngineDesign::usableRate (sampleRateToUse);
    auto& s = *state;
    s.sampleRate = fs;
    // Zero or negative counts prepare one channel, and more than two prepare two.
    s.numChannels = std::clamp (channelCount, 1, 2);

    // At 48 kHz this gives a look-ahead of 72, an averaging window of 12, and a window and delay
    // of 73 samples.
    s.lookaheadSamples = EngineDesign::samplesFor (fs, 0.0015);
    s.averageSamples = std::min (s.lookaheadSamples, EngineDesign::samplesFor (fs, 0.00025));
    s.maxWindow = s.lookaheadSamples + 1;
    s.delayLength = s.lookaheadSamples + 1;

    // Each channel's line holds the delay plus room for one segment and padding, and the channels
    // sit one after another at this stride.
    s.lineStride = s.delayLength + KernelState::segmentCapacity + KernelState::chunkPadding;
    s.dryDelay.assign ((size_t) (s.lineStride * s.numChannels), 0.0f);
    s.sidechainDelay.assign ((size_t) (s.lineStride * s.numChannels), 0.0f);
    s.amountDelay.assign ((size_t) s.lineStride, 0.0f);
    s.envelopeHistory.assign ((size_t) (s.lookaheadSamples + KernelState::segmentCapacity + KernelState::chunkPadding), 0.0f);
    s.averageRing.assign ((size_t) s.averageSamples, 0.0);

    // Release runs at 200 dB per second, about 0.00417 dB per sample at 48 kHz.
    s.releaseDbPerSample = (float) (200.0 / fs);

    const auto filters = EngineDesign::filtersFor (fs);

    // Side-chain lanes: band A channel 0, band A channel 1, band B channel 0, band B channel 1.
    for (int section = 0; section < 2; ++section)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& c = lane < 2 ? (section == 0 ? filters.highPassA1 : filters.highPassA2)
                                     : (section == 0 ? filters.highPassB1 : filters.highPassB2);
            s.sideB0[section][lane] = c.b0;
            s.sideB1[section][lane] = c.b1;
            s.sideB2[section][lane] = c.b2;
            s.sideA1[section][lane] = c.a1;
            s.sideA2[section][lane] = c.a2;
        }
    }

    s.kShelf = filters.kShelf;
    s.kHighPass = filters.kHighPass;
    s.finalCoeff1 = filters.finalCoeff1;
    s.finalCoeff2 = filters.finalCoeff2;

    // The ramp is 960 samples at 48 kHz, and the gate peak decays 1 dB per second.
    s.amountRampSamples = EngineDesign::samplesFor (fs, 0.02);
    s.gatePeakDecayDb = (float) (1.0 / fs);
    s.gateHoldSamples = EngineDesign::samplesFor (fs, 1.0);
    s.matchGainDelay.assign ((size_t) s.lineStride, 0.0);

    // The variant settings must be in place before setLaneSettings copies them into the lanes.
    for (int i = 0; i < numVariants; ++i)
        s.variantSettings[i] = settingsForAmount (variantAmounts[i]);

    setLaneSettings();

    // A measurement that was poisoned before (it cannot be with the designs above,
    // but a state restored from elsewhere might be) starts again rather than staying broken.
    if (! s.persistentStateIsFinite())
        s.restartLoudnessMeasurement();

    // reset runs last, once every buffer has its new size.
    reset();
}

void LimiterEngine::reset()
{
    auto& s = *state;
    std::fill (s.dryDelay.begin(), s.dryDelay.end(), 0.0f);
    std::fill (s.sidechainDelay.begin(), s.sidechainDelay.end(), 0.0f);
    std::fill (s.averageRing.begin(), s.averageRing.end(), 0.0);
    // The amount delay is filled with the target rather than zero, so the delayed amount matches
    // the amount in force.
    std::fill (s.amountDelay.begin(), s.amountDelay.end(), s.amountTarget);

    // There are eight states each: two sections times the four side-chain lanes.
    std::fill (&s.sideS1[0][0], &s.sideS1[0][0] + 8, 0.0);
    std::fill (&s.sideS2[0][0], &s.sideS2[0][0] + 8, 0.0);

    for (int lane = 0; lane < LaneLayout::count; ++lane)
    {
        s.laneEnvelopeDb[lane] = 0.0f;
        s.shelfS1[lane] = s.shelfS2[lane] = s.highPassS1[lane] = s.highPassS2[lane] = 0.0;
    }

    s.gatePeakDb = -200.0f;
    s.gateHold = 0;

    // matchGainDb itself is kept, so the loudness match carries across the reset: -6 dB rebuilds
    // matchGain as ≈ 0.501.
    std::fill (s.matchGainDelay.begin(), s.matchGainDelay.end(), s.matchGainDb);

    s.amountCurrent = s.amountTarget;
    s.amountStep = 0.0f;
    s.amountCountdown = 0;

    // No clamped amount equals -1, so no cached row can pass as current; the flags are cleared as
    // well.
    s.outputAmount = -1.0f;
    s.detectorAmount = -1.0f;
    s.interpolationAmount = -1.0f;
    chunk->detectorRowsCached = chunk->outputRowsCached = chunk->interpolationRowsCached = false;

    s.grEnvelopeDb = 0.0f;
    std::fill (s.envelopeHistory.begin(), s.envelopeHistory.end(), 0.0f);
    s.sampleStamp = 0;
    s.averagePos = 0;
    s.averageSum = 0.0;

    s.matchGain = (float) std::pow (10.0, s.matchGainDb / 20.0);

    blockMaxGainReductionDb = 0.0f;
    blockMatchGainDb = 0.0f;
    blockThresholdDb = 0.0f;
    blockDriveDb = 0.0f;
    blockClipDb = 0.0f;
}

void LimiterEngine::setTargetAmount (float amount)
{
    // A non-finite amount has no meaning: the ramp keeps its last valid target.
    if (! std::isfinite (amount))
        return;

    auto& s = *state;

    if (amount != s.amountTarget)
    {
        // An unchanged target leaves a running ramp alone. A new target ramps from the current
        // amount: 30 to 50 over 960 samples steps about 0.0208 per sample.
        s.amountTarget = amount;
        s.amountCountdown = s.amountRampSamples;
        s.amountStep = (amount - s.amountCurrent) / (float) s.amountRampSamples;
    }
}

void LimiterEngine::setCurrentAndTargetAmount (float amount)
{
    if (! std::isfinite (amount))
        return;

    auto& s = *state;
    // Current, target and the whole amount delay all take the amount at once, with no ramp.
    s.amountCountdown = 0;
    s.amountCurrent = amount;
    s.amountTarget = amount;
    std::fill (s.amountDelay.begin(), s.amountDelay.end(), amount);
}

void LimiterEngine::process (float* const* channels, int numChannelsGiven, int numSamples,
                             float* gainReductionOut, float* matchGainOut)
{
    auto& s = *state;
    const int n = std::min (numChannelsGiven, s.numChannels);

    // A failed check returns before any block result is written, so the previous results stay.
    if (channels == nullptr || numSamples <= 0 || s.delayLength <= 0 || n <= 0 || ! isPrepared())
        return;

    const auto run = simdPath == SimdPath::avx512 ? LimiterKernels::processAvx512
                     : simdPath == SimdPath::avx2 ? LimiterKernels::processAvx2
                     : simdPath == SimdPath::sse2 ? LimiterKernels::processSse2
                                                  : LimiterKernels::processScalar;
    // Every kernel takes the same state and scratch, so the path can be switched between blocks.
    const auto result = run (s, *chunk, channels, n, numSamples, gainReductionOut, matchGainOut);

    blockMaxGainReductionDb = result.maxGainReductionDb;
    blockMatchGainDb = (float) s.matchGainDb;

    // Threshold and drive report the amount the ramp reached by the end of the block.
    blockThresholdDb = EngineDesign::blockThresholdDb (s.amountCurrent);
    blockDriveDb = EngineDesign::blockDriveDb (s.amountCurrent);
    // A clip peak of 1 reports 0 dB, and a peak of 0 gives negative infinity.
    blockClipDb = 20.0f * std::log10 (result.clipPeak);

    // Absurdly large (finite) input can overflow the float side chain; rather than
    // stay broken, the engine then starts its signal and loudness state again.
    if (! s.persistentStateIsFinite())
    {
        // This comes before reset, because reset rebuilds matchGain and its delay from
        // matchGainDb. reset then zeroes this block's results.
        s.restartLoudnessMeasurement();
        reset();
    }
}

void LimiterEngine::processBypassed (float* const* channels, int numChannelsGiven, int numSamples)
{
    auto& s = *state;

    if (channels == nullptr || numSamples <= 0 || s.delayLength <= 0 || ! isPrepared())
        return;

    // Bypass always runs the scalar kernel, whatever simdPath holds. Only gain reduction is
    // cleared; the other block results keep their last values.
    LimiterKernels::processBypassedScalar (s, channels, std::max (0, std::min (numChannelsGiven, s.numChannels)), numSamples);
    blockMaxGainReductionDb = 0.0f;
}

// This forwards to the scalar kernel, independent of simdPath.
double LimiterEngine::kWeightedPower (const BiquadCoeffs& shelf, const BiquadCoeffs& highPass, double* s, float x) noexcept
{
    return LimiterKernels::kWeightedPowerScalar (shelf, highPass, s, x);
}

double LimiterEngine::measureLoudness (float monoIn, float monoA, float monoB, float levelADb, float levelBDb,
                                       const float* bandA, const float* bandB, int channelCount)
{
    return LimiterKernels::measureLoudnessScalar (*state, *chunk, monoIn, monoA, monoB, levelADb, levelBDb, bandA, bandB,
                                                  std::clamp (channelCount, 1, 2));
}
