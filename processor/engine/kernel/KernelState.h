#pragma once

#include "processor/engine/EngineDesign.h"
#include "processor/engine/lanes/LaneLayout.h"

#include <cstdint>
#include <vector>

// Everything the kernel's passes read and write from block to block, laid out for SIMD lanes:
// the sizes, the delay lines, the side chain's filters, the 16 loudness lanes (the input's
// measurement and the 15 variants'), the amount ramp, the cached settings, the limiter's
// envelope, window and average, and the loudness gate. LimiterEngine owns it, sets it up in
// prepare() and reset(), and hands it to the kernel of the instruction set it runs on.
struct KernelState
{
    // Samples between two moves of the delay lines, and the entries a chunk's vectors may run
    // past its end (in the lines and in the chunk's scratch).
    static constexpr int segmentCapacity = 512;
    static constexpr int chunkPadding = 16;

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

    EngineDesign::BiquadCoeffs kShelf;
    EngineDesign::BiquadCoeffs kHighPass;

    // Loudness lanes. The input lane has an infinite threshold and no drive, so its
    // gain is exactly 1 and it measures the input itself.
    EngineDesign::AmountSettings variantSettings[LaneLayout::variants];
    alignas (64) float laneThreshold[LaneLayout::count] = {};
    alignas (64) float lanePreGain[LaneLayout::count] = {};
    alignas (64) float lanePostGain[LaneLayout::count] = {};
    alignas (64) float laneDrive[LaneLayout::count] = {};
    alignas (64) float laneInverseDrive[LaneLayout::count] = {};
    alignas (64) float laneDriveOn[LaneLayout::count] = {}; // 1 or 0
    // Linear levels of the blends 1/4, 1/2 and 3/4 at least 2 dB below the knees of the lanes
    // that listen to them: below these the exact level changes nothing.
    float quietBlendLevel[3] = {};
    // The same for band B, whose lanes and (from amount 80 on) the limiter listen to it.
    float quietBandBLevel = 0.0f;
    alignas (64) float laneEnvelopeDb[LaneLayout::count] = {};
    alignas (64) double shelfS1[LaneLayout::count] = {}, shelfS2[LaneLayout::count] = {};
    alignas (64) double highPassS1[LaneLayout::count] = {}, highPassS2[LaneLayout::count] = {};
    alignas (64) double power1[LaneLayout::count] = {}, power2[LaneLayout::count] = {};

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

    // Whether the state that outlives a block (the loudness measurement, the filters, the
    // limiter's envelope and average) is finite.
    bool persistentStateIsFinite() const noexcept;

    // Starts the loudness measurement again (integration time, powers, match gain).
    void restartLoudnessMeasurement() noexcept;
};
