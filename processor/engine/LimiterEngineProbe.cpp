/*
 * Gives tests a copy of a LimiterEngine's kernel state and a way to write two chosen states into
 * it. snapshot() reads the input's loudness lane and each variant's lane, mapped through
 * LaneLayout, plus the side chain's coefficients, into a Snapshot the test owns. The setters write
 * straight into the engine's state, so they take effect on the next process() call.
 */
#include "LimiterEngineProbe.h"
#include "kernel/KernelState.h"
#include "lanes/LaneLayout.h"

#include <algorithm>
#include <cmath>

LimiterEngineProbe::Snapshot LimiterEngineProbe::snapshot() const
{
    const auto& s = *engine.state;
    Snapshot m;
    m.sampleRate = s.sampleRate;
    m.numChannels = s.numChannels;
    m.lookaheadSamples = s.lookaheadSamples;
    m.averageSamples = s.averageSamples;
    m.amountRampSamples = s.amountRampSamples;
    m.gateHoldSamples = s.gateHoldSamples;
    m.amountCurrent = s.amountCurrent;
    m.amountTarget = s.amountTarget;
    m.amountStep = s.amountStep;
    m.amountCountdown = s.amountCountdown;
    // Copies only the first delayLength entries of the amount line.
    m.amountDelay.assign (s.amountDelay.begin(), s.amountDelay.begin() + s.delayLength);
    m.matchGainDb = s.matchGainDb;
    m.matchGain = s.matchGain;
    m.integrationSeconds = s.integrationSeconds;
    m.inputPower1 = s.power1[LaneLayout::input];
    m.inputPower2 = s.power2[LaneLayout::input];

    for (int i = 0; i < LimiterEngine::numVariants; ++i)
    {
        // Variants do not sit at lane i; laneOfVariant gives each one's lane in the loudness rows.
        const int lane = LaneLayout::laneOfVariant (i);
        auto& v = m.variants[i];
        // Copies just the AmountSettings base; the envelope, filter state and smoothers come from
        // the lanes below.
        static_cast<LimiterEngine::AmountSettings&> (v) = s.variantSettings[i];
        v.grEnvelopeDb = s.laneEnvelopeDb[lane];
        // kState order: shelf s1, shelf s2, high-pass s1, high-pass s2.
        v.kState[0] = s.shelfS1[lane];
        v.kState[1] = s.shelfS2[lane];
        v.kState[2] = s.highPassS1[lane];
        v.kState[3] = s.highPassS2[lane];
        v.power1 = s.power1[lane];
        v.power2 = s.power2[lane];
    }

    m.kShelf = s.kShelf;
    m.kHighPass = s.kHighPass;

    // The side chain's coefficients, as its lanes hold them (band A in lane 0, band B in lane 2).
    const auto section = [&s] (int index, int lane) -> BiquadCoeffs
    {
        return { s.sideB0[index][lane], s.sideB1[index][lane], s.sideB2[index][lane], s.sideA1[index][lane],
                 s.sideA2[index][lane] };
    };

    // Index 0 and 1 are the two cascaded sections of a band's fourth-order high-pass.
    m.highPassA = { section (0, 0), section (1, 0) };
    m.highPassB = { section (0, 2), section (1, 2) };
    m.gatePeakDb = s.gatePeakDb;
    m.gateHold = s.gateHold;
    m.releaseDbPerSample = s.releaseDbPerSample;
    m.sampleStamp = s.sampleStamp;
    return m;
}

double LimiterEngineProbe::measureLoudness (float monoIn, float monoA, float monoB, float levelADb, float levelBDb,
                                            const float* bandA, const float* bandB, int channelCount)
{
    return engine.measureLoudness (monoIn, monoA, monoB, levelADb, levelBDb, bandA, bandB, channelCount);
}

void LimiterEngineProbe::setSampleStamp (std::uint32_t stamp) noexcept
{
    engine.state->sampleStamp = stamp;
}

void LimiterEngineProbe::setLoudnessState (double inputPower2, const double* variantPower2, double matchGainDb,
                                           double integrationSeconds)
{
    auto& s = *engine.state;
    // Both smoothers get the same value, so the measurement starts settled at that power.
    s.power1[LaneLayout::input] = s.power2[LaneLayout::input] = inputPower2;

    for (int i = 0; i < LimiterEngine::numVariants; ++i)
        s.power1[LaneLayout::laneOfVariant (i)] = s.power2[LaneLayout::laneOfVariant (i)] = variantPower2[i];

    s.matchGainDb = matchGainDb;
    s.integrationSeconds = integrationSeconds;
    // Filling the whole delay makes every delayed read give the chosen gain at once, not older
    // values.
    std::fill (s.matchGainDelay.begin(), s.matchGainDelay.end(), s.matchGainDb);
    // Linear gain from dB, e.g. 6 dB gives about 1.995.
    s.matchGain = (float) std::pow (10.0, s.matchGainDb / 20.0);
}
