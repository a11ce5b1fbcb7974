#include "LimiterEngine.h"
#include "CpuFeatures.h"
#include "EngineDesign.h"
#include "kernel/LimiterKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

const float LimiterEngine::variantAmounts[LimiterEngine::numVariants] = {
    0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 65.0f, 70.0f, 75.0f, 80.0f, 85.0f, 90.0f, 95.0f, 100.0f
};

namespace
{
inline float sanitise (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

inline double runBiquad (const LimiterEngine::BiquadCoeffs& c, double* s, double u) noexcept
{
    const double y = c.b0 * u + s[0];
    s[0] = c.b1 * u - c.a1 * y + s[1];
    s[1] = c.b2 * u - c.a2 * y;
    return y;
}
} // namespace

float LimiterEngine::kneeGainReduction (float overThresholdDb) noexcept
{
    return EngineDesign::kneeGainReduction (overThresholdDb);
}

float LimiterEngine::softClip (float x) noexcept
{
    return EngineDesign::softClip (x);
}

LimiterEngine::AmountSettings LimiterEngine::settingsForAmount (float amount)
{
    return EngineDesign::settingsForAmount (amount);
}

LimiterEngine::LimiterEngine()
{
    simdPath = bestSimdPath();
    setLaneSettings();
}

LimiterEngine::SimdPath LimiterEngine::bestSimdPath() noexcept
{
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
    if (! simdPathRunsHere (path))
        return false;

    simdPath = path;
    return true;
}

// Lane 0 measures the input: an infinite threshold keeps its gain at exactly 1. Lane 1 + i
// is variant i. The kernels rely on the order: variants 0..6 listen to band A, variants
// 7, 8 and 9 to the blends 1/4, 1/2 and 3/4, and 10..14 to band B; only lanes from 8 on drive.
void LimiterEngine::setLaneSettings() noexcept
{
    auto& s = state;
    s.laneThreshold[0] = std::numeric_limits<float>::infinity();
    s.lanePreGain[0] = s.lanePostGain[0] = s.laneDrive[0] = s.laneInverseDrive[0] = 1.0f;
    s.laneDriveOn[0] = 0.0f;

    for (int i = 0; i < numVariants; ++i)
    {
        const auto& v = s.variantSettings[i];
        s.laneThreshold[i + 1] = v.thresholdDb;
        s.lanePreGain[i + 1] = v.preGain;
        s.lanePostGain[i + 1] = v.postGain;
        s.laneDrive[i + 1] = v.drive;
        s.laneInverseDrive[i + 1] = v.inverseDrive;
        s.laneDriveOn[i + 1] = v.driveOn ? 1.0f : 0.0f;
    }

    // Lanes 8, 9 and 10 listen to the blends; their knees start 1.5 dB below their thresholds.
    for (int k = 0; k < 3; ++k)
        s.quietBlendLevel[k] = (float) std::pow (10.0, ((double) s.laneThreshold[8 + k] - 2.0) / 20.0);

    // Lanes 11..15 listen to band B, and so does the limiter, whose threshold is never below -36 dB.
    float lowest = -36.0f;

    for (int lane = 11; lane < numLanes; ++lane)
        lowest = std::min (lowest, s.laneThreshold[lane]);

    s.quietBandBLevel = (float) std::pow (10.0, ((double) lowest - 2.0) / 20.0);
}

void LimiterEngine::prepare (double sampleRateToUse, int channelCount)
{
    // Rates that are not positive, or absurdly high (up to +inf), run as 44.1 kHz.
    const double fs = EngineDesign::usableRate (sampleRateToUse);
    auto& s = state;
    s.sampleRate = fs;
    s.numChannels = std::clamp (channelCount, 1, 2);

    s.lookaheadSamples = EngineDesign::samplesFor (fs, 0.0015);
    s.averageSamples = std::min (s.lookaheadSamples, EngineDesign::samplesFor (fs, 0.00025));
    s.maxWindow = s.lookaheadSamples + 1;
    s.delayLength = s.lookaheadSamples + 1;

    s.lineStride = s.delayLength + segmentCapacity + chunkPadding;
    s.dryDelay.assign ((size_t) (s.lineStride * s.numChannels), 0.0f);
    s.sidechainDelay.assign ((size_t) (s.lineStride * s.numChannels), 0.0f);
    s.amountDelay.assign ((size_t) s.lineStride, 0.0f);
    s.envelopeHistory.assign ((size_t) (s.lookaheadSamples + segmentCapacity + chunkPadding), 0.0f);
    s.averageRing.assign ((size_t) s.averageSamples, 0.0);

    s.releaseDbPerSample = (float) (200.0 / fs);

    const auto filters = EngineDesign::filtersFor (fs);
    highPassA = { filters.highPassA1, filters.highPassA2 };
    highPassB = { filters.highPassB1, filters.highPassB2 };

    // Side-chain lanes: band A channel 0, band A channel 1, band B channel 0, band B channel 1.
    for (int section = 0; section < 2; ++section)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& filter = lane < 2 ? highPassA : highPassB;
            const auto& c = section == 0 ? filter.section1 : filter.section2;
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

    s.amountRampSamples = EngineDesign::samplesFor (fs, 0.02);
    s.gatePeakDecayDb = (float) (1.0 / fs);
    s.gateHoldSamples = EngineDesign::samplesFor (fs, 1.0);
    s.matchGainDelay.assign ((size_t) s.lineStride, 0.0);

    for (int i = 0; i < numVariants; ++i)
        s.variantSettings[i] = settingsForAmount (variantAmounts[i]);

    setLaneSettings();

    // A measurement that was poisoned before (it cannot be with the designs above,
    // but a state restored from elsewhere might be) starts again rather than staying broken.
    if (! persistentStateIsFinite())
        recoverFromNonFiniteState();

    reset();
}

void LimiterEngine::reset()
{
    auto& s = state;
    std::fill (s.dryDelay.begin(), s.dryDelay.end(), 0.0f);
    std::fill (s.sidechainDelay.begin(), s.sidechainDelay.end(), 0.0f);
    std::fill (s.averageRing.begin(), s.averageRing.end(), 0.0);
    std::fill (s.amountDelay.begin(), s.amountDelay.end(), s.amountTarget);

    std::fill (&s.sideS1[0][0], &s.sideS1[0][0] + 8, 0.0);
    std::fill (&s.sideS2[0][0], &s.sideS2[0][0] + 8, 0.0);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        s.laneEnvelopeDb[lane] = 0.0f;
        s.shelfS1[lane] = s.shelfS2[lane] = s.highPassS1[lane] = s.highPassS2[lane] = 0.0;
    }

