#pragma once

#include "LimiterEngine.h"

#include <cstdint>
#include <vector>

// The tests' one way into a LimiterEngine: a snapshot of what the engine holds, named as in its
// design, one step of the loudness measurement with given inputs, and the two states a test puts
// the engine in. The product never uses it.
class LimiterEngineProbe
{
public:
    using BiquadCoeffs = LimiterEngine::BiquadCoeffs;

    // Two cascaded biquad sections: a side-chain band's fourth-order high-pass.
    struct FourthOrderFilter
    {
        BiquadCoeffs section1, section2;
    };

    struct Snapshot
    {
        double sampleRate;
        int numChannels, lookaheadSamples, averageSamples, amountRampSamples, gateHoldSamples;
        float amountCurrent, amountTarget, amountStep;
        int amountCountdown;
        std::vector<float> amountDelay; // the amounts of the last lookaheadSamples + 1 samples, oldest first
        double matchGainDb;
        float matchGain;
        double integrationSeconds, inputPower1, inputPower2;
        LimiterEngine::Variant variants[LimiterEngine::numVariants];
        BiquadCoeffs kShelf, kHighPass;
        FourthOrderFilter highPassA, highPassB;
        float gatePeakDb;
        int gateHold;
        float releaseDbPerSample;
        std::uint32_t sampleStamp;
    };

    explicit LimiterEngineProbe (LimiterEngine& engineToProbe) noexcept : engine (engineToProbe) {}

    Snapshot snapshot() const;

    // LimiterEngine::measureLoudness: one step with given inputs; the match gain in dB.
    double measureLoudness (float monoIn, float monoA, float monoB, float levelADb, float levelBDb, const float* bandA,
                            const float* bandB, int channelCount);

    // Starts the sample counter of the limiter's window at the given value (near its wrap-around).
    void setSampleStamp (std::uint32_t stamp) noexcept;

    // Puts the loudness measurement into a chosen state: the input's and the variants' smoothed
    // powers, the match gain in force and the integration time.
    void setLoudnessState (double inputPower2, const double* variantPower2, double matchGainDb, double integrationSeconds);

private:
    LimiterEngine& engine;
};
