#include "AudioBenchSupport.h"
#include "processor/VornProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

// The cost of the whole VornProcessor::processBlock (input peak, parameter, engine, meters) on
// the engines' benchmark signal: stereo, 48 kHz, blocks of 512, at amounts 30 and 70 and with
// the amount sweeping (see AudioBenchSupport.h); a summary of the repetitions follows the table.

namespace
{
using namespace AudioBench;

void processorProcessBlock (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    VornProcessor processor;
    auto* amount = processor.apvts.getRawParameterValue ("vorn");
    amount->store (amountFor (mode, 0));
    processor.prepareToPlay (sampleRate, blockSize);

    const auto& signal = snareSignal();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    long frames = 0;
    int block = 0;

    const FrameClock clock;

    for (auto _ : state)
    {
        const auto offset = (size_t) ((block % signalBlocks) * blockSize);
        buffer.copyFrom (0, 0, signal[0].data() + offset, blockSize);
        buffer.copyFrom (1, 0, signal[1].data() + offset, blockSize);

        amount->store (amountFor (mode, block));
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        frames += blockSize;
        ++block;
    }

    clock.report (state, frames);
}

void printSummary (const FrameTimeReporter& reporter)
{
    std::printf ("\nprocessBlock, ns per stereo frame, 48 kHz, blocks of 512 (minimum / median of the repetitions)\n");

    for (const int amount : amounts)
    {
        const auto block = reporter.stats ("processorProcessBlock/amount:" + std::to_string (amount));

        if (block.first > 0.0)
            std::printf ("%-8s %8.1f / %6.1f\n", amountName (amount).c_str(), block.first, block.second);
    }
}
} // namespace

BENCHMARK (processorProcessBlock)->ArgName ("amount")->Arg (30)->Arg (70)->Arg (-1);

int main (int argc, char** argv)
{
    return AudioBench::runBenchmarks (argc, argv, printSummary);
}
