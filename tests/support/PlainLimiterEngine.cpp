/*
 * A look-ahead limiter with a soft-clip drive stage and an automatic loudness match, built from
 * EngineDesign's formulas and processed one sample at a time. prepare sizes the delay lines and
 * filters for the rate, and reset clears the signal state. For each sample, process steps the
 * amount ramp, filters the side chain into two bands, and turns the level into gain reduction
 * through a release envelope, a sliding maximum and a moving average. It then applies that gain,
 * the drive and the match gain to the dry and side-chain signals delayed by the look-ahead. The
 * amount and the match gain pass through delay lines of the same length, so they stay aligned with
 * the audio. The loudness match measures the K-weighted power of the input and of a simulated
 * output at each fixed variant amount, and interpolates between the two variants around the
 * current amount.
 */
#include "PlainLimiterEngine.h"
#include "processor/engine/EngineDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Must stay ascending: measureLoudness finds the pair around the current amount by scanning
// upward.
const float PlainLimiterEngine::variantAmounts[PlainLimiterEngine::numVariants] = {
    0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 65.0f, 70.0f, 75.0f, 80.0f, 85.0f, 90.0f, 95.0f, 100.0f
};

namespace
{
// ln(10) / 20 rounded to float: exp (-dB * k) is 10^(-dB / 20).
constexpr float dbToNepers = 0.115129254758358f;

inline float sanitise (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// Floors the level at 1e-9, so silence reads as -180 dB rather than -infinity.
inline float toDb (float level) noexcept
{
    return 20.0f * std::log10 (std::max (1.0e-9f, level));
}

// Falls by releaseDb each sample unless the new reduction is larger, and never goes below 0.
// Example at 48 kHz: 6 dB with no new reduction becomes about 5.9958 dB.
inline float releaseEnvelope (float envelopeDb, float releaseDb, float gainReductionDb) noexcept
{
    const auto next = std::max (envelopeDb - releaseDb, gainReductionDb);
    return next < 0.0f ? 0.0f : next;
}

// Transposed direct form II; s holds the section's two state values.
inline double runBiquad (const PlainLimiterEngine::BiquadCoeffs& c, double* s, double u) noexcept
{
    const double y = c.b0 * u + s[0];
    s[0] = c.b1 * u - c.a1 * y + s[1];
    s[1] = c.b2 * u - c.a2 * y;
    return y;
}

} // namespace

float PlainLimiterEngine::kneeGainReduction (float overThresholdDb) noexcept
{
    return EngineDesign::kneeGainReduction (overThresholdDb);
}

float PlainLimiterEngine::softClip (float x) noexcept
{
    return EngineDesign::softClip (x);
}

PlainLimiterEngine::AmountSettings PlainLimiterEngine::settingsForAmount (float amount)
{
    return EngineDesign::settingsForAmount (amount);
}

void PlainLimiterEngine::prepare (double sampleRateToUse, int channelCount)
{
    const double fs = EngineDesign::usableRate (sampleRateToUse);
    sampleRate = fs;
    numChannels = std::clamp (channelCount, 1, 2);

    lookaheadSamples = EngineDesign::samplesFor (fs, 0.0015);
    averageSamples = std::min (lookaheadSamples, EngineDesign::samplesFor (fs, 0.00025));
    // A ring of L + 1 slots, read at the slot after the one just written, returns values from L
    // samples earlier.
    maxWindow = lookaheadSamples + 1;
    delayLength = lookaheadSamples + 1;

    dryDelay.assign ((size_t) (delayLength * numChannels), 0.0f);
    sidechainDelay.assign ((size_t) (delayLength * numChannels), 0.0f);
    amountDelay.assign ((size_t) delayLength, 0.0f);
    // One slot more than the window, so the queue never wraps onto its own head.
    maxValues.assign ((size_t) (maxWindow + 1), 0.0f);
    maxStamps.assign ((size_t) (maxWindow + 1), 0u);
    averageRing.assign ((size_t) averageSamples, 0.0f);

    // Release of 200 dB per second.
    releaseDbPerSample = (float) (200.0 / fs);

    const auto filters = EngineDesign::filtersFor (fs);
    highPassA.section1 = filters.highPassA1;
    highPassA.section2 = filters.highPassA2;
    highPassB.section1 = filters.highPassB1;
    highPassB.section2 = filters.highPassB2;
    kShelf = filters.kShelf;
    kHighPass = filters.kHighPass;
    finalCoeff1 = filters.finalCoeff1;
    finalCoeff2 = filters.finalCoeff2;

    amountRampSamples = EngineDesign::samplesFor (fs, 0.02);
    // The gate's peak decays at 1 dB per second, and the gate stays open for one second after the
    // last loud sample.
    gatePeakDecayDb = (float) (1.0 / fs);
    gateHoldSamples = EngineDesign::samplesFor (fs, 1.0);
    matchGainDelay.assign ((size_t) delayLength, 0.0);

    // Copies only the AmountSettings part, which leaves each variant's envelope and measurement
    // state in place.
    for (int i = 0; i < numVariants; ++i)
        static_cast<AmountSettings&> (variants[i]) = settingsForAmount (variantAmounts[i]);

    // A measurement that was poisoned before (it cannot be with the designs above,
    // but a state restored from elsewhere might be) starts again rather than staying broken.
    if (! persistentStateIsFinite())
        recoverFromNonFiniteState();

    reset();
}

// Clears the signal path but keeps the loudness measurement (powers, integration time, match
// gain). The amount and match-gain delay lines are refilled with their current values, so nothing
// jumps.
void PlainLimiterEngine::reset()
{
    std::fill (dryDelay.begin(), dryDelay.end(), 0.0f);
    std::fill (sidechainDelay.begin(), sidechainDelay.end(), 0.0f);
    std::fill (averageRing.begin(), averageRing.end(), 0.0f);
    std::fill (amountDelay.begin(), amountDelay.end(), amountTarget);
    delayIndex = 0;

    for (auto* filter : { &highPassA, &highPassB })
        std::fill (&filter->state[0][0][0], &filter->state[0][0][0] + 8, 0.0);

    std::fill (std::begin (inputKState), std::end (inputKState), 0.0);

    for (auto& v : variants)
    {
        v.grEnvelopeDb = 0.0f;
        std::fill (std::begin (v.kState), std::end (v.kState), 0.0);
    }

    gatePeakDb = -200.0f;
    gateHold = 0;

    std::fill (matchGainDelay.begin(), matchGainDelay.end(), matchGainDb);

    amountCurrent = amountTarget;
    amountStep = 0.0f;
    amountCountdown = 0;

    // Set to -1 so the next sample's comparison fails and the settings are recomputed for any
    // amount other than -1.
    outputAmount = -1.0f;
    detectorAmount = -1.0f;

    grEnvelopeDb = 0.0f;
    maxHead = 0;
    maxCount = 0;
    sampleStamp = 0;
    averagePos = 0;
    averageSum = 0.0;

    matchGain = (float) std::pow (10.0, matchGainDb / 20.0);

    blockMaxGainReductionDb = 0.0f;
    blockMatchGainDb = 0.0f;
    blockThresholdDb = 0.0f;
    blockDriveDb = 0.0f;
    blockClipDb = 0.0f;
}

void PlainLimiterEngine::setTargetAmount (float amount)
{
    // A non-finite amount has no meaning: the ramp keeps its last valid target.
    if (! std::isfinite (amount))
        return;

    if (amount != amountTarget)
    {
        amountTarget = amount;
        amountCountdown = amountRampSamples;
        // The step starts from wherever the ramp is now, so changing the target mid-ramp does not
        // jump. Setting the same target again does not restart the ramp.
        amountStep = (amount - amountCurrent) / (float) amountRampSamples;
    }
}

void PlainLimiterEngine::setCurrentAndTargetAmount (float amount)
{
    if (! std::isfinite (amount))
        return;

    amountCountdown = 0;
    amountCurrent = amount;
    amountTarget = amount;
    // Refilling the delay line lets the output stage use the new amount from the next sample
    // instead of L samples later.
    std::fill (amountDelay.begin(), amountDelay.end(), amount);
}

void PlainLimiterEngine::setLoudnessStateForTesting (double inputPower2Value, const double* variantPower2,
                                                double matchGainDbValue, double integrationSecondsValue)
{
    // Both smoothing poles get the same value, so the measurement starts settled.
    inputPower1 = inputPower2 = inputPower2Value;

    for (int i = 0; i < numVariants; ++i)
        variants[i].power1 = variants[i].power2 = variantPower2[i];

    matchGainDb = matchGainDbValue;
    integrationSeconds = integrationSecondsValue;
    std::fill (matchGainDelay.begin(), matchGainDelay.end(), matchGainDb);
    matchGain = (float) std::pow (10.0, matchGainDb / 20.0);
}

void PlainLimiterEngine::stepAmountRamp() noexcept
{
    if (amountCountdown > 0)
    {
        --amountCountdown;

        // The last step lands exactly on the target, so rounding from adding the step many times
        // cannot leave it off.
        if (amountCountdown == 0)
            amountCurrent = amountTarget;
        else
            amountCurrent += amountStep;
    }
}

void PlainLimiterEngine::updateDetectorSettings() noexcept
{
    if (amountCurrent == detectorAmount)
        return;

    detectorAmount = amountCurrent;
    const float a = EngineDesign::clampAmount (amountCurrent);
    // The threshold falls 0.36 dB per unit of amount. Example: amount 70 gives -25.2 dB, and the
    // knee starts at -26.7 dB, about 0.0462 linear.
    thresholdDb = a * -36.0f / 100.0f;
    kneeStartLinear = std::pow (10.0f, (thresholdDb - 1.5f) / 20.0f);
    detectorBlend = EngineDesign::blendForAmount (a);
}

void PlainLimiterEngine::updateOutputSettings (float delayedAmount) noexcept
{
    if (delayedAmount == outputAmount)
        return;

    outputAmount = delayedAmount;
    const auto s = settingsForAmount (delayedAmount);
    outputPreGain = s.preGain;
    outputPostGain = s.postGain;
    outputDrive = s.drive;
    outputInverseDrive = s.inverseDrive;
    outputDriveOn = s.driveOn;
}

void PlainLimiterEngine::filterSideChain (int channel, float x, float& bandA, float& bandB) noexcept
{
    const double u = (double) x;
    auto& stateA = highPassA.state[channel];
    bandA = (float) runBiquad (highPassA.section2, stateA[1], runBiquad (highPassA.section1, stateA[0], u));
    auto& stateB = highPassB.state[channel];
    bandB = (float) runBiquad (highPassB.section2, stateB[1], runBiquad (highPassB.section1, stateB[0], u));
}

// Monotonic queue over the last maxWindow envelope values; returns the window maximum.
float PlainLimiterEngine::slidingMaximum (float envelope) noexcept
{
    // Values are pushed at the back after removing every value they equal or exceed, so the front
    // holds the maximum. Entries at least maxWindow stamps old leave at the front. The uint32
    // subtraction keeps ages right when sampleStamp wraps.
    const int capacity = maxWindow + 1;

    while (maxCount > 0 && maxValues[(size_t) ((maxHead + maxCount - 1) % capacity)] <= envelope)
        --maxCount;

    const auto slot = (size_t) ((maxHead + maxCount) % capacity);
    maxValues[slot] = envelope;
    maxStamps[slot] = sampleStamp;
    ++maxCount;

    while ((std::uint32_t) (sampleStamp - maxStamps[(size_t) maxHead]) >= (std::uint32_t) maxWindow)
    {
        maxHead = (maxHead + 1) % capacity;
        --maxCount;
    }

    ++sampleStamp;
    return maxValues[(size_t) maxHead];
}

// Running mean over averageSamples values, re-summed exactly once per lap.
float PlainLimiterEngine::movingAverage (float windowMaximum) noexcept
{
    // Updated by difference each sample, then summed again from the ring once per lap so rounding
    // error cannot build up.
    averageSum += (double) windowMaximum - (double) averageRing[(size_t) averagePos];
    averageRing[(size_t) averagePos] = windowMaximum;

    if (++averagePos == averageSamples)
    {
        averagePos = 0;
        double sum = 0.0;

        for (const auto v : averageRing)
            sum += (double) v;

        averageSum = sum;
    }

    return (float) (averageSum / averageSamples);
}

void PlainLimiterEngine::process (float* const* channels, int numChannelsGiven, int numSamples,
                             float* gainReductionOut, float* matchGainOut)
{
    // Channels beyond numChannels (at most 2) are left untouched.
    const int n = std::min (numChannelsGiven, numChannels);

    if (channels == nullptr || numSamples <= 0 || delayLength <= 0 || n <= 0)
        return;

    float blockMaxGr = 0.0f;
    // Starts at 1, so blockClipDb is 0 dB when nothing clipped in the block.
    float clipPeak = 1.0f;

    float bandA[2] = {}, bandB[2] = {}, sideChain[2] = {};

    for (int i = 0; i < numSamples; ++i)
    {
        stepAmountRamp();
        updateDetectorSettings();

        // Side chain and detector level.
        const float g = detectorBlend;
        float peakA = 0.0f, peakB = 0.0f, blendLevel = 0.0f;
        float monoIn = 0.0f, monoA = 0.0f, monoB = 0.0f;

        for (int c = 0; c < n; ++c)
        {
            const float x = sanitise (channels[c][i]);
            filterSideChain (c, x, bandA[c], bandB[c]);

            peakA = std::max (peakA, std::abs (bandA[c]));
            peakB = std::max (peakB, std::abs (bandB[c]));

            if (g <= 0.0f)
                sideChain[c] = bandA[c];
            else if (g >= 1.0f)
                sideChain[c] = bandB[c];
            else
            {
                blendLevel = std::max (blendLevel, (1.0f - g) * std::abs (bandA[c]) + g * std::abs (bandB[c]));
                sideChain[c] = g * bandB[c] + (1.0f - g) * bandA[c];
            }

            monoIn += x;
            monoA += bandA[c];
            monoB += bandB[c];
        }

        // The level comes from band A, from band B, or from the blend of both, chosen by where
        // detectorBlend lies.
        const float level = g <= 0.0f ? peakA : (g >= 1.0f ? peakB : blendLevel);
        const float levelADb = toDb (peakA);
        const float levelBDb = toDb (peakB);
        const float levelDb = g <= 0.0f ? levelADb : (g >= 1.0f ? levelBDb : toDb (level));

        // Gain computer, envelope, look-ahead window and smoothing.
        const float gr = level > kneeStartLinear ? kneeGainReduction (levelDb - thresholdDb) : 0.0f;
        // The reduction is held at its maximum over the look-ahead window and then averaged. The
        // gain therefore falls before the peak reaches the delayed output, and without a step.
        grEnvelopeDb = releaseEnvelope (grEnvelopeDb, releaseDbPerSample, gr);
        const float avgDb = movingAverage (slidingMaximum (grEnvelopeDb));
        // Converts dB to a linear gain. Example: 6 dB gives about 0.501.
        const float gain = std::exp (-avgDb * dbToNepers);
        blockMaxGr = std::max (blockMaxGr, avgDb);

        // The drive stage follows the amount L samples late, aligned with the dry line.
        amountDelay[(size_t) delayIndex] = amountCurrent;
        // The next slot holds the oldest entry, written L samples ago. That entry feeds the output
        // stage this sample.
        const int next = (delayIndex + 1) % delayLength;
        updateOutputSettings (amountDelay[(size_t) next]);

        // Loudness match, applied L samples later.
        const float count = (float) n;
        // Measures the per-channel average of the input and bands. The result enters the
        // match-gain delay line, so it applies in step with the dry line.
        matchGainDelay[(size_t) delayIndex] = measureLoudness (monoIn / count, monoA / count, monoB / count,
                                                               levelADb, levelBDb, bandA, bandB, n);

        // pow runs only when the delayed match gain changes.
        if (matchGainDelay[(size_t) next] != matchGainDb)
        {
            matchGainDb = matchGainDelay[(size_t) next];
            matchGain = (float) std::pow (10.0, matchGainDb / 20.0);
        }

        // Output.
        for (int c = 0; c < n; ++c)
        {
            const auto p = (size_t) (c * delayLength);
            dryDelay[p + (size_t) delayIndex] = sanitise (channels[c][i]);
            sidechainDelay[p + (size_t) delayIndex] = sideChain[c];

            float out = gain * dryDelay[p + (size_t) next];

            if (outputDriveOn)
            {
                const float w = gain * sidechainDelay[p + (size_t) next] * outputPreGain;
                const float x = w * outputDrive;

                if (std::abs (x) > 1.0f)
                {
                    // Adds only the change the soft clip makes to the scaled side chain, on top of
                    // the plain gained dry signal.
                    out += (softClip (x) * outputInverseDrive - w) * outputPostGain;
                    clipPeak = std::max (std::abs (x), clipPeak);
                }
            }

            out *= matchGain;
            channels[c][i] = out;
        }

        delayIndex = next;

        if (gainReductionOut != nullptr)
            gainReductionOut[i] = avgDb;

        if (matchGainOut != nullptr)
            matchGainOut[i] = (float) matchGainDb;
    }

    blockMaxGainReductionDb = blockMaxGr;
    blockMatchGainDb = (float) matchGainDb;

    blockThresholdDb = EngineDesign::blockThresholdDb (amountCurrent);
    blockDriveDb = EngineDesign::blockDriveDb (amountCurrent);
    blockClipDb = 20.0f * std::log10 (clipPeak);

    // Absurdly large (finite) input can overflow the float side chain; rather than
    // stay broken, the engine then starts its signal and loudness state again.
    if (! persistentStateIsFinite())
    {
        // recover clears the measurement and reset clears the signal state, so the next block
        // starts from a finite state.
        recoverFromNonFiniteState();
        reset();
    }
}

// Delays the raw input by the same L samples and keeps the side-chain filters and the amount ramp
// running. No gain, drive or match is applied, and the loudness measurement is not updated.
void PlainLimiterEngine::processBypassed (float* const* channels, int numChannelsGiven, int numSamples)
{
    if (channels == nullptr || numSamples <= 0 || delayLength <= 0)
        return;

    // max with 0 makes a negative channel count process no channels.
    const int n = std::max (0, std::min (numChannelsGiven, numChannels));

    for (int i = 0; i < numSamples; ++i)
    {
        stepAmountRamp();

        amountDelay[(size_t) delayIndex] = amountCurrent;
        const int next = (delayIndex + 1) % delayLength;

        const float g = EngineDesign::blendForAmount (amountCurrent);

        for (int c = 0; c < n; ++c)
        {
            const auto p = (size_t) (c * delayLength);
            const float raw = channels[c][i];
            float a = 0.0f, b = 0.0f;
            filterSideChain (c, sanitise (raw), a, b);

            const float s = g <= 0.0f ? a : (g >= 1.0f ? b : (1.0f - g) * a + g * b);
            dryDelay[p + (size_t) delayIndex] = raw;
            sidechainDelay[p + (size_t) delayIndex] = s;
            channels[c][i] = dryDelay[p + (size_t) next];
        }

        delayIndex = next;
    }

    blockMaxGainReductionDb = 0.0f;
}

// Shelf and then high-pass, with four state doubles; returns the squared output.
double PlainLimiterEngine::kWeightedPower (const BiquadCoeffs& shelf, const BiquadCoeffs& highPass, double* state, float x) noexcept
{
    const double y = runBiquad (highPass, state + 2, runBiquad (shelf, state, (double) x));
    return y * y;
}

double PlainLimiterEngine::measureLoudness (float monoIn, float monoA, float monoB, float levelADb, float levelBDb,
                                       const float* bandA, const float* bandB, int channelCount)
{
    // The measurement hears nothing louder than its ceiling.
    monoIn = std::clamp (monoIn, -EngineDesign::loudestMeasuredLevel, EngineDesign::loudestMeasuredLevel);
    // Clamping the input and the gate level caps what a huge burst can do to the gate peak and the
    // measured powers.
    const float gateLevelDb = std::min (levelADb, EngineDesign::loudestMeasuredLevelDb);

    // Gate: open while band A is within 15 dB of its decaying peak, held for one second.
    gatePeakDb = std::max (gatePeakDb - gatePeakDecayDb, gateLevelDb);

    // The -170 dB floor keeps silence (-180 dB from toDb) from opening the gate.
    if (gateLevelDb > gatePeakDb - 15.0f && gateLevelDb > -170.0f)
        gateHold = gateHoldSamples;

    const bool gateOpen = gateHold > 0;

    if (gateOpen)
        --gateHold;

    // Smoother coefficients for the growing integration time.
    const double T = integrationSeconds;
    // Until integrationSeconds reaches 8, each pole's coefficient comes from the current time, the
    // second pole at 0.3125 of it. Example at 48 kHz with T = 0.4: c1 = 1/19200 and c2 = 1/6000.
    double c1 = finalCoeff1, c2 = finalCoeff2;

    if (T < 8.0)
    {
        c1 = 1.0 / (T * sampleRate);
        c2 = 1.0 / (T * 0.3125 * sampleRate);
    }

    const double kIn = kWeightedPower (inputKState, monoIn);

    for (auto& v : variants)
    {
        const float t = v.blend;
        float lev = levelADb, sc = monoA;

        if (t >= 1.0f)
        {
            lev = levelBDb;
            sc = monoB;
        }
        else if (t > 0.0f)
        {
            float m = 0.0f;

            for (int c = 0; c < channelCount; ++c)
                m = std::max (m, t * std::abs (bandB[c]) + (1.0f - t) * std::abs (bandA[c]));

            lev = toDb (m);
            sc = (1.0f - t) * monoA + t * monoB;
        }

        // Each variant runs its own gain computer and drive on the mono signal, without
        // look-ahead, to estimate the output at that amount.
        v.grEnvelopeDb = releaseEnvelope (v.grEnvelopeDb, releaseDbPerSample, kneeGainReduction (lev - v.thresholdDb));

        const float g = std::exp (-v.grEnvelopeDb * dbToNepers);
        float y = g * monoIn;

        if (v.driveOn)
        {
            const float w = g * sc * v.preGain;
            const float x = w * v.drive;

            if (std::abs (x) > 1.0f)
                y += (softClip (x) * v.inverseDrive - w) * v.postGain;
        }

        const double k2 = kWeightedPower (v.kState, y);

        if (gateOpen)
        {
            // Two one-pole smoothers in series, advanced only while the gate is open.
            v.power1 += (k2 - v.power1) * c1;
            v.power2 += (v.power1 - v.power2) * c2;
        }
    }

    if (gateOpen)
    {
        inputPower1 += (kIn - inputPower1) * c1;
        inputPower2 += (inputPower1 - inputPower2) * c2;

        // Grows by half a second per second of open gate, up to 8 s.
        if (T < 8.0)
            integrationSeconds = std::min (T + 0.5 / sampleRate, 8.0);
    }

    // Interpolate between the two variants around the current amount.
    const float a = amountCurrent;
    // Picks the first pair whose upper amount reaches a; anything above the second-to-last amount
    // uses the last pair. Example: a = 70 gives i = 7 (65 to 70) and f = 1, so the result is
    // variant 8's value.
    int i = 13;

    for (int j = 0; j < 14; ++j)
    {
        if (a <= variantAmounts[j + 1])
        {
            i = j;
            break;
        }
    }

    const double u = variantMatchDb (i);
    const double w = variantMatchDb (i + 1);
    const float f = (a - variantAmounts[i]) / (variantAmounts[i + 1] - variantAmounts[i]);
    return u + (w - u) * f;
}

double PlainLimiterEngine::variantMatchDb (int index) const noexcept
{
    const double variantPower = variants[index].power2;

    // With either power near zero, as before any gated signal, the match gain being applied is
    // held.
    if (inputPower2 <= 1.0e-10 || variantPower <= 1.0e-16)
        return matchGainDb;

    const double db = 10.0 * std::log10 (inputPower2 / variantPower);

    // Only a broken measurement gives a non-finite ratio; hold the applied gain then.
    if (! std::isfinite (db))
        return matchGainDb;

    // The dB gain that brings the variant's power up to the input's, limited to -12 to +36 dB.
    return std::clamp (db, -12.0, 36.0);
}

bool PlainLimiterEngine::persistentStateIsFinite() const noexcept
{
    // A single sum is non-finite if any term is NaN or infinite, or if finite terms add up past
    // the range of double.
    double sum = inputPower1 + inputPower2 + matchGainDb + integrationSeconds + averageSum + (double) grEnvelopeDb;

    for (const auto& v : variants)
        sum += v.power1 + v.power2 + (double) v.grEnvelopeDb + v.kState[0] + v.kState[1] + v.kState[2] + v.kState[3];

    for (int k = 0; k < 4; ++k)
        sum += inputKState[k];

    for (const auto* filter : { &highPassA, &highPassB })
        for (int k = 0; k < 8; ++k)
            sum += (&filter->state[0][0][0])[k];

    return std::isfinite (sum);
}

void PlainLimiterEngine::recoverFromNonFiniteState() noexcept
{
    inputPower1 = inputPower2 = 0.0;
    matchGainDb = 0.0;
    // The integration time starts again from 0.4 s, so the new measurement settles quickly.
    integrationSeconds = 0.4;

    for (auto& v : variants)
        v.power1 = v.power2 = 0.0;
}
