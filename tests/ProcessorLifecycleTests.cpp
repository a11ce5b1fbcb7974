#include "processor/VornProcessor.h"
#include "support/RealtimeCounters.h"
#include "support/SnareSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
void setAmount (VornProcessor& p, float value)
{
    auto* param = p.apvts.getParameter ("vorn");
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Snare hits at the given peak, processed block by block; returns the output channel after channel.
std::vector<float> play (VornProcessor& p, SnareSignal& signal, int numSamples, int blockSize = 512)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples; done += blockSize)
    {
        buffer.setSize (2, std::min (blockSize, numSamples - done), false, false, true);
        signal.render (buffer.getArrayOfWritePointers(), buffer.getNumSamples());
        p.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    }

    return out;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

struct Meters
{
    float gainReduction, matchGain, drive, clip, inputPeak;
    int blocks;

    explicit Meters (const VornProcessor& p)
        : gainReduction (p.gainReductionDb.load()), matchGain (p.matchGainDb.load()), drive (p.driveDb.load()),
          clip (p.clipDb.load()), inputPeak (p.inputPeak.load()), blocks (p.blockCount.load())
    {
    }

    bool operator== (const Meters& o) const
    {
        return std::memcmp (this, &o, sizeof (Meters)) == 0;
    }
};
} // namespace

// A host may call either processing call before it has prepared the plug-in (a VST3 host that
// processes before activating): the output is silence, no meter moves, nothing is allocated.
TEST (ProcessorLifecycle, ProcessingBeforePreparingGivesSilenceAndChangesNothing)
{
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        VornProcessor p;
        const Meters before (p);

        juce::AudioBuffer<float> buffer (2, 512);
        SnareSignal (48000.0, 2, 1.0f).render (buffer.getArrayOfWritePointers(), 512);
        juce::MidiBuffer midi;

        {
            RealtimeCounters::Scope scope;

            if (bypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);

            if (RealtimeCounters::isSupported())
            {
                EXPECT_EQ (scope.counts().allocations, 0);
            }
        }

        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
        EXPECT_TRUE (Meters (p) == before);

        // A reset before preparing is harmless too, and preparing afterwards works as ever.
        p.reset();
        p.prepareToPlay (48000.0, 512);
        SnareSignal signal (48000.0, 2);
        const auto out = play (p, signal, 48000);
        VornProcessor fresh;
        fresh.prepareToPlay (48000.0, 512);
        SnareSignal same (48000.0, 2);
        EXPECT_TRUE (sameBits (out, play (fresh, same, 48000)));
    }
}

// A reset clears the processing state exactly as releasing and preparing again at the same
// rate does: after two seconds of loud hits, the output after either is the same to the bit.
TEST (ProcessorLifecycle, ResetIsAPrepareAtTheSameRateWithoutAllocating)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        VornProcessor viaReset, viaPrepare;

        for (auto* p : { &viaReset, &viaPrepare })
        {
            setAmount (*p, 70.0f);
            p->prepareToPlay (rate, 512);
        }

        SnareSignal loudA (rate, 2, 1.0f), loudB (rate, 2, 1.0f);
        ASSERT_TRUE (sameBits (play (viaReset, loudA, (int) (2 * rate)), play (viaPrepare, loudB, (int) (2 * rate))));

        // The amount moves just before the reset: both start at the new amount without a ramp.
        setAmount (viaReset, 85.0f);
        setAmount (viaPrepare, 85.0f);

        {
            RealtimeCounters::Scope scope;
            viaReset.reset();

            if (RealtimeCounters::isSupported())
            {
                EXPECT_EQ (scope.counts().allocations, 0);
                EXPECT_EQ (scope.counts().locks, 0);
            }
        }

        viaPrepare.releaseResources();
        viaPrepare.prepareToPlay (rate, 512);

        SnareSignal afterA (rate, 2), afterB (rate, 2);
        const auto a = play (viaReset, afterA, (int) rate);
        const auto b = play (viaPrepare, afterB, (int) rate);
        EXPECT_TRUE (sameBits (a, b));
        EXPECT_TRUE (Meters (viaReset) == Meters (viaPrepare));

        // The old audio is gone: the first look-ahead samples after the reset are silent.
        for (int i = 0; i < viaReset.getLatencySamples(); ++i)
            ASSERT_EQ (a[(size_t) i], 0.0f) << i;
    }
}

// Rates far beyond any real one run as 44.1 kHz, as other unusable rates do; 768 kHz still runs.
TEST (ProcessorLifecycle, AbsurdRatesRunAs44100)
{
    const auto latencyAt = [] (double rate)
    {
        VornProcessor p;
        p.prepareToPlay (rate, 512);
        SnareSignal signal (48000.0, 2);
        const auto out = play (p, signal, 4096);

        for (const float x : out)
            EXPECT_TRUE (std::isfinite (x));

        return p.getLatencySamples();
    };

    for (const double rate : { 3.0e9, 1.0e12, 1.0e300, std::numeric_limits<double>::max() })
        EXPECT_EQ (latencyAt (rate), 66) << rate;

    EXPECT_EQ (latencyAt (768000.0), 1152);
}

// Whatever the input holds, the published input peak stays finite: samples that are not finite
// count as silence, as they do everywhere else in the processor.
TEST (ProcessorLifecycle, PublishedInputPeakStaysFinite)
{
    VornProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;

    for (const float bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (bad);
        p.inputPeak.store (0.0f);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        buffer.setSample (0, 3, 0.25f);
        buffer.setSample (1, 5, -0.5f);
        buffer.setSample (0, 10, bad);
        p.processBlock (buffer, midi);
        EXPECT_EQ (p.inputPeak.load(), 0.5f);
    }
}
