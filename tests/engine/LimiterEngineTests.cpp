/*
 * Tests for the limiter engine, grouped as settings and set-up, the amount ramp, processing,
 * loudness matching and odd sample rates. Each test builds its own engines, so no state carries
 * from one test to the next. Most tests follow the same order: prepare, set the amount, process a
 * Block of audio, then compare the returned audio or meters, or read the engine's inner state
 * through a probe snapshot. Snapshots are taken fresh by each call to inside, so a read after
 * process sees the state as process left it. The loudness tests also set and drive that state
 * directly through the probe.
 */
#include "processor/engine/LimiterEngine.h"
#include "processor/engine/LimiterEngineProbe.h"
#include "support/SnareSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A stereo (or mono) block of audio owned by the test, handed to the engine as pointers.
struct Block
{
    // Each channel gets its own vector of the given length, zero-filled, so a fresh Block is
    // silence; samples() reads channel 0, so a Block needs at least one channel.
    Block (int channels, int samples) : data ((size_t) channels, std::vector<float> ((size_t) samples))
    {
        // The pointer array has to be rebuilt whenever the vectors are constructed or copied,
        // since it holds their data addresses.
        point();
    }

    // A copy gets its own samples and then points at them; copying the pointer array would leave
    // the copy writing into the original's audio.
    Block (const Block& other) : data (other.data)
    {
        point();
    }

    // Assignment would copy the other block's pointers along with its data, so it is removed
    // rather than written.
    Block& operator= (const Block&) = delete;

    // Pointers are valid only until a channel vector reallocates; nothing here resizes the
    // channels after construction.
    void point()
    {
        pointers.clear();
        for (auto& ch : data)
            pointers.push_back (ch.data());
    }

    // The array form the engine's process and processBypassed take: one float pointer per channel.
    float* const* get() { return pointers.data(); }
    int channels() const { return (int) data.size(); }
    int samples() const { return (int) data[0].size(); }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// The signal is rendered straight into the block's channels; the returned copy, if one is made,
// re-points through the copy constructor.
Block snare (double rate, int channels, int samples, float peak = 0.5f)
{
    Block b (channels, samples);
    SnareSignal (rate, channels, peak).render (b.get(), samples);
    return b;
}

// The amount is set after prepare, and as current and target together, so no ramp is running when
// the test starts (the amount tests expect every delay slot to hold it).
LimiterEngine preparedEngine (double rate, float amount, int channels = 2)
{
    LimiterEngine e;
    e.prepare (rate, channels);
    e.setCurrentAndTargetAmount (amount);
    return e;
}

// A linear gain of 0 gives minus infinity; callers pass only positive values.
float db (float linear)
{
    return 20.0f * std::log10 (linear);
}

// What the engine holds, as the tests see it.
LimiterEngineProbe::Snapshot inside (LimiterEngine& e)
{
    // A fresh probe for each call, so repeated calls reflect any processing done in between.
    return LimiterEngineProbe (e).snapshot();
}
} // namespace

// ---------------------------------------------------------------------------------------
// Settings and set-up

TEST (LimiterEngineSettings, MatchTheWorkedTable)
{
    // The rows fit threshold = -0.36 × amount dB and preGain = 10^(-threshold/20), postGain its
    // inverse: at 30, 10^0.54 = 3.467. Blend rises linearly from 60 to 80 (0.25 at 65). driveDb
    // fits 9 × ((amount - 65) / 35)²: at 70, 9 × (5/35)² = 0.1837; at 80, 9 × (15/35)² = 1.653.
    // inverseDrive is 1/drive.
    struct Row { float amount, thresholdDb, preGain, postGain, driveDb, drive, inverseDrive; bool driveOn; float blend; };
    const Row rows[] = {
        { 0, 0, 1, 1, 0, 1, 1, false, 0 },
        { 30, -10.8f, 3.467369f, 0.2884031f, 0, 1, 1, false, 0 },
        { 60, -21.6f, 12.02265f, 0.08317637f, 0, 1, 1, false, 0 },
        { 65, -23.4f, 14.79108f, 0.0676083f, 0, 1, 1, false, 0.25f },
        { 70, -25.2f, 18.19701f, 0.05495409f, 0.1836735f, 1.021371f, 0.9790758f, true, 0.5f },
        { 80, -28.8f, 27.54228f, 0.03630781f, 1.653061f, 1.209631f, 0.8266981f, true, 1 },
        { 100, -36, 63.09573f, 0.01584893f, 9, 2.818383f, 0.3548134f, true, 1 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.amount);
        const auto s = LimiterEngine::settingsForAmount (r.amount);
        EXPECT_NEAR (s.thresholdDb, r.thresholdDb, 1e-5);
        // Gains are compared as ratios, because they range from 1 to about 63 and an absolute
        // tolerance would be too loose at one end and too tight at the other.
        EXPECT_NEAR (s.preGain / r.preGain, 1.0f, 2e-6);
        EXPECT_NEAR (s.postGain / r.postGain, 1.0f, 2e-6);
        EXPECT_NEAR (db (s.drive), r.driveDb, 2e-5);
        EXPECT_NEAR (s.drive, r.drive, 2e-6);
        EXPECT_NEAR (s.inverseDrive, r.inverseDrive, 2e-6);
        EXPECT_EQ (s.driveOn, r.driveOn);
        EXPECT_FLOAT_EQ (s.blend, r.blend);
    }
}

