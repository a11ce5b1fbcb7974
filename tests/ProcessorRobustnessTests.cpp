/*
 * Checks the processor under realtime and hostile conditions: no allocation or lock while
 * processing across rates, block sizes and bypass, no non-finite or denormal output whatever the
 * input holds, empty and odd block sizes in mono and stereo, unusual rates followed by a normal
 * one, and random state blobs that must leave the parameter untouched. The helpers run one block,
 * bypassed or not, set "vorn" through its normalised range, and test a buffer sample by sample.
 * The realtime tests skip where RealtimeCounters reports no support.
 */
#include "processor/VornProcessor.h"
#include "support/RealtimeCounters.h"
#include "support/SnareSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// A fresh empty MIDI buffer per call, so the helper keeps no state between blocks.
void process (VornProcessor& p, juce::AudioBuffer<float>& buffer, bool bypassed = false)
{
    juce::MidiBuffer midi;

    if (bypassed)
        p.processBlockBypassed (buffer, midi);
    else
        p.processBlock (buffer, midi);
}

void setAmount (VornProcessor& p, float value)
{
    auto* param = p.apvts.getParameter ("vorn");
    // The plain value is mapped to 0..1 first because setValueNotifyingHost takes the normalised
    // value.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// True when every sample of the buffer is zero or a finite normal number.
bool allClean (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = buffer.getSample (c, i);

            // A nonzero value that is not FP_NORMAL is subnormal, so denorm_min or -1.0e-40f fails
            // here just as NaN or infinity do.
            if (! std::isfinite (v) || (v != 0.0f && std::fpclassify (v) != FP_NORMAL))
                return false;
        }

    return true;
}
} // namespace

TEST (ProcessorRealtime, ProcessingAllocatesNothingAndTakesNoLock)
{
    if (! RealtimeCounters::isSupported())
        GTEST_SKIP() << "allocation counting needs glibc";

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int blockSize : { 1, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (blockSize));
            VornProcessor p;
            p.prepareToPlay (rate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            SnareSignal signal (rate, 2);
            auto* raw = p.apvts.getRawParameterValue ("vorn");
            // At least eight blocks, otherwise about 16384 samples: 4096 gives 4, raised to 8, and
            // a block size of 1 gives 16384 blocks.
            const int blocks = juce::jmax (8, 16384 / blockSize);

            for (int b = 0; b < blocks; ++b)
            {
                signal.render (buffer.getArrayOfWritePointers(), blockSize);

                // The parameter moves on the message thread between blocks, as a host's automation would.
                raw->store ((float) ((b * 37) % 101));

                RealtimeCounters::Scope scope;
                // Every fifth block (b = 4, 9, 14, ...) goes through the bypass call, so both
                // paths are counted.
                process (p, buffer, b % 5 == 4);
                const auto counts = scope.counts();
                ASSERT_EQ (counts.allocations, 0) << "block " << b;
                ASSERT_EQ (counts.locks, 0) << "block " << b;
            }
        }
    }
}

TEST (ProcessorRealtime, CountersSeeAllocationsAndLocks)
{
    // The counters themselves work: the checks above could fail.
    if (! RealtimeCounters::isSupported())
        GTEST_SKIP() << "allocation counting needs glibc";

    RealtimeCounters::Scope scope;
    auto* leak = new std::vector<float> (100);
    delete leak;
    juce::CriticalSection lock;
    { const juce::ScopedLock sl (lock); }
    // At least one, since the new and the lock above must each register.
    EXPECT_GE (scope.counts().allocations, 1);
    EXPECT_GE (scope.counts().locks, 1);
}

TEST (ProcessorRobustness, NonFiniteAndDenormalInputNeverReachesTheOutput)
{
    const float nasty[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                            -1.0e-40f, 3.0e38f, -3.0e38f };

    for (const bool bypassed : { false, true })
    {
        VornProcessor p;
        setAmount (p, 100.0f);
        p.prepareToPlay (48000.0, 256);
        SnareSignal signal (48000.0, 2, 1.0f);
        std::mt19937 random (7);

        for (int b = 0; b < 200; ++b)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            signal.render (buffer.getArrayOfWritePointers(), 256);

            // Bursts of bad samples in some blocks, single ones in others.
            const int bad = b % 3 == 0 ? 40 : 1;

            for (int k = 0; k < bad; ++k)
                buffer.setSample ((int) (random() % 2), (int) (random() % 256), nasty[random() % std::size (nasty)]);

            process (p, buffer, bypassed && b % 2 == 1);
            ASSERT_TRUE (allClean (buffer)) << "block " << b << (bypassed ? " (bypass)" : "");
        }
    }
}

