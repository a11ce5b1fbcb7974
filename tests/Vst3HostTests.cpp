// The VST3 plug-in, loaded by a separate program through JUCE's VST3 hosting, must
// sound exactly like the processor driven directly: same block plan, same parameter
// moves, same bypass switches, sample for sample.

#include "processor/VornProcessor.h"

#include "common/RenderFile.h"
#include "common/RenderPlan.h"
#include "support/SnareSignal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs the plan on one processor prepared at each recorded rate in turn, as the host did.
std::vector<RenderRecord> renderDirectly (const std::vector<double>& rates)
{
    // A single instance serves every rate; each pass re-prepares it before running that rate's
    // plan, so any state left by the previous rate goes through prepareToPlay first.
    VornProcessor processor;
    auto* amount = processor.apvts.getParameter ("vorn");
    std::vector<RenderRecord> records;

    for (const auto rate : rates)
    {
        // Setting the rate and block size details before prepareToPlay keeps getSampleRate and
        // getBlockSize in agreement with the values passed to prepareToPlay.
        processor.setRateAndBufferSizeDetails (rate, RenderPlan::maximumBlockSize);
        processor.prepareToPlay (rate, RenderPlan::maximumBlockSize);

        RenderRecord record;
        record.sampleRate = rate;
        // Latency is read after prepareToPlay, so it reflects the rate that was just prepared.
        record.latencySamples = processor.getLatencySamples();
        record.input = SnareSignal::generate (rate, RenderPlan::lengthInSamples (rate));
        // Copying the input gives the output the right channel count and length; the block loop
        // below then overwrites it step by step.
        record.output = record.input;

        // Each block wraps this buffer's channel pointers without copying, so no plan step may
        // exceed maximumBlockSize samples.
        juce::AudioBuffer<float> buffer (2, RenderPlan::maximumBlockSize);
        juce::MidiBuffer midi;
        int start = 0;

        for (const auto& step : RenderPlan::forSampleRate (rate))
        {
            // A host's normalised value, applied as JUCE's VST3 wrapper applies it.
            if (step.setsAmount)
                amount->setValueNotifyingHost (step.amount / 100.0f);

            // A view of the step's length over the shared buffer, so the processor sees a block of
            // exactly numSamples samples.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, step.numSamples);

            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, record.input[(size_t) c].data() + start, step.numSamples);

            // Bypassed steps still pass through the processor, through processBlockBypassed,
            // rather than skipping the block.
            if (step.bypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                std::copy (block.getReadPointer (c), block.getReadPointer (c) + step.numSamples,
                           record.output[(size_t) c].begin() + start);

            // Steps are laid end to end over the input; for example, steps of 512 and then 64
            // samples start at 0 and then at 512.
            start += step.numSamples;
        }

        records.push_back (std::move (record));
    }

    return records;
}

// Runs the host program on the built plug-in and reads what it rendered.
bool renderInHost (std::vector<RenderRecord>& records, juce::String& problem)
{
    // The old render is deleted first, so a host that exits without writing cannot leave a stale
    // file to be read.
    const auto outputFile = juce::File (VORN_BINARY_DIR).getChildFile ("tests/vst3host-render.bin");
    outputFile.deleteFile();

    juce::ChildProcess host;

    if (! host.start (juce::StringArray { VORN_VST3_HOST, "render", VORN_VST3_BUNDLE, outputFile.getFullPathName() }))
    {
        problem = "cannot start " + juce::String (VORN_VST3_HOST);
        return false;
    }

    // The host's printed output is collected here so that it can be quoted if the exit code shows
    // a failure.
    const auto hostOutput = host.readAllProcessOutput();

    // The timeout is 120000 ms, two minutes; a host still running after that is killed.
    if (! host.waitForProcessToFinish (120000))
    {
        host.kill();
        problem = "the host did not finish";
        return false;
    }

    if (host.getExitCode() != 0)
    {
        problem = "the host failed (exit code " + juce::String (host.getExitCode()) + "): " + hostOutput;
        return false;
    }

    if (! RenderFile::read (outputFile.getFullPathName().toStdString(), records))
    {
        problem = "cannot read " + outputFile.getFullPathName();
        return false;
    }

    return true;
}
} // namespace

TEST (Vst3Host, HostedPluginSoundsLikeTheProcessor)
{
    std::vector<RenderRecord> hosted;
    juce::String problem;
    ASSERT_TRUE (renderInHost (hosted, problem)) << problem;
    // One record per sample rate in the plan is expected.
    ASSERT_EQ (hosted.size(), std::size (RenderPlan::sampleRates));

    std::vector<double> rates;

    for (const auto& record : hosted)
        rates.push_back (record.sampleRate);

    // The direct render reuses these rates, so record r of each list covers the same rate only if
    // the host kept the plan's order.
    EXPECT_EQ (rates, (std::vector<double> (std::begin (RenderPlan::sampleRates), std::end (RenderPlan::sampleRates))));

    const auto direct = renderDirectly (rates);

    for (size_t r = 0; r < hosted.size(); ++r)
    {
        const auto& h = hosted[r];
        const auto& d = direct[r];
        SCOPED_TRACE ("at " + juce::String (h.sampleRate).toStdString() + " Hz");

        EXPECT_EQ (h.latencySamples, d.latencySamples);
        // Identical inputs mean that any output difference comes from processing, not from the
        // signal fed in.
        ASSERT_EQ (h.input, d.input) << "the host fed a different signal";
        ASSERT_EQ (h.output.size(), 2u);
        ASSERT_EQ (h.output[0].size(), d.output[0].size());

        for (size_t c = 0; c < 2; ++c)
        {
            int mismatches = 0;
            size_t firstMismatch = 0;
            float largestDifference = 0.0f;

            for (size_t i = 0; i < h.output[c].size(); ++i)
            {
                const float difference = std::abs (h.output[c][i] - d.output[c][i]);

                // The post-increment returns 0 only on the first unequal sample, so firstMismatch
                // keeps the earliest index while mismatches keeps counting.
                if (h.output[c][i] != d.output[c][i] && mismatches++ == 0)
                    firstMismatch = i;

                largestDifference = std::max (largestDifference, difference);
            }

            EXPECT_EQ (mismatches, 0) << "channel " << c << ": first at sample " << firstMismatch
                                      << ", largest difference " << largestDifference;
        }

        // The comparison means something only if the plug-in changed the signal.
        float largestChange = 0.0f;

        // Output is compared with input shifted by the latency; with a latency of 64, output[64]
        // is set against input[0].
        for (size_t i = (size_t) d.latencySamples; i < d.output[0].size(); ++i)
            largestChange = std::max (largestChange,
                                      std::abs (d.output[0][i] - d.input[0][i - (size_t) d.latencySamples]));

        // The direct output must differ from the delayed input by more than 0.05 somewhere, or
        // equal outputs would prove nothing.
        EXPECT_GT (largestChange, 0.05f);
    }
}
