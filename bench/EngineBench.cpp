#include "processor/VornProcessor.h"
#include "support/SnareSignal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

// Costs of the engine and of the whole processBlock on a snare-like signal:
// stereo, 48 kHz, blocks of 512. Counters: "ns/frame" is the time per stereo frame,
// "core@48k" the share of one core that real-time processing at 48 kHz takes.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int signalBlocks = 940; // about ten seconds, then it repeats

const std::vector<std::vector<float>>& snareSignal()
{
    static const auto signal = SnareSignal (sampleRate, 2).make (blockSize * signalBlocks);
    return signal;
}

// Amount for block b: fixed, or sweeping 0..100..0 over four seconds.
float amountFor (int mode, int block)
{
    if (mode >= 0)
        return (float) mode;

    const int period = (int) (4.0 * sampleRate / blockSize);
    const int phase = block % period;
    const float x = (float) phase / (float) period;
    return 200.0f * (x < 0.5f ? x : 1.0f - x);
}

// Wall time of the measured loop, per stereo frame and as a share of real time.
class FrameClock
{
public:
    FrameClock() : start (std::chrono::steady_clock::now()) {}

    void report (benchmark::State& state, long frames) const
    {
        const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        const double nsPerFrame = ns / (double) frames;
        state.counters["ns_per_frame"] = nsPerFrame;
        state.counters["core_pct_48k"] = 100.0 * nsPerFrame * sampleRate * 1.0e-9;
        state.SetItemsProcessed (frames);
    }

private:
    std::chrono::steady_clock::time_point start;
};

void engineProcess (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    LimiterEngine engine;
    engine.prepare (sampleRate, 2);
    engine.setCurrentAndTargetAmount (amountFor (mode, 0));

    const auto& signal = snareSignal();
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[2] = { left.data(), right.data() };
    long frames = 0;
    int block = 0;

    const FrameClock clock;

    for (auto _ : state)
    {
        const auto offset = (size_t) ((block % signalBlocks) * blockSize);
        std::copy_n (signal[0].begin() + (long) offset, blockSize, left.begin());
        std::copy_n (signal[1].begin() + (long) offset, blockSize, right.begin());

        engine.setTargetAmount (amountFor (mode, block));
        engine.process (channels, 2, blockSize);
        benchmark::DoNotOptimize (left.data());
        frames += blockSize;
        ++block;
    }

    clock.report (state, frames);
}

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
} // namespace

// Argument: the amount, or -1 for a sweep.
BENCHMARK (engineProcess)->ArgName ("amount")->Arg (30)->Arg (70)->Arg (-1);
BENCHMARK (processorProcessBlock)->ArgName ("amount")->Arg (30)->Arg (70)->Arg (-1);

BENCHMARK_MAIN();