TEST (LimiterEngineSettings, ClampOutOfRangeAmounts)
{
    // Amounts are expected to clamp into 0 to 100: every setting below 0 matches 0 and every
    // setting above 100 matches 100.
    const auto below = LimiterEngine::settingsForAmount (-50.0f);
    const auto zero = LimiterEngine::settingsForAmount (0.0f);
    const auto above = LimiterEngine::settingsForAmount (1000.0f);
    const auto hundred = LimiterEngine::settingsForAmount (100.0f);

    EXPECT_EQ (below.thresholdDb, zero.thresholdDb);
    EXPECT_EQ (below.preGain, zero.preGain);
    EXPECT_EQ (below.blend, zero.blend);
    EXPECT_EQ (above.thresholdDb, hundred.thresholdDb);
    EXPECT_EQ (above.drive, hundred.drive);
    EXPECT_EQ (above.postGain, hundred.postGain);
}

TEST (LimiterEngineSetup, SizesFollowTheSampleRate)
{
    // The rows fit L = round(rate × 1.5 ms) (176400 × 0.0015 = 264.6 → 265), M = round(rate × 0.25
    // ms) (22050 → 5.51 → 6), a 20 ms ramp (rate / 50) and a one-second hold (rate samples).
    struct Row { double rate; int L, M, ramp, hold; };
    const Row rows[] = {
        { 8000, 12, 2, 160, 8000 },       { 22050, 33, 6, 441, 22050 },
        { 44100, 66, 11, 882, 44100 },    { 48000, 72, 12, 960, 48000 },
        { 88200, 132, 22, 1764, 88200 },  { 96000, 144, 24, 1920, 96000 },
        { 176400, 265, 44, 3528, 176400 }, { 192000, 288, 48, 3840, 192000 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.rate);
        LimiterEngine e;
        e.prepare (r.rate, 2);
        EXPECT_EQ (e.getLatencySamples(), r.L);
        EXPECT_EQ (inside (e).averageSamples, r.M);
        EXPECT_EQ (inside (e).amountRampSamples, r.ramp);
        EXPECT_EQ (inside (e).gateHoldSamples, r.hold);
        // The amount delay has one slot more than the latency, L + 1.
        EXPECT_EQ ((int) inside (e).amountDelay.size(), r.L + 1);
    }

    // An engine that was never prepared already reports the 44.1 kHz latency.
    EXPECT_EQ (LimiterEngine().getLatencySamples(), 66);
}

TEST (LimiterEngineSetup, KWeightingAt48kHzMatchesTheStandardCoefficients)
{
    LimiterEngine e;
    e.prepare (48000.0, 2);

    const auto shelf = inside (e).kShelf;
    // The 48 kHz K-weighting pre-filter and RLB high-pass coefficients of ITU-R BS.1770, to 1e-13.
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-13);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-13);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-13);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-13);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-13);

    const auto hp = inside (e).kHighPass;
    EXPECT_EQ (hp.b0, 1.0);
    EXPECT_EQ (hp.b1, -2.0);
    EXPECT_EQ (hp.b2, 1.0);
    EXPECT_NEAR (hp.a1, -1.99004745483398, 1e-13);
    EXPECT_NEAR (hp.a2, 0.99007225036621, 1e-13);
}

TEST (LimiterEngineSetup, SideChainHighPassesBlockDcAndPassNyquist)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        LimiterEngine e;
        e.prepare (rate, 2);

        const auto setUp = inside (e);

        for (const auto* filter : { &setUp.highPassA, &setUp.highPassB })
        {
            for (const auto* s : { &filter->section1, &filter->section2 })
            {
                // With z = 1 the numerator b0 + b1 + b2 must be exactly zero, so DC is blocked;
                // with z = -1 the gain (b0 - b1 + b2) / (1 - a1 + a2) must be 1, so Nyquist passes
                // at unity.
                EXPECT_EQ (s->b0 + s->b1 + s->b2, 0.0);
                EXPECT_NEAR ((s->b0 - s->b1 + s->b2) / (1.0 - s->a1 + s->a2), 1.0, 1e-12);
            }
        }
    }
}

TEST (LimiterEngineSetup, InvalidRatesRunAs44100)
{
    LimiterEngine reference;
    reference.prepare (44100.0, 2);

    // Zero, negative, NaN and both infinities must all give exactly the 44.1 kHz design.
    for (const double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (rate);
        LimiterEngine e;
        e.prepare (rate, 2);
        EXPECT_EQ (inside (e).sampleRate, 44100.0);
        EXPECT_EQ (e.getLatencySamples(), 66);
        EXPECT_EQ (inside (e).kShelf.b0, inside (reference).kShelf.b0);
        EXPECT_EQ (inside (e).highPassB.section2.a1, inside (reference).highPassB.section2.a1);
        EXPECT_EQ (inside (e).releaseDbPerSample, inside (reference).releaseDbPerSample);
    }
}

