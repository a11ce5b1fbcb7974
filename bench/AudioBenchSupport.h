#pragma once

#include "support/SnareSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

// What the audio benchmarks (VornBench: the engines; VornProcessorBench: processBlock) share: a
// stereo snare-like signal at 48 kHz cut into blocks of 512, the amounts 30, 70 and a sweep, the
// time per stereo frame, and the minimum and median over the repetitions.
//
// Counters: "ns_per_frame" is the time per stereo frame, "core_pct_48k" the share of one core
// that real-time processing at 48 kHz takes. Run with, for example, --benchmark_repetitions=5:
// the medians and minima of the summary then damp the noise of a shared machine.
namespace AudioBench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int signalBlocks = 940; // about ten seconds, then it repeats
constexpr int amounts[] = { 30, 70, -1 }; // -1: the sweep

inline const std::vector<std::vector<float>>& snareSignal()
{
    static const auto signal = SnareSignal (sampleRate, 2).make (blockSize * signalBlocks);
    return signal;
}

// Amount for block b: fixed, or sweeping 0..100..0 over four seconds.
inline float amountFor (int mode, int block)
{
    if (mode >= 0)
        return (float) mode;

    const int period = (int) (4.0 * sampleRate / blockSize);
    const int phase = block % period;
    const float x = (float) phase / (float) period;
    return 200.0f * (x < 0.5f ? x : 1.0f - x);
}

inline std::string amountName (int mode)
{
    return mode < 0 ? "sweep" : std::to_string (mode);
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

// The console report, collecting ns_per_frame of every repetition for a summary at the end.
class FrameTimeReporter : public benchmark::ConsoleReporter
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

private:
    std::map<std::string, std::vector<double>> samples;
};

// A benchmark program's main: the benchmarks the command line selects, then the summary.
template <class Summary>
int runBenchmarks (int argc, char** argv, Summary printSummary)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    FrameTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter);
    benchmark::Shutdown();
    return 0;
}
} // namespace AudioBench