TEST (ProcessorRobustness, BlockSizesAndLayouts)
{
    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        VornProcessor p;
        ASSERT_TRUE (p.setBusesLayout ({ { set }, { set } }));
        p.prepareToPlay (44100.0, 8192);
        const int channels = set.size();
        SnareSignal signal (44100.0, channels);

        // Empty blocks, single samples and the full prepared size alternate, so state carried from
        // a large block meets a tiny one.
        for (const int size : { 0, 1, 8192, 0, 3, 1, 511 })
        {
            juce::AudioBuffer<float> buffer (channels, size);
            signal.render (buffer.getArrayOfWritePointers(), size);
            process (p, buffer);
            EXPECT_TRUE (allClean (buffer)) << size;
        }

        // A nonzero peak shows that the input was metered through these sizes.
        EXPECT_GT (p.inputPeak.load(), 0.0f);
    }
}

TEST (ProcessorRobustness, OddRatesThenANormalRateKeepTheLoudnessMatch)
{
    VornProcessor p;
    setAmount (p, 70.0f);

    auto run = [&p] (double rate, double seconds)
    {
        p.prepareToPlay (rate, 512);
        SnareSignal signal (rate, 2);
        // One extra block covers the remainder: 1000 Hz for one second gives 1 + 1 = 2 blocks of
        // 512.
        const int blocks = (int) (rate * seconds / 512.0) + 1;

        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            signal.render (buffer.getArrayOfWritePointers(), 512);
            process (p, buffer);

            if (! allClean (buffer))
                return false;
        }

        // A finite match gain shows the odd rate left the loudness measurement usable.
        return std::isfinite (p.matchGainDb.load());
    };

    for (const double rate : { 1000.0, 8000.0, 44100.0, 44099.7, 192000.0, 768000.0 })
        EXPECT_TRUE (run (rate, 1.0)) << rate;

    // The match measured so far carries into a new preparation: the first block after
    // preparing again reports the gain the previous preparation had reached.
    ASSERT_TRUE (run (48000.0, 6.0));
    const float before = p.matchGainDb.load();
    // A nonzero value makes the equality below prove carry-over rather than a default of zero.
    ASSERT_NE (before, 0.0f);

    p.prepareToPlay (96000.0, 512);
    juce::AudioBuffer<float> silence (2, 64);
    // A single silent 64-sample block reports the match before any new signal could move it.
    process (p, silence);
    EXPECT_EQ (p.matchGainDb.load(), before);
    EXPECT_TRUE (run (96000.0, 1.0));
}

TEST (ProcessorRobustness, RandomStateBlobsNeverCrashNorChangeTheParameter)
{
    VornProcessor p;
    setAmount (p, 33.3f);
    // The raw value read back after setting is the one every round compares against exactly.
    const float expected = p.apvts.getRawParameterValue ("vorn")->load();

    juce::MemoryBlock good;
    p.getStateInformation (good);

    std::mt19937 random (1234);
    std::vector<char> bytes;

    for (int round = 0; round < 3000; ++round)
    {
        // Sizes from empty to 1 MB, mostly small.
        const size_t size = round % 500 == 0 ? (size_t) (random() % (1 << 20)) : (size_t) (random() % 2048);
        bytes.resize (size);

        for (auto& b : bytes)
            b = (char) random();

        // Some blobs start like a real state so the parser gets further.
        if (round % 3 == 0 && size >= 8)
        {
            // The blob takes the real state's leading bytes, short of its last 12, then one random
            // byte is overwritten.
            std::memcpy (bytes.data(), good.getData(), juce::jmin (size, good.getSize() - 12));
            bytes[random() % size] = (char) random();
        }

        p.setStateInformation (bytes.data(), (int) bytes.size());
        ASSERT_EQ (p.apvts.getRawParameterValue ("vorn")->load(), expected) << "round " << round;
    }
}