TEST (LimiterEngineSetup, ChannelCountIsClampedToOneOrTwo)
{
    struct Row { int given, expected; };

    // Zero and negative counts become one channel, anything above two becomes two.
    for (const auto r : { Row { 0, 1 }, Row { -3, 1 }, Row { 1, 1 }, Row { 2, 2 }, Row { 6, 2 } })
    {
        LimiterEngine e;
        e.prepare (48000.0, r.given);
        EXPECT_EQ (inside (e).numChannels, r.expected) << r.given;
    }
}

TEST (LimiterEngineSetup, PreparingAgainKeepsTheLoudnessMeasurement)
{
    // Three seconds of snare at amount 70, so a loudness measurement has built up (the assertions
    // below check that there is one) before preparing again.
    auto e = preparedEngine (48000.0, 70.0f);
    auto in = snare (48000.0, 2, 48000 * 3);
    e.process (in.get(), 2, in.samples());

    const double matchDb = inside (e).matchGainDb;
    const double seconds = inside (e).integrationSeconds;
    const double p1 = inside (e).inputPower1, p2 = inside (e).inputPower2;
    const double v5 = inside (e).variants[5].power2, v12 = inside (e).variants[12].power1;
    ASSERT_NE (matchDb, 0.0);
    ASSERT_GT (seconds, 0.4);

    for (const double rate : { 48000.0, 96000.0 })
    {
        // Preparing again, even at a different rate, must leave the measured powers, the
        // integration time and the match gain untouched; the linear match gain is expected to
        // equal 10^(matchDb/20) rounded to float.
        e.prepare (rate, 2);
        EXPECT_EQ (inside (e).matchGainDb, matchDb);
        EXPECT_EQ (inside (e).integrationSeconds, seconds);
        EXPECT_EQ (inside (e).inputPower1, p1);
        EXPECT_EQ (inside (e).inputPower2, p2);
        EXPECT_EQ (inside (e).variants[5].power2, v5);
        EXPECT_EQ (inside (e).variants[12].power1, v12);
        EXPECT_EQ (inside (e).matchGain, (float) std::pow (10.0, matchDb / 20.0));
    }
}

// ---------------------------------------------------------------------------------------
// The amount ramp

TEST (LimiterEngineAmount, JumpRampAndRetarget)
{
    auto e = preparedEngine (44100.0, 45.0f);

    // Setting current and target together fills the whole delay line with the amount.
    for (const float v : inside (e).amountDelay)
        EXPECT_EQ (v, 45.0f);

    EXPECT_EQ (inside (e).amountCurrent, 45.0f);

    // A target equal to the current amount starts no ramp.
    e.setTargetAmount (45.0f);
    EXPECT_EQ (inside (e).amountCountdown, 0);

    e.setTargetAmount (55.0f);
    // A 10-point change at 44.1 kHz ramps over 882 samples (20 ms), 10/882 ≈ 0.0113 per sample.
    EXPECT_EQ (inside (e).amountCountdown, 882);
    EXPECT_EQ (inside (e).amountStep, 10.0f / 882.0f);

    // The ramp lands exactly on the target at its last step and stays there.
    Block silence (2, 881);
    // After 881 samples the amount is still one step short (about 54.989), above 54.9 but not yet
    // 55.
    e.process (silence.get(), 2, 881);
    EXPECT_NE (inside (e).amountCurrent, 55.0f);
    EXPECT_GT (inside (e).amountCurrent, 54.9f);

    Block one (2, 1);
    e.process (one.get(), 2, 1);
    EXPECT_EQ (inside (e).amountCurrent, 55.0f);
    EXPECT_EQ (inside (e).amountCountdown, 0);
}

TEST (LimiterEngineAmount, NonFiniteAmountsAreIgnored)
{
    auto e = preparedEngine (44100.0, 40.0f);
    // Both a NaN target and an infinite amount must leave target, current and countdown as they
    // were.
    e.setTargetAmount (std::numeric_limits<float>::quiet_NaN());
    e.setCurrentAndTargetAmount (std::numeric_limits<float>::infinity());
    EXPECT_EQ (inside (e).amountTarget, 40.0f);
    EXPECT_EQ (inside (e).amountCurrent, 40.0f);
    EXPECT_EQ (inside (e).amountCountdown, 0);
}

// ---------------------------------------------------------------------------------------
// Processing

TEST (LimiterEngineProcess, KneeValues)
{
    struct Row { float over, gr; };

    // The rows fit a knee two decibels wide at each side of ±1.5 dB: below -1.5 no reduction,
    // above 1.5 the full overshoot, and in between (over + 1.5)² / 6, so 0 gives 2.25/6 = 0.375
    // and 0.5 gives 4/6.
    for (const auto r : { Row { -10.0f, 0.0f }, Row { -1.5f, 0.0f }, Row { 0.0f, 0.375f },
                          Row { 1.5f, 1.5f }, Row { 6.0f, 6.0f }, Row { 0.5f, 4.0f / 6.0f } })
        EXPECT_FLOAT_EQ (EngineDesign::kneeGainReduction (r.over), r.gr) << r.over;

    // Continuous at the top of the knee.
    EXPECT_NEAR (EngineDesign::kneeGainReduction (std::nextafter (1.5f, 0.0f)), 1.5f, 1e-5);
}

