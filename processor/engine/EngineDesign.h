#pragma once

// The set-up arithmetic of the limiter engine, shared by every form of it: the rate
// rule, the lengths derived from the rate, the filter designs and the settings that one
// amount gives. All of it runs when the engine is prepared or its amount changes, never
// per sample.
struct EngineDesign
{
    // What one amount (0..100) sets.
    struct AmountSettings
    {
        float thresholdDb = 0.0f;
        float preGain = 1.0f;
        float postGain = 1.0f;
        float drive = 1.0f;
        float inverseDrive = 1.0f;
        bool driveOn = false;
        float blend = 0.0f;
    };

    // One biquad section, denominator normalised (a0 = 1).
    struct BiquadCoeffs
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    // Every filter an engine prepared for one rate uses.
    struct Filters
    {
        BiquadCoeffs highPassA1, highPassA2;   // band A: fourth-order high-pass at 150 Hz
        BiquadCoeffs highPassB1, highPassB2;   // band B: fourth-order high-pass at 300 Hz
        BiquadCoeffs kShelf, kHighPass;        // the two stages of K-weighting
        double finalCoeff1 = 0.0;              // power smoothers at their longest, 8 s
        double finalCoeff2 = 0.0;              // and 2.5 s
    };

    // The loudest input the loudness measurement hears: 4 (+12 dBFS), far above any real
    // signal. A glitch beyond it (a click of 10^20 from upstream, an overloaded float bus)
    // is measured as if it were at this level, and the gate's decaying peak never stands
    // above it: otherwise one such sample would outweigh minutes of program in the
    // measurement and close the gate until the peak had decayed to the program again.
    static constexpr float loudestMeasuredLevel = 4.0f;
    static constexpr float loudestMeasuredLevelDb = 12.0411998f; // 20 log10 (4)

    // Rates that are not positive (0, negative, NaN) or above the highest usable rate (up to
    // infinity) run as 44.1 kHz. The highest lies far above any real rate (768 kHz) and far
    // below the rates whose lengths in samples (one second of gate hold) no longer fit an int.
    static constexpr double highestUsableRate = 100.0e6;
    static double usableRate (double rate) noexcept;

    // A length in whole samples: halves away from zero, at least one.
    static int samplesFor (double rate, double seconds) noexcept;

    static Filters filtersFor (double rate);
    static AmountSettings settingsForAmount (float amount);

    // The amount clamped to 0..100, and the side-chain blend it gives (0: band A, 1: band B).
    static float clampAmount (float amount) noexcept;
    static float blendForAmount (float amount) noexcept;

    // Threshold and drive in dB of an amount, as the block results report them.
    static float blockThresholdDb (float amount) noexcept;
    static float blockDriveDb (float amount) noexcept;

    // Gain reduction in dB for a level this far above the threshold: a soft knee
    // 3 dB wide centred on the threshold, infinite ratio above it.
    static float kneeGainReduction (float overThresholdDb) noexcept;

    // The drive stage's clipper for |x| > 1: leaves 1 with value 1 and slope 1, approaches 1.5.
    static float softClip (float x) noexcept;
};