    s.gatePeakDb = -200.0f;
    s.gateHold = 0;

    std::fill (s.matchGainDelay.begin(), s.matchGainDelay.end(), s.matchGainDb);

    s.amountCurrent = s.amountTarget;
    s.amountStep = 0.0f;
    s.amountCountdown = 0;

    s.outputAmount = -1.0f;
    s.detectorAmount = -1.0f;
    s.interpolationAmount = -1.0f;
    chunk.detectorRowsCached = chunk.outputRowsCached = chunk.interpolationRowsCached = false;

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

    auto& s = state;

    if (amount != s.amountTarget)
    {
        s.amountTarget = amount;
        s.amountCountdown = s.amountRampSamples;
        s.amountStep = (amount - s.amountCurrent) / (float) s.amountRampSamples;
    }
}

void LimiterEngine::setCurrentAndTargetAmount (float amount)
{
    if (! std::isfinite (amount))
        return;

    auto& s = state;
    s.amountCountdown = 0;
    s.amountCurrent = amount;
    s.amountTarget = amount;
    std::fill (s.amountDelay.begin(), s.amountDelay.end(), amount);
}

void LimiterEngine::setLoudnessStateForTesting (double inputPower2Value, const double* variantPower2,
                                                double matchGainDbValue, double integrationSecondsValue)
{
    auto& s = state;
    s.power1[0] = s.power2[0] = inputPower2Value;

    for (int i = 0; i < numVariants; ++i)
        s.power1[i + 1] = s.power2[i + 1] = variantPower2[i];

    s.matchGainDb = matchGainDbValue;
    s.integrationSeconds = integrationSecondsValue;
    std::fill (s.matchGainDelay.begin(), s.matchGainDelay.end(), s.matchGainDb);
    s.matchGain = (float) std::pow (10.0, s.matchGainDb / 20.0);
}

LimiterEngine::Variant LimiterEngine::getVariant (int index) const noexcept
{
    const auto& s = state;
    const int lane = index + 1;
    Variant v;
    static_cast<AmountSettings&> (v) = s.variantSettings[index];
    v.grEnvelopeDb = s.laneEnvelopeDb[lane];
    v.kState[0] = s.shelfS1[lane];
    v.kState[1] = s.shelfS2[lane];
    v.kState[2] = s.highPassS1[lane];
    v.kState[3] = s.highPassS2[lane];
    v.power1 = s.power1[lane];
    v.power2 = s.power2[lane];
    return v;
}

void LimiterEngine::process (float* const* channels, int numChannelsGiven, int numSamples,
                             float* gainReductionOut, float* matchGainOut)
{
    auto& s = state;
    const int n = std::min (numChannelsGiven, s.numChannels);

    if (channels == nullptr || numSamples <= 0 || s.delayLength <= 0 || n <= 0 || ! isPrepared())
        return;

    const auto run = simdPath == SimdPath::avx512 ? LimiterKernels::processAvx512
                     : simdPath == SimdPath::avx2 ? LimiterKernels::processAvx2
                     : simdPath == SimdPath::sse2 ? LimiterKernels::processSse2
                                                  : LimiterKernels::processScalar;
    const auto result = run (s, chunk, channels, n, numSamples, gainReductionOut, matchGainOut);

    blockMaxGainReductionDb = result.maxGainReductionDb;
    blockMatchGainDb = (float) s.matchGainDb;

    blockThresholdDb = EngineDesign::blockThresholdDb (s.amountCurrent);
    blockDriveDb = EngineDesign::blockDriveDb (s.amountCurrent);
    blockClipDb = 20.0f * std::log10 (result.clipPeak);

    // Absurdly large (finite) input can overflow the float side chain; rather than
    // stay broken, the engine then starts its signal and loudness state again.
    if (! persistentStateIsFinite())
    {
        recoverFromNonFiniteState();
        reset();
    }
}