TEST (LimiterEngineProcess, SoftClipLeavesOneWithSlopeOneAndApproachesOneAndAHalf)
{
    // Soft clip is expected to pass ±1 unchanged with slope 1 just above it, and to approach ±1.5
    // for large inputs.
    EXPECT_FLOAT_EQ (EngineDesign::softClip (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (EngineDesign::softClip (-1.0f), -1.0f);
    EXPECT_NEAR ((EngineDesign::softClip (1.001f) - 1.0f) / 0.001f, 1.0f, 0.01f);
    EXPECT_NEAR (EngineDesign::softClip (50.0f), 1.5f, 1e-6);
    EXPECT_NEAR (EngineDesign::softClip (-50.0f), -1.5f, 1e-6);
}

TEST (LimiterEngineProcess, FirstLookaheadSamplesAfterResetAreSilent)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        auto e = preparedEngine (rate, 30.0f);
        const int L = e.getLatencySamples();
        Block in (2, L + 8);

        for (auto& ch : in.data)
            std::fill (ch.begin(), ch.end(), 0.25f);

        // A constant 0.25 for L + 8 samples: the first L outputs must be exactly zero because the
        // delay line starts silent, and sample L is the first input arriving.
        e.process (in.get(), 2, in.samples());

        for (int i = 0; i < L; ++i)
            ASSERT_EQ (in.data[0][(size_t) i], 0.0f) << i;

        EXPECT_NE (in.data[0][(size_t) L], 0.0f);
    }
}

TEST (LimiterEngineProcess, IsolatedPeakArrivesLaterReducedByItsFullGainReduction)
{
    auto e = preparedEngine (44100.0, 50.0f);
    const int L = e.getLatencySamples();
    // Four latencies of silence with one impulse at sample 10, so only the delayed impulse at 10 +
    // L may be nonzero.
    const int n = 4 * L;
    const int hit = 10;
    const float amplitude = 0.9f;

    Block in (1, n);
    in.data[0][(size_t) hit] = amplitude;
    std::vector<float> gr ((size_t) n), match ((size_t) n);
    e.process (in.get(), 1, n, gr.data(), match.data());

    // The side chain's first answer to an impulse is amplitude * b0 * b0 of the two sections.
    const auto hp = inside (e).highPassA;
    // The impulse's first detector value is the amplitude times the two sections' b0; at amount 50
    // the threshold is -0.36 × 50 = -18 dB, so the overshoot is db(band) + 18.
    const float band = (float) ((double) amplitude * hp.section1.b0 * hp.section2.b0);
    const float expectedGr = EngineDesign::kneeGainReduction (db (band) - (-18.0f));

    EXPECT_NEAR (gr[(size_t) (hit + L)], expectedGr, 1e-4);

    const float matchGain = (float) std::pow (10.0, (double) match[(size_t) (hit + L)] / 20.0);
    // 0.115129254758358 is ln(10)/20, so exp(-gr × that) equals 10^(-gr/20): the reduction applied
    // as a linear gain, times the reported match gain for that sample.
    const float expected = amplitude * std::exp (-expectedGr * 0.115129254758358f) * matchGain;
    EXPECT_NEAR (in.data[0][(size_t) (hit + L)], expected, 1e-5);

    for (int i = 0; i < n; ++i)
    {
        if (i != hit + L)
        {
            ASSERT_EQ (in.data[0][(size_t) i], 0.0f) << i;
        }
    }
}

TEST (LimiterEngineProcess, GainReductionReleasesAt200DbPerSecond)
{
    const double rate = 48000.0;
    // At amount 80, 2000 samples of snare followed by 10000 samples of silence.
    auto e = preparedEngine (rate, 80.0f);
    auto in = snare (rate, 2, 12000);

    // Silence after one hit: the averaged reduction falls linearly once the window has passed.
    for (auto& ch : in.data)
        std::fill (ch.begin() + 2000, ch.end(), 0.0f);

    std::vector<float> gr ((size_t) in.samples());
    e.process (in.get(), 2, in.samples(), gr.data(), nullptr);

    ASSERT_GT (gr[2200], 1.0f);
    // 200 dB per second at 48 kHz is 200/48000 ≈ 0.00417 dB per sample; samples already near zero
    // are skipped because the reduction stops falling at 0.
    const float perSample = (float) (200.0 / rate);

    for (int i = 2300; i < 2400; ++i)
        if (gr[(size_t) i] > 0.01f)
        {
            EXPECT_NEAR (gr[(size_t) i - 1] - gr[(size_t) i], perSample, 1e-4) << i;
        }

    // By the end of the silence the reduction has fully released to exactly 0.
    EXPECT_EQ (gr.back(), 0.0f);
}

