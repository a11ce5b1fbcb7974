#pragma once

#include "processor/engine/EngineDesign.h"

#include <cstdint>
#include <vector>

// The straightforward one-sample-at-a-time form of the limiter engine (look-ahead limiter
// with high-passed side chain, drive and soft clip, and automatic loudness matching),
// kept as the reference that the fast LimiterEngine is compared with in the tests and the
// benchmark. One or two channels, processed in place; all memory is allocated in prepare().
class PlainLimiterEngine
{
public:
    using AmountSettings = EngineDesign::AmountSettings;
    using BiquadCoeffs = EngineDesign::BiquadCoeffs;

    // Two cascaded biquad sections with a state per channel and section.
    struct FourthOrderFilter
    {
        BiquadCoeffs section1, section2;
        double state[2][2][2] = {};
    };

    // A simulated reference amount for the loudness measurement.
    struct Variant : AmountSettings
    {
        float grEnvelopeDb = 0.0f;
        double kState[4] = {};
        double power1 = 0.0;
        double power2 = 0.0;
    };

    static constexpr int numVariants = 15;
    static const float variantAmounts[numVariants];

    PlainLimiterEngine() = default;

    void prepare (double sampleRateToUse, int channelCount);
    void reset();

    void setTargetAmount (float amount);
    void setCurrentAndTargetAmount (float amount);
    int getLatencySamples() const noexcept { return lookaheadSamples; }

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

    // Read-only views for the editor-independent checks and the tests.
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getAverageSamples() const noexcept { return averageSamples; }
    int getAmountRampSamples() const noexcept { return amountRampSamples; }
    int getGateHoldSamples() const noexcept { return gateHoldSamples; }
    float getAmountCurrent() const noexcept { return amountCurrent; }
    float getAmountTarget() const noexcept { return amountTarget; }
    float getAmountStep() const noexcept { return amountStep; }
    int getAmountCountdown() const noexcept { return amountCountdown; }
    const std::vector<float>& getAmountDelay() const noexcept { return amountDelay; }
    double getMatchGainDb() const noexcept { return matchGainDb; }
    float getMatchGain() const noexcept { return matchGain; }
    double getIntegrationSeconds() const noexcept { return integrationSeconds; }
    double getInputPower1() const noexcept { return inputPower1; }
    double getInputPower2() const noexcept { return inputPower2; }
    const Variant& getVariant (int index) const noexcept { return variants[index]; }
    const BiquadCoeffs& getKShelf() const noexcept { return kShelf; }
    const BiquadCoeffs& getKHighPass() const noexcept { return kHighPass; }
    const FourthOrderFilter& getHighPassA() const noexcept { return highPassA; }
    const FourthOrderFilter& getHighPassB() const noexcept { return highPassB; }
    float getGatePeakDb() const noexcept { return gatePeakDb; }
    int getGateHold() const noexcept { return gateHold; }
    float getReleaseDbPerSample() const noexcept { return releaseDbPerSample; }
    std::uint32_t getSampleStamp() const noexcept { return sampleStamp; }

    // Lets a test start the sample counter close to its wrap-around.
    void setSampleStampForTesting (std::uint32_t stamp) noexcept { sampleStamp = stamp; }

    // Lets a test put the loudness measurement into a chosen state.
    void setLoudnessStateForTesting (double inputPower2Value, const double* variantPower2, double matchGainDbValue,
                                     double integrationSecondsValue);

    static double kWeightedPower (const BiquadCoeffs& shelf, const BiquadCoeffs& highPass, double* state, float x) noexcept;

private:
    double kWeightedPower (double* state, float x) const noexcept { return kWeightedPower (kShelf, kHighPass, state, x); }
    double variantMatchDb (int index) const noexcept;
    void stepAmountRamp() noexcept;
    void updateDetectorSettings() noexcept;
    void updateOutputSettings (float delayedAmount) noexcept;
    void filterSideChain (int channel, float x, float& bandA, float& bandB) noexcept;
    float slidingMaximum (float envelope) noexcept;
    float movingAverage (float windowMaximum) noexcept;
    bool persistentStateIsFinite() const noexcept;
    void recoverFromNonFiniteState() noexcept;

    double sampleRate = 44100.0;
    int numChannels = 1;
    int lookaheadSamples = 66;
    int averageSamples = 11;
    int maxWindow = 67;
    int delayLength = 67;

    std::vector<float> dryDelay;
    std::vector<float> sidechainDelay;
    std::vector<float> amountDelay;
    int delayIndex = 0;

    FourthOrderFilter highPassA;
    FourthOrderFilter highPassB;
    BiquadCoeffs kShelf;
    BiquadCoeffs kHighPass;
    double inputKState[4] = {};
    Variant variants[numVariants];

    float amountCurrent = 30.0f;
    float amountTarget = 30.0f;
    float amountStep = 0.0f;
    int amountCountdown = 0;
    int amountRampSamples = 1;

    float detectorAmount = -1.0f;
    float thresholdDb = 0.0f;
    float kneeStartLinear = 1.0f;
    float detectorBlend = 0.0f;

    float outputAmount = -1.0f;
    float outputPreGain = 1.0f;
    float outputPostGain = 1.0f;
    float outputDrive = 1.0f;
    float outputInverseDrive = 1.0f;
    bool outputDriveOn = false;

    float releaseDbPerSample = 0.0f;
    float grEnvelopeDb = 0.0f;

    std::vector<float> maxValues;
    std::vector<std::uint32_t> maxStamps;
    int maxHead = 0;
    int maxCount = 0;
    std::uint32_t sampleStamp = 0;

    std::vector<float> averageRing;
    int averagePos = 0;
    double averageSum = 0.0;

    double finalCoeff1 = 0.0;
    double finalCoeff2 = 0.0;
    double inputPower1 = 0.0;
    double inputPower2 = 0.0;
    double matchGainDb = 0.0;
    double integrationSeconds = 0.4;
    float matchGain = 1.0f;
    float gatePeakDb = -200.0f;
    float gatePeakDecayDb = 0.0f;
    int gateHold = 0;
    int gateHoldSamples = 1;

    std::vector<double> matchGainDelay;

public:
    // Results of the last process() call, read by the processor after it returns.
    float blockMaxGainReductionDb = 0.0f;
    float blockMatchGainDb = 0.0f;
    float blockThresholdDb = 0.0f;
    float blockDriveDb = 0.0f;
    float blockClipDb = 0.0f;
};
