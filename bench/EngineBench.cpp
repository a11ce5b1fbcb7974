#include "AudioBenchSupport.h"
#include "processor/engine/LimiterEngine.h"
#include "support/PlainLimiterEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Costs of the engine on a snare-like signal: stereo, 48 kHz, blocks of 512, at amounts 30 and
// 70 and with the amount sweeping (see AudioBenchSupport.h). The plain one-sample-at-a-time
// engine (the tests' reference) runs beside the fast one on each of its instruction-set paths,
// so their ratio comes from one run. After the usual table a summary gives, per amount, the
// minimum and the median over the repetitions. VornProcessorBench measures the whole processBlock.

namespace
{
using namespace AudioBench;
using Path = LimiterEngine::SimdPath;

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

void fastEngineArguments (benchmark::internal::Benchmark* b)
{
    for (const int amount : amounts)
        for (const auto path : { Path::avx512, Path::avx2, Path::sse2, Path::scalar })
            if (LimiterEngine::simdPathRunsHere (path))
                b->Args ({ amount, (int) path });
}

// The summary after the table.
void printSummary (const FrameTimeReporter& reporter)
{
    const auto best = LimiterEngine::bestSimdPath();
    std::printf ("\nns per stereo frame, 48 kHz, blocks of 512 (minimum / median of the repetitions)\n");
    std::printf ("%-8s %17s %17s %15s\n", "amount", "plain engine", "fast engine", "plain / fast");

    for (const int amount : amounts)
    {
        const auto a = std::to_string (amount);
        const auto plain = reporter.stats ("plainEngine/amount:" + a);
        const auto fast = reporter.stats ("fastEngine/amount:" + a + "/path:" + std::to_string ((int) best));
        if (plain.first <= 0.0 || fast.first <= 0.0)
            continue; // filtered out of this run

        std::printf ("%-8s %8.1f / %6.1f %8.1f / %6.1f %6.1f / %6.1f\n", amountName (amount).c_str(), plain.first,
                     plain.second, fast.first, fast.second, plain.first / fast.first, plain.second / fast.second);
    }

    std::printf ("\nfast engine per instruction-set path (median), the processor uses %s\n", LimiterEngine::simdPathName (best));

    for (const auto path : { Path::avx512, Path::avx2, Path::sse2, Path::scalar })
    {
        if (! LimiterEngine::simdPathRunsHere (path))
            continue;

        std::printf ("%-8s", LimiterEngine::simdPathName (path));

        for (const int amount : amounts)
            std::printf ("   %s %6.1f", amountName (amount).c_str(),
                         reporter.stats ("fastEngine/amount:" + std::to_string (amount) + "/path:" + std::to_string ((int) path)).second);

        std::printf ("\n");
    }
}
} // namespace

// Arguments: the amount (-1 for a sweep) and, for the fast engine, the path.
BENCHMARK (plainEngine)->ArgName ("amount")->Arg (30)->Arg (70)->Arg (-1);
BENCHMARK (fastEngine)->ArgNames ({ "amount", "path" })->Apply (fastEngineArguments);

int main (int argc, char** argv)
{
    return AudioBench::runBenchmarks (argc, argv, printSummary);
}