TEST (LimiterEngineProcess, EarlyReturnsChangeNothing)
{
    // Two engines warmed identically, so engine b shows what engine a would produce had the early
    // returns below done nothing.
    auto a = preparedEngine (48000.0, 70.0f);
    auto b = preparedEngine (48000.0, 70.0f);
    auto warm = snare (48000.0, 2, 4000);
    auto warmCopy = warm;
    a.process (warm.get(), 2, warm.samples());
    b.process (warmCopy.get(), 2, warmCopy.samples());
    const float grBefore = a.blockMaxGainReductionDb;
    const float clipBefore = a.blockClipDb;
    ASSERT_GT (grBefore, 0.0f);

    Block junk (2, 16);
    // A null buffer, zero or negative sample counts and zero channels must each return without
    // touching the meters or the state; the later identical outputs of a and b show the state was
    // kept.
    a.process (nullptr, 2, 16);
    a.process (junk.get(), 2, 0);
    a.process (junk.get(), 2, -5);
    a.process (junk.get(), 0, 16);
    a.processBypassed (nullptr, 2, 16);
    a.processBypassed (junk.get(), 2, 0);

    EXPECT_EQ (a.blockMaxGainReductionDb, grBefore);
    EXPECT_EQ (a.blockClipDb, clipBefore);

    auto x = snare (48000.0, 2, 3000);
    auto y = x;
    a.process (x.get(), 2, x.samples());
    b.process (y.get(), 2, y.samples());
    EXPECT_EQ (x.data, y.data);
}

TEST (LimiterEngineProcess, BypassedWithNoChannelsStillAdvancesTheLines)
{
    auto e = preparedEngine (48000.0, 30.0f);
    auto in = snare (48000.0, 2, 500);
    e.process (in.get(), 2, in.samples());
    ASSERT_GT (e.blockMaxGainReductionDb, 0.0f);

    e.setTargetAmount (60.0f);
    Block none (2, 100);
    // With no channels, bypass still moves the ramp on by 100 samples (countdown 960 - 100 = 860
    // at 48 kHz) and resets the reduction meter to 0.
    e.processBypassed (none.get(), 0, 100);
    EXPECT_EQ (e.blockMaxGainReductionDb, 0.0f);
    EXPECT_EQ (inside (e).amountCountdown, inside (e).amountRampSamples - 100);
}

TEST (LimiterEngineProcess, ExtraChannelsAreLeftUntouched)
{
    // A mono engine handed two channels must touch only the first, in both processing and bypass.
    auto e = preparedEngine (48000.0, 60.0f, 1);
    auto in = snare (48000.0, 2, 2000);
    const auto secondBefore = in.data[1];
    e.process (in.get(), 2, in.samples());
    EXPECT_EQ (in.data[1], secondBefore);
    e.processBypassed (in.get(), 2, in.samples());
    EXPECT_EQ (in.data[1], secondBefore);
}

TEST (LimiterEngineProcess, ClipReportIsZeroUnlessTheClipperEngaged)
{
    // Up to amount 65 the drive is off (see the settings table), so a full-scale snare must leave
    // the clip and drive meters at 0.
    for (const float amount : { 0.0f, 30.0f, 65.0f })
    {
        auto e = preparedEngine (48000.0, amount);
        auto in = snare (48000.0, 2, 24000, 1.0f);
        e.process (in.get(), 2, in.samples());
        EXPECT_EQ (e.blockClipDb, 0.0f) << amount;
        EXPECT_EQ (e.blockDriveDb, 0.0f) << amount;
    }

    auto e = preparedEngine (48000.0, 100.0f);
    auto in = snare (48000.0, 2, 24000, 1.0f);
    e.process (in.get(), 2, in.samples());
    // At amount 100 the drive is 9 dB and the threshold -36 dB, and the clipper must report a clip
    // above 0 dB.
    EXPECT_GT (e.blockClipDb, 0.0f);
    EXPECT_FLOAT_EQ (e.blockDriveDb, 9.0f);
    EXPECT_FLOAT_EQ (e.blockThresholdDb, -36.0f);
}

TEST (LimiterEngineProcess, BypassIsTheInputDelayedAndSwitchingIsSeamless)
{
    // At amount 0 a signal far below the threshold passes unchanged (no reduction, 0 dB match),
    // so processed and bypassed blocks together must give exactly the delayed input.
    const double rate = 44100.0;
    auto e = preparedEngine (rate, 0.0f);
    const int L = e.getLatencySamples();
    const int blockSize = 100;
    auto in = snare (rate, 2, blockSize * 12, 0.1f);
    auto out = in;

    for (int b = 0; b < 12; ++b)
    {
        // Blocks 3–5 and 9–11 are bypassed ((b / 3) % 2 == 1), the rest processed, all in place in
        // the copy.
        float* ptrs[2] = { out.data[0].data() + b * blockSize, out.data[1].data() + b * blockSize };

        if ((b / 3) % 2 == 1)
            e.processBypassed (ptrs, 2, blockSize);
        else
            e.process (ptrs, 2, blockSize);
    }

    // The output must be exact zeros for the first L samples and then the input shifted by L
    // samples, on both channels and across every switch.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.samples(); ++i)
            ASSERT_EQ (out.data[(size_t) c][(size_t) i], i < L ? 0.0f : in.data[(size_t) c][(size_t) (i - L)]) << c << " " << i;
}

