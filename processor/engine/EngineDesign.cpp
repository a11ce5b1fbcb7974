/*
 * Turns a sample rate or an amount into the fixed numbers the limiter engine works with: biquad
 * and one-pole coefficients for a rate, gains, drive and blend for an amount, and the knee and
 * clipper curves. Every function is pure, so each result depends only on its arguments, and every
 * filter frequency is capped at 0.45 of the rate.
 */
#include "EngineDesign.h"

#include <algorithm>
#include <cmath>

namespace
{
// Filter designs are kept at or below this fraction of the sample rate, so that
// no design frequency reaches half the rate (where the designs become unstable).
constexpr double highestDesignFraction = 0.45;
constexpr double pi = 3.141592653589793;

// Audio EQ Cookbook high-pass; alphaDivisor is 2Q.
EngineDesign::BiquadCoeffs cookbookHighPass (double w, double alphaDivisor)
{
    const double c = std::cos (w);
    const double s = std::sin (w);
    const double alpha = s / alphaDivisor;
    const double a0 = 1.0 + alpha;

    EngineDesign::BiquadCoeffs coeffs;
    // Each coefficient is divided by a0 = 1 + alpha, which gives the a0 = 1 form that BiquadCoeffs
    // holds.
    coeffs.b0 = ((1.0 + c) * 0.5) / a0;
    coeffs.b2 = coeffs.b0;
    coeffs.b1 = -(1.0 + c) / a0;
    coeffs.a1 = -2.0 * c / a0;
    coeffs.a2 = (1.0 - alpha) / a0;
    return coeffs;
}

// w = 2 pi f / fs for a design at f, kept below half the sample rate.
double designAngle (double twoPiTimesFrequency, double frequency, double fs)
{
    // The cap matters only at very low rates: 150 Hz passes 0.45 fs below about 333 Hz, and 300 Hz
    // below about 667 Hz. Past that point w stays at 0.9 pi.
    if (frequency <= highestDesignFraction * fs)
        return twoPiTimesFrequency / fs;

    return 2.0 * pi * highestDesignFraction;
}

// tan (pi f / fs) for the K-weighting designs, with the same limit.
double bilinearWarp (double piTimesFrequency, double frequency, double fs)
{
    if (frequency <= highestDesignFraction * fs)
        return std::tan (piTimesFrequency / fs);

    return std::tan (pi * highestDesignFraction);
}

constexpr float clampUnit (float x) noexcept
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}
} // namespace

double EngineDesign::usableRate (double rate) noexcept
{
    // NaN fails both comparisons, so it also runs as 44100.
    return (rate > 0.0 && rate <= highestUsableRate) ? rate : 44100.0;
}

int EngineDesign::samplesFor (double rate, double seconds) noexcept
{
    // Example: 48000 × 0.0015 gives 72 samples, and 44100 × 0.00025 = 11.025 gives 11. Any product
    // under 0.5 still gives 1.
    return (int) std::max (1L, std::lround (rate * seconds));
}

