#include "processor/VornProcessor.h"
#include "support/PlainLimiterEngine.h"
#include "support/SnareSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Costs of the engine and of the whole processBlock on a snare-like signal: stereo,
// 48 kHz, blocks of 512, at amounts 30 and 70 and with the amount sweeping. The plain
// one-sample-at-a-time engine (the tests' reference) runs beside the fast one on each of
// its instruction-set paths, so their ratio comes from one run.
//
// Counters: "ns_per_frame" is the time per stereo frame, "core_pct_48k" the share of one
// core that real-time processing at 48 kHz takes. After the usual table a summary gives,
// per amount, the minimum and the median over the repetitions (run with, for example,
// --benchmark_repetitions=5: the medians and minima then damp the noise of a shared machine).

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int signalBlocks = 940; // about ten seconds, then it repeats

using Path = LimiterEngine::SimdPath;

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

template <class Engine>
void runEngine (benchmark::State& state, Engine& engine, int mode)
{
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

void plainEngine (benchmark::State& state)
{
    PlainLimiterEngine engine;
    runEngine (state, engine, (int) state.range (0));
}

void fastEngine (benchmark::State& state)
{
    LimiterEngine engine;

    if (! engine.setSimdPath ((Path) state.range (1)))
    {
        state.SkipWithError ("this processor does not run that path");
        return;
    }

    runEngine (state, engine, (int) state.range (0));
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

void fastEngineArguments (benchmark::internal::Benchmark* b)
{
    for (const int amount : { 30, 70, -1 })
        for (const auto path : { Path::avx512, Path::avx2, Path::sse2, Path::scalar })
            if (LimiterEngine::simdPathRunsHere (path))
                b->Args ({ amount, (int) path });
}

// Collects ns_per_frame of every repetition, then prints the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;

            const auto counter = run.counters.find ("ns_per_frame");

            if (counter != run.counters.end())
                samples[run.benchmark_name()].push_back (counter->second.value);
        }

        ConsoleReporter::ReportRuns (runs);
    }

    void printSummary() const
    {
        const auto best = LimiterEngine::bestSimdPath();
        std::printf ("\nns per stereo frame, 48 kHz, blocks of 512 (minimum / median of the repetitions)\n");
        std::printf ("%-8s %17s %17s %15s %17s\n", "amount", "plain engine", "fast engine", "plain / fast", "processBlock");

        for (const int amount : { 30, 70, -1 })
        {
            const auto a = std::to_string (amount);
            const auto plain = stats ("plainEngine/amount:" + a);
            const auto fast = stats ("fastEngine/amount:" + a + "/path:" + std::to_string ((int) best));
            const auto block = stats ("processorProcessBlock/amount:" + a);
            if (plain.first <= 0.0 || fast.first <= 0.0)
                continue; // filtered out of this run

            std::printf ("%-8s %8.1f / %6.1f %8.1f / %6.1f %6.1f / %6.1f %8.1f / %6.1f\n", amount < 0 ? "sweep" : a.c_str(),
                         plain.first, plain.second, fast.first, fast.second, plain.first / fast.first,
                         plain.second / fast.second, block.first, block.second);
        }

        std::printf ("\nfast engine per instruction-set path (median), the processor uses %s\n", LimiterEngine::simdPathName (best));

        for (const auto path : { Path::avx512, Path::avx2, Path::sse2, Path::scalar })
        {
            if (! LimiterEngine::simdPathRunsHere (path))
                continue;

            std::printf ("%-8s", LimiterEngine::simdPathName (path));

            for (const int amount : { 30, 70, -1 })
                std::printf ("   %s %6.1f", amount < 0 ? "sweep" : std::to_string (amount).c_str(),
                             stats ("fastEngine/amount:" + std::to_string (amount) + "/path:" + std::to_string ((int) path)).second);

            std::printf ("\n");
        }
    }

private:
    // Minimum and median of a benchmark's repetitions (0 when it did not run).
    std::pair<double, double> stats (const std::string& name) const
    {
        const auto found = samples.find (name);

        if (found == samples.end() || found->second.empty())
            return { 0.0, 0.0 };

        auto v = found->second;
        std::sort (v.begin(), v.end());
        const size_t n = v.size();
        return { v.front(), n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]) };
    }

    std::map<std::string, std::vector<double>> samples;
};
} // namespace

// Arguments: the amount (-1 for a sweep) and, for the fast engine, the path.
BENCHMARK (plainEngine)->ArgName ("amount")->Arg (30)->Arg (70)->Arg (-1);
BENCHMARK (fastEngine)->ArgNames ({ "amount", "path" })->Apply (fastEngineArguments);
BENCHMARK (processorProcessBlock)->ArgName ("amount")->Arg (30)->Arg (70)->Arg (-1);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