TEST (LimiterEngineProcess, BypassPassesRawSamplesButProcessingTreatsNonFiniteAsSilence)
{
    auto e = preparedEngine (48000.0, 30.0f);
    const int L = e.getLatencySamples();
    Block in (1, 3 * L);
    in.data[0][5] = std::numeric_limits<float>::quiet_NaN();
    in.data[0][6] = std::numeric_limits<float>::infinity();
    // Bypass delays NaN and infinity unchanged by L samples.
    e.processBypassed (in.get(), 1, in.samples());
    EXPECT_TRUE (std::isnan (in.data[0][(size_t) (5 + L)]));
    EXPECT_TRUE (std::isinf (in.data[0][(size_t) (6 + L)]));

    auto p = preparedEngine (48000.0, 30.0f);
    Block x (1, 3 * L);
    x.data[0][5] = std::numeric_limits<float>::quiet_NaN();
    x.data[0][6] = -std::numeric_limits<float>::infinity();
    // Processing is expected to turn the non-finite samples into silence, leaving the whole output
    // zero.
    p.process (x.get(), 1, x.samples());

    for (const float v : x.data[0])
        ASSERT_EQ (v, 0.0f);
}

TEST (LimiterEngineProcess, SampleStampWrapDoesNotDisturbTheWindow)
{
    auto a = preparedEngine (48000.0, 60.0f);
    auto b = preparedEngine (48000.0, 60.0f);
    // The stamp starts 701 samples before wrapping to 0, so it wraps early in a 30000-sample run;
    // the wrapped stamp must end below 30000 and both engines must agree sample for sample.
    LimiterEngineProbe (b).setSampleStamp (0xFFFFFFFFu - 700u);

    auto x = snare (48000.0, 2, 30000);
    auto y = x;
    std::vector<float> grA ((size_t) x.samples()), grB ((size_t) x.samples());
    a.process (x.get(), 2, x.samples(), grA.data(), nullptr);
    b.process (y.get(), 2, y.samples(), grB.data(), nullptr);

    EXPECT_LT (inside (b).sampleStamp, 30000u);
    EXPECT_EQ (grA, grB);
    EXPECT_EQ (x.data, y.data);
}

TEST (LimiterEngineProcess, BandChoiceFollowsTheAmount)
{
    // Band A alone up to 60, band B alone from 80: a 200 Hz tone is reduced far less when
    // the detector listens through the 300 Hz high-pass.
    auto grFor = [] (float amount)
    {
        // A mono 200 Hz tone at half scale, 0.2 s long at 48 kHz.
        auto e = preparedEngine (48000.0, amount, 1);
        Block in (1, 9600);

        for (int i = 0; i < in.samples(); ++i)
            in.data[0][(size_t) i] = 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 200.0 * i / 48000.0);

        std::vector<float> gr ((size_t) in.samples());
        e.process (in.get(), 1, in.samples(), gr.data(), nullptr);
        // Adding the threshold (-0.36 × amount dB) to the last reduction gives the detector's
        // level over 0 dBFS, so the two amounts can be compared by band alone.
        return gr.back() + (-36.0f * amount / 100.0f);
    };

    // Gain reduction plus threshold is the detector level above 0 dBFS: the band's own level.
    const float levelA = grFor (60.0f);
    const float levelB = grFor (80.0f);
    EXPECT_GT (levelA - levelB, 3.0f);
}

// ---------------------------------------------------------------------------------------
// Loudness matching

namespace
{
// An engine whose variants and input stand at known powers: variant i needs dbs[i] of gain.
LimiterEngine engineWithLoudness (const double (&dbs)[15], double applied = 0.0)
{
    // Powers are set so that input / power, in decibels, is dbs[i]: for 6 dB the power is 1e-3 /
    // 10^0.6 ≈ 2.51e-4.
    LimiterEngine e;
    e.prepare (48000.0, 1);
    const double input = 1.0e-3;
    double powers[15];

    for (int i = 0; i < 15; ++i)
        powers[i] = input / std::pow (10.0, dbs[i] / 10.0);

    LimiterEngineProbe (e).setLoudnessState (input, powers, applied, 8.0);
    return e;
}

// One sample of silence: the gate stays closed, so only the interpolation shows.
double matchAt (LimiterEngine& e, float amount)
{
    e.setCurrentAndTargetAmount (amount);
    const float zero[1] = { 0.0f };
    // Levels of -180 dB and one silent sample keep the gate from arming, so the returned match
    // gain is the interpolation alone.
    return LimiterEngineProbe (e).measureLoudness (0.0f, 0.0f, 0.0f, -180.0f, -180.0f, zero, zero, 1);
}
} // namespace

TEST (LimiterEngineLoudness, InterpolatesBetweenNeighbouringVariants)
{
    // The rows fit variants at amounts 0, 10, …, 60 and then 65, 70, …, 100: at 62.5 the midpoint
    // of variants 6 (6 dB) and 7 (30 dB) gives 18, at 97.5 the midpoint of 95 (13) and 100 (14.5)
    // gives 13.75.
    const double dbs[15] = { 0.5, 1, 2, 3, 4, 5, 6, 30, 8, 9, 10, 11, 12, 13, 14.5 };
    auto e = engineWithLoudness (dbs);

    struct Row { float amount; double expected; };
    const Row rows[] = {
        { 0.0f, 0.5 },      // variant 0 alone
        { 100.0f, 14.5 },   // variant 14 alone
        { 62.5f, 18.0 },    // midway between 60 (6 dB) and 65 (30 dB)
        { 60.0f, 6.0 },     // the segment 50..60 with full weight on 60: 65 has no share
        { 55.0f, 5.5 },
        { 97.5f, 13.75 },
    };

    for (const auto& r : rows)
        EXPECT_NEAR (matchAt (e, r.amount), r.expected, 1e-9) << r.amount;
}