void LimiterEngine::processBypassed (float* const* channels, int numChannelsGiven, int numSamples)
{
    if (channels == nullptr || numSamples <= 0 || state.delayLength <= 0 || ! isPrepared())
        return;

    processBypassedScalar (channels, std::max (0, std::min (numChannelsGiven, state.numChannels)), numSamples);
    blockMaxGainReductionDb = 0.0f;
}

// The lines and side-chain filters keep running so that processing can resume seamlessly;
// the output is the raw input, delayed.
void LimiterEngine::processBypassedScalar (float* const* channels, int n, int numSamples) noexcept
{
    auto& s = state;
    const int L1 = s.delayLength;

    for (int done = 0; done < numSamples;)
    {
        const int segment = std::min (segmentCapacity, numSamples - done);

        for (int i = 0; i < segment; ++i)
        {
            s.stepAmountRamp();
            s.amountDelay[(size_t) (L1 + i)] = s.amountCurrent;
            const float g = EngineDesign::blendForAmount (s.amountCurrent);

            for (int c = 0; c < n; ++c)
            {
                const auto p = (size_t) (c * s.lineStride);
                float* io = channels[c] + done;
                const float raw = io[i];
                const double x = (double) sanitise (raw);
                float bands[2];

                for (int band = 0; band < 2; ++band)
                {
                    const int lane = band * 2 + c;
                    double u = x;

                    for (int section = 0; section < 2; ++section)
                    {
                        const double y = s.sideB0[section][lane] * u + s.sideS1[section][lane];
                        s.sideS1[section][lane] = s.sideB1[section][lane] * u - s.sideA1[section][lane] * y + s.sideS2[section][lane];
                        s.sideS2[section][lane] = s.sideB2[section][lane] * u - s.sideA2[section][lane] * y;
                        u = y;
                    }

                    bands[band] = (float) u;
                }

                const float a = bands[0], b = bands[1];
                const float side = g <= 0.0f ? a : (g >= 1.0f ? b : (1.0f - g) * a + g * b);
                s.dryDelay[p + (size_t) (L1 + i)] = raw;
                s.sidechainDelay[p + (size_t) (L1 + i)] = side;
                io[i] = s.dryDelay[p + (size_t) (i + 1)];
            }
        }

        s.moveLinesOn (segment, n, false);
        done += segment;
    }
}

void LimiterEngine::State::moveLinesOn (int n, int channelsWritten, bool matchWritten) noexcept
{
    const int L1 = delayLength;

    // Entry L1 + i takes entry i one at a time, so that the repetition carries on past L1.
    const auto repeat = [L1, n] (auto* line)
    {
        for (int i = 0; i < n; ++i)
            line[L1 + i] = line[i];
    };

    const auto move = [L1, n] (auto* line) { std::copy (line + n, line + n + L1, line); };

    for (int c = 0; c < numChannels; ++c)
    {
        float* dry = dryDelay.data() + c * lineStride;
        float* side = sidechainDelay.data() + c * lineStride;

        if (c >= channelsWritten)
        {
            repeat (dry);
            repeat (side);
        }

        move (dry);
        move (side);
    }

    if (! matchWritten)
        repeat (matchGainDelay.data());

    move (amountDelay.data());
    move (matchGainDelay.data());
}

double LimiterEngine::kWeightedPower (const BiquadCoeffs& shelf, const BiquadCoeffs& highPass, double* s, float x) noexcept
{
    const double y = runBiquad (highPass, s + 2, runBiquad (shelf, s, (double) x));
    return y * y;
}

double LimiterEngine::measureLoudness (float monoIn, float monoA, float monoB, float levelADb, float levelBDb,
                                       const float* bandA, const float* bandB, int channelCount)
{
    return LimiterKernels::measureLoudnessScalar (state, chunk, monoIn, monoA, monoB, levelADb, levelBDb, bandA, bandB,
                                                  std::clamp (channelCount, 1, 2));
}

bool LimiterEngine::persistentStateIsFinite() const noexcept
{
    const auto& s = state;
    double sum = s.matchGainDb + s.integrationSeconds + s.averageSum + (double) s.grEnvelopeDb;

    for (int lane = 0; lane < numLanes; ++lane)
        sum += s.power1[lane] + s.power2[lane] + (double) s.laneEnvelopeDb[lane] + s.shelfS1[lane] + s.shelfS2[lane]
               + s.highPassS1[lane] + s.highPassS2[lane];

    for (int k = 0; k < 8; ++k)
        sum += (&s.sideS1[0][0])[k] + (&s.sideS2[0][0])[k];

    return std::isfinite (sum);
}

void LimiterEngine::recoverFromNonFiniteState() noexcept
{
    auto& s = state;
    s.matchGainDb = 0.0;
    s.integrationSeconds = 0.4;

    for (int lane = 0; lane < numLanes; ++lane)
        s.power1[lane] = s.power2[lane] = 0.0;
}