EngineDesign::Filters EngineDesign::filtersFor (double fs)
{
    Filters f;

    // Fourth-order Butterworth high-passes: two sections with 2Q = 1.0824 and 2.6131.
    const double wA = designAngle (942.4777960769379, 150.0, fs);
    f.highPassA1 = cookbookHighPass (wA, 1.082392200292394);
    f.highPassA2 = cookbookHighPass (wA, 2.613125929752753);

    // Both bands use the same pair of section Qs and differ only in angle.
    const double wB = designAngle (1884.9555921538758, 300.0, fs);
    f.highPassB1 = cookbookHighPass (wB, 1.082392200292394);
    f.highPassB2 = cookbookHighPass (wB, 2.613125929752753);

    // K-weighting stage 1: the high shelf.
    {
        const double K = bilinearWarp (5284.078578647628, 1681.974450955533, fs);
        const double Vh = std::pow (10.0, 0.19999219269866736);
        const double Vb = std::pow (Vh, 0.4996667741545416);
        const double Q = 0.7071752369554196;
        const double a0 = 1.0 + K / Q + K * K;
        f.kShelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
        f.kShelf.b1 = 2.0 * (K * K - Vh) / a0;
        f.kShelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
        f.kShelf.a1 = 2.0 * (K * K - 1.0) / a0;
        f.kShelf.a2 = (1.0 - K / Q + K * K) / a0;
    }

    // K-weighting stage 2: the high-pass (numerator not normalised).
    {
        const double K = bilinearWarp (119.8061151453059, 38.13547087602444, fs);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        f.kHighPass.b0 = 1.0;
        f.kHighPass.b1 = -2.0;
        f.kHighPass.b2 = 1.0;
        f.kHighPass.a1 = 2.0 * (K * K - 1.0) / a0;
        f.kHighPass.a2 = (1.0 - K / Q + K * K) / a0;
    }

    // 1 - exp(-1/(tau fs)) is a one-pole smoother coefficient with time constant tau. expm1 keeps
    // precision for tiny results, such as about 2.6e-6 for 8 s at 48 kHz.
    f.finalCoeff1 = -std::expm1 (-1.0 / (8.0 * fs));
    f.finalCoeff2 = -std::expm1 (-1.0 / (2.5 * fs));
    return f;
}

EngineDesign::AmountSettings EngineDesign::settingsForAmount (float amount)
{
    const float a = EngineDesign::clampAmount (amount);

    AmountSettings s;
    // Amount 30 gives -10.8 dB, so preGain ≈ 3.467 and postGain ≈ 0.288, whose product is 1.
    s.thresholdDb = (a * -36.0f) / 100.0f;

    const float x = (a - 65.0f) / 35.0f;
    // Drive starts only above 65 and grows as a square: 70 gives about 0.18 dB, and 100 gives 9 dB
    // (drive ≈ 2.818).
    const float driveDb = x > 0.0f ? (x * 9.0f) * x : 0.0f;

    s.preGain = std::pow (10.0f, -s.thresholdDb / 20.0f);
    s.postGain = std::pow (10.0f, s.thresholdDb / 20.0f);
    s.drive = std::pow (10.0f, driveDb / 20.0f);
    s.inverseDrive = 1.0f / s.drive;
    s.driveOn = driveDb > 0.0f;
    s.blend = blendForAmount (a);
    return s;
}

float EngineDesign::clampAmount (float amount) noexcept
{
    // A NaN amount fails both comparisons and passes through unchanged.
    return amount < 0.0f ? 0.0f : (amount > 100.0f ? 100.0f : amount);
}

float EngineDesign::blendForAmount (float amount) noexcept
{
    // Blend is 0 up to 60 and 1 from 80 on, linear in between: 70 gives 0.5.
    return clampUnit ((clampAmount (amount) - 60.0f) / 20.0f);
}

// These match settingsForAmount's thresholdDb and drive in dB, computed without the pow calls.
float EngineDesign::blockThresholdDb (float amount) noexcept
{
    return -36.0f * clampAmount (amount) / 100.0f;
}

float EngineDesign::blockDriveDb (float amount) noexcept
{
    const float x = (clampAmount (amount) - 65.0f) / 35.0f;
    return x > 0.0f ? 9.0f * x * x : 0.0f;
}

float EngineDesign::kneeGainReduction (float overThresholdDb) noexcept
{
    // The quadratic joins both neighbours smoothly: it is 0 at -1.5, gives 0.375 dB at the
    // threshold, and reaches 1.5 dB at +1.5 with slope 1.
    if (overThresholdDb <= -1.5f)
        return 0.0f;

    if (overThresholdDb < 1.5f)
        return (overThresholdDb + 1.5f) * (overThresholdDb + 1.5f) / 6.0f;

    return overThresholdDb;
}

float EngineDesign::softClip (float x) noexcept
{
    const auto clip = 1.0f + 0.5f * std::tanh (2.0f * (std::abs (x) - 1.0f));
    return x < 0.0f ? -clip : clip;
}