TEST (LimiterEngineLoudness, ClampsPerVariantAndHoldsWithoutPower)
{
    const double dbs[15] = { 40, -20, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    auto e = engineWithLoudness (dbs, 2.5);
    // Variant 0's 40 dB is expected to be clamped to 36 and variant 1's -20 dB to -12; halfway
    // between them, at amount 5, that gives 12.
    EXPECT_NEAR (matchAt (e, 0.0f), 36.0, 1e-9);
    EXPECT_NEAR (matchAt (e, 10.0f), -12.0, 1e-9);
    EXPECT_NEAR (matchAt (e, 5.0f), 12.0, 1e-9);

    // A variant with no measured power gives the applied gain for its end.
    double powers[15];
    for (auto& p : powers)
        p = 1.0e-4;
    // Variant 3 (amount 30) has almost no power, so it counts as unmeasured and gives the applied
    // 2.5 dB; the others have the input's power and need 0 dB, so 25, halfway from 20, gives 1.25.
    powers[3] = 1.0e-16;
    LimiterEngineProbe (e).setLoudnessState (1.0e-4, powers, 2.5, 8.0);
    EXPECT_NEAR (matchAt (e, 30.0f), 2.5, 1e-9);
    EXPECT_NEAR (matchAt (e, 25.0f), 0.5 * 2.5, 1e-9);

    // No input power: the applied gain everywhere.
    LimiterEngineProbe (e).setLoudnessState (1.0e-10, powers, -1.25, 8.0);
    EXPECT_NEAR (matchAt (e, 72.0f), -1.25, 1e-12);
}

TEST (LimiterEngineLoudness, GateReArmsOnlyAboveFifteenDbBelowItsPeak)
{
    LimiterEngine e;
    e.prepare (48000.0, 1);
    const float zero[1] = { 0.0f };
    const int hold = inside (e).gateHoldSamples;

    // A level of -10 dB arms the gate; one sample has already counted down, so the hold is one
    // short of full.
    LimiterEngineProbe (e).measureLoudness (0.0f, 0.0f, 0.0f, -10.0f, -10.0f, zero, zero, 1);
    EXPECT_EQ (inside (e).gateHold, hold - 1);

    // Exactly 15 dB below the (decayed) peak: not re-armed.
    const float peak = inside (e).gatePeakDb - (float) (1.0 / 48000.0);
    const float edge = peak - 15.0f;
    LimiterEngineProbe (e).measureLoudness (0.0f, 0.0f, 0.0f, edge, edge, zero, zero, 1);
    EXPECT_EQ (inside (e).gateHold, hold - 2);

    // One float step above the edge (toward 0, which here is louder) re-arms the hold.
    const float justAbove = std::nextafter (inside (e).gatePeakDb - (float) (1.0 / 48000.0) - 15.0f, 0.0f);
    LimiterEngineProbe (e).measureLoudness (0.0f, 0.0f, 0.0f, justAbove, justAbove, zero, zero, 1);
    EXPECT_EQ (inside (e).gateHold, hold - 1);

    // Never at or below -170 dB, even close to a quiet peak.
    LimiterEngine q;
    q.prepare (48000.0, 1);
    // -170 dB never arms the gate, even with no louder peak before it.
    LimiterEngineProbe (q).measureLoudness (0.0f, 0.0f, 0.0f, -170.0f, -170.0f, zero, zero, 1);
    EXPECT_EQ (inside (q).gateHold, 0);
}

TEST (LimiterEngineLoudness, ClosedGateFreezesSmoothersButNotFilters)
{
    auto e = preparedEngine (48000.0, 30.0f, 1);
    auto in = snare (48000.0, 1, 4800);
    e.process (in.get(), 1, in.samples());

    const double p2 = inside (e).inputPower2, seconds = inside (e).integrationSeconds;
    const double v = inside (e).variants[4].power2;

    // Band-A level far below the peak: the gate stays shut after its one-second hold...
    const int hold = inside (e).gateHoldSamples;
    // A signal near -120 dB, one hold length plus 10 samples long: while the hold runs the
    // smoothers still move, and after it the gate is closed.
    Block quiet (1, hold + 10);
    for (int i = 0; i < quiet.samples(); ++i)
        quiet.data[0][(size_t) i] = 1.0e-6f * (float) std::sin (0.3 * i);
    e.process (quiet.get(), 1, quiet.samples());
    const double p2Closed = inside (e).inputPower2, secondsClosed = inside (e).integrationSeconds;
    EXPECT_NE (p2Closed, p2);
    EXPECT_NE (secondsClosed, seconds);

    // ...and from then on the measurement stands still while the signal goes on.
    const double vClosed = inside (e).variants[4].power2;
    Block more (1, 2000);
    for (int i = 0; i < more.samples(); ++i)
        more.data[0][(size_t) i] = 1.0e-6f * (float) std::sin (0.3 * i);
    // With the gate closed, a further 2000 quiet samples must leave the powers and the integration
    // time exactly where they stood.
    e.process (more.get(), 1, more.samples());
    EXPECT_EQ (inside (e).inputPower2, p2Closed);
    EXPECT_EQ (inside (e).integrationSeconds, secondsClosed);
    EXPECT_EQ (inside (e).variants[4].power2, vClosed);
    EXPECT_NE (vClosed, v);
}

TEST (LimiterEngineLoudness, IntegrationTimeGrowsToEightSecondsAndStops)
{
    auto e = preparedEngine (8000.0, 30.0f, 1);
    // 20 seconds of snare at 8 kHz; the integration time must stop at exactly 8 seconds.
    auto in = snare (8000.0, 1, 8000 * 20);
    e.process (in.get(), 1, in.samples());
    EXPECT_EQ (inside (e).integrationSeconds, 8.0);
}

TEST (LimiterEngineLoudness, MatchGainKeepsTheLoudnessClose)
{
    // The point of the matching: turning the amount changes character, not loudness.
    auto rms = [] (const Block& b, int from)
    {
        double sum = 0.0;
        for (int i = from; i < b.samples(); ++i)
            sum += (double) b.data[0][(size_t) i] * b.data[0][(size_t) i];
        // Decibels of the mean square from sample from onward; the tests pass the second half,
        // after the measurement has settled.
        return 10.0 * std::log10 (sum / (b.samples() - from));
    };

    const double rate = 48000.0;
    const int n = (int) rate * 20;
    auto dry = snare (rate, 1, n);
    const double dryDb = rms (dry, n / 2);

    for (const float amount : { 30.0f, 70.0f, 100.0f })
    {
        auto e = preparedEngine (rate, amount, 1);
        auto wet = snare (rate, 1, n);
        e.process (wet.get(), 1, n);
        // At each amount the processed snare's level must stay within 1.5 dB of the dry snare's.
        EXPECT_NEAR (rms (wet, n / 2), dryDb, 1.5) << amount;
    }
}

// ---------------------------------------------------------------------------------------
// Odd sample rates

TEST (LimiterEngineRates, AnyRateGivesFiniteOutputAndRecoversAtANormalRate)
{
    // Rates from 1 kHz to 768 kHz, including a fractional one and ones not a multiple of common
    // rates.
    for (const double rate : { 1000.0, 2000.0, 3000.0, 3363.0, 8000.0, 44099.7, 192000.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        auto e = preparedEngine (rate, 70.0f);

        // Every filter design is stable: both poles inside the unit circle.
        auto stable = [] (const LimiterEngine::BiquadCoeffs& c)
        {
            // A biquad's poles lie inside the unit circle exactly when |a2| < 1 and |a1| < 1 + a2.
            return std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
        };
        const auto setUp = inside (e);
        EXPECT_TRUE (stable (setUp.kShelf));
        EXPECT_TRUE (stable (setUp.kHighPass));

        for (const auto* f : { &setUp.highPassA, &setUp.highPassB })
            EXPECT_TRUE (stable (f->section1) && stable (f->section2));

        auto in = snare (rate, 2, (int) (rate * 1.5));
        e.process (in.get(), 2, in.samples());
        EXPECT_GT (inside (e).inputPower2, 1.0e-10);

        for (const auto& ch : in.data)
            for (const float v : ch)
                ASSERT_TRUE (std::isfinite (v));

        ASSERT_TRUE (std::isfinite (inside (e).matchGainDb));
        ASSERT_TRUE (std::isfinite (inside (e).inputPower2));

        // Prepared again at a normal rate, the instance behaves like one that started there,
        // apart from the loudness match it carries over.
        e.prepare (48000.0, 2);
        auto fresh = preparedEngine (48000.0, 70.0f);
        auto x = snare (48000.0, 2, 48000);
        auto y = x;
        std::vector<float> grX ((size_t) x.samples()), grY ((size_t) y.samples());
        e.process (x.get(), 2, x.samples(), grX.data(), nullptr);
        fresh.process (y.get(), 2, y.samples(), grY.data(), nullptr);
        EXPECT_EQ (grX, grY);
        ASSERT_TRUE (std::isfinite (inside (e).matchGainDb));
        EXPECT_LT (std::abs (inside (e).matchGainDb), 36.0);
    }
}

TEST (LimiterEngineRates, AbsurdlyLargeInputCannotBreakTheEngine)
{
    auto e = preparedEngine (48000.0, 100.0f);
    Block huge (2, 2000);

    // Alternating ±3e38, close to the largest float, at the full amount.
    for (auto& ch : huge.data)
        for (size_t i = 0; i < ch.size(); ++i)
            ch[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 3.0e38f;

    e.process (huge.get(), 2, huge.samples());

    // Afterwards ordinary audio is processed normally again.
    auto in = snare (48000.0, 2, 48000);
    e.process (in.get(), 2, in.samples());

    for (const auto& ch : in.data)
        for (const float v : ch)
            ASSERT_TRUE (std::isfinite (v));

    EXPECT_TRUE (std::isfinite (inside (e).matchGainDb));
    EXPECT_GT (e.blockMaxGainReductionDb, 0.0f);
}
