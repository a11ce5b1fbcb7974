#include "EngineCases.h"
#include "FlushDenormals.h"
#include "processor/engine/LimiterEngine.h"
#include "processor/engine/LimiterEngineProbe.h"
#include "support/PlainLimiterEngine.h"
#include "support/SnareSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The fast engine against the plain one-sample-at-a-time engine, on every path this
// processor runs: the output must stay within -120 dB (error RMS against signal RMS)
// and 1e-6 absolute of the plain engine's, and all paths must agree bit for bit.

namespace
{
using namespace EngineCases;
using Path = LimiterEngine::SimdPath;


std::vector<Path> pathsHere()
{
    std::vector<Path> paths;

    for (const auto p : { Path::scalar, Path::sse2, Path::avx2, Path::avx512 })
        if (LimiterEngine::simdPathRunsHere (p))
            paths.push_back (p);

    return paths;
}

// The largest difference between two engines' block meters.
float meterDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = a.size() == b.size() ? 0.0f : std::numeric_limits<float>::infinity();

    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));

    return worst;
}

struct Difference
{
    double relativeDb = -400.0; // error RMS against signal RMS
    double maxAbsolute = 0.0;
    bool sameNonFinite = true;  // non-finite samples (from bypass) at the same places
};

Difference compare (const Signal& reference, const Signal& test)
{
    double signal = 0.0, error = 0.0, maxAbs = 0.0;
    bool same = true;

    for (size_t c = 0; c < reference.size(); ++c)
        for (size_t i = 0; i < reference[c].size(); ++i)
        {
            const double r = reference[c][i], t = test[c][i];

            if (! std::isfinite (r) || ! std::isfinite (t))
            {
                same = same && (std::isnan (r) ? std::isnan (t) : r == t);
                continue;
            }

            signal += r * r;
            error += (t - r) * (t - r);
            maxAbs = std::max (maxAbs, std::abs (t - r));
        }

    Difference d;
    d.maxAbsolute = maxAbs;
    d.sameNonFinite = same;

    if (error > 0.0)
        d.relativeDb = signal > 0.0 ? 10.0 * std::log10 (error / signal) : 400.0;

    return d;
}

bool bitIdentical (const Signal& a, const Signal& b)
{
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            if (std::memcmp (&a[c][i], &b[c][i], sizeof (float)) != 0)
                return false;

    return true;
}

// Runs every case on every path against the plain engine and reports the worst differences.
void checkEveryPath (const std::vector<Case>& all, const char* label)
{
    const auto paths = pathsHere();
    double worstDb = -400.0, worstAbs = 0.0;
    std::string worstCase;

    for (const auto& c : all)
    {
        PlainLimiterEngine plain;
        const auto plainRun = run (plain, c);
        const auto& reference = plainRun.out;
        Signal first[2]; // the first output of the paths without and with fused multiply-add

        for (const auto path : paths)
        {
            SCOPED_TRACE (c.name + ", " + c.amount.name + ", " + LimiterEngine::simdPathName (path));
            LimiterEngine fast;
            ASSERT_TRUE (fast.setSimdPath (path));
            const auto fastRun = run (fast, c);
            const auto& out = fastRun.out;
            const auto d = compare (reference, out);

            EXPECT_LE (d.relativeDb, -120.0);
            EXPECT_LE (d.maxAbsolute, 1.0e-6);
            EXPECT_TRUE (d.sameNonFinite);

            // The meters the editor shows come from the same samples.
            EXPECT_LE (meterDifference (plainRun.clipDb, fastRun.clipDb), 1.0e-3f);
            EXPECT_LE (meterDifference (plainRun.gainReductionDb, fastRun.gainReductionDb), 1.0e-3f);

            if (d.relativeDb > worstDb)
            {
                worstDb = d.relativeDb;
                worstCase = c.name + ", " + c.amount.name;
            }

            worstAbs = std::max (worstAbs, d.maxAbsolute);

            // Instruction sets that round the same way compute exactly the same numbers.
            auto& sameRounding = first[LimiterEngine::simdPathFusesMultiplyAdd (path) ? 1 : 0];

            if (sameRounding.empty())
                sameRounding = out;
            else
                EXPECT_TRUE (bitIdentical (sameRounding, out));
        }
    }

    std::string list;
    for (const auto p : paths)
        list += std::string (list.empty() ? "" : ", ") + LimiterEngine::simdPathName (p);

    std::printf ("[ accuracy ] %s, paths %s: worst error %.1f dB against the signal (%s), worst absolute %.3g\n", label,
                 list.c_str(), worstDb, worstCase.c_str(), worstAbs);
    ::testing::Test::RecordProperty (std::string (label) + " worstRelativeErrorDb", std::to_string (worstDb));
    ::testing::Test::RecordProperty (std::string (label) + " worstAbsoluteError", std::to_string (worstAbs));
}

// The loudness gate and measurement after a block, of either engine.
struct Trace
{
    int hold;
    float peakDb;
    double seconds, inputPower;
};

Trace traceAfterBlock (PlainLimiterEngine& e)
{
    return { e.getGateHold(), e.getGatePeakDb(), e.getIntegrationSeconds(), e.getInputPower2() };
}

Trace traceAfterBlock (LimiterEngine& e)
{
    const auto s = LimiterEngineProbe (e).snapshot();
    return { s.gateHold, s.gatePeakDb, s.integrationSeconds, s.inputPower2 };
}

void setLoudnessState (PlainLimiterEngine& e, double inputPower2, const double* variantPower2, double matchGainDb,
                       double integrationSeconds)
{
    e.setLoudnessStateForTesting (inputPower2, variantPower2, matchGainDb, integrationSeconds);
}

void setLoudnessState (LimiterEngine& e, double inputPower2, const double* variantPower2, double matchGainDb,
                       double integrationSeconds)
{
    LimiterEngineProbe (e).setLoudnessState (inputPower2, variantPower2, matchGainDb, integrationSeconds);
}
} // namespace

TEST (FastEngineAccuracy, EveryPathMatchesThePlainEngine)
{
    checkEveryPath (cases(), "all signals");
}

// The processor runs the engine with denormals flushed to zero; the engines agree there too.
TEST (FastEngineAccuracy, EveryPathMatchesThePlainEngineWithDenormalsFlushed)
{
    const FlushDenormals noDenormals;
    std::vector<Case> some;

    for (auto& c : cases())
        if (c.rate == 48000.0 && c.signal.size() == 2 && c.name.find ("20 s") == std::string::npos)
            some.push_back (std::move (c));

    checkEveryPath (some, "denormals flushed");
}

// Clicks of rising and falling heights at spacings below, at and above the look-ahead
// window, so that window maxima enter and leave across chunk and block boundaries.
TEST (FastEngineAccuracy, LimiterGainReductionFollowsThePlainEngineAcrossBoundaries)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const int n = (int) rate;
        Signal signal (2, std::vector<float> ((size_t) n));
        const int lookahead = (int) std::lround (0.0015 * rate);
        const int spacings[] = { 5, lookahead - 1, lookahead, lookahead + 1, lookahead + 2, 2 * lookahead, 37 };
        unsigned seed = 99u;

        for (int i = 0, k = 0; i < n; i += spacings[k % 7], ++k)
        {
            seed = seed * 1664525u + 1013904223u;
            const float height = 0.05f + 0.9f * (float) (seed >> 8) / 16777216.0f;
            signal[0][(size_t) i] = height;
            signal[1][(size_t) i] = -0.5f * height;
        }

        std::vector<float> reference ((size_t) n), first;
        PlainLimiterEngine plain;
        plain.prepare (rate, 2);
        plain.setCurrentAndTargetAmount (40.0f);
        Signal plainOut = signal;

        for (int start = 0, block = 0; start < n; ++block)
        {
            const int count = std::min (1 + (block * 7919) % 700, n - start);
            float* ptrs[2] = { plainOut[0].data() + start, plainOut[1].data() + start };
            plain.process (ptrs, 2, count, reference.data() + start);
            start += count;
        }

        for (const auto path : pathsHere())
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, " + LimiterEngine::simdPathName (path));
            LimiterEngine fast;
            ASSERT_TRUE (fast.setSimdPath (path));
            fast.prepare (rate, 2);
            fast.setCurrentAndTargetAmount (40.0f);
            Signal out = signal;
            std::vector<float> reduction ((size_t) n);

            for (int start = 0, block = 0; start < n; ++block)
            {
                const int count = std::min (1 + (block * 7919) % 700, n - start);
                float* ptrs[2] = { out[0].data() + start, out[1].data() + start };
                fast.process (ptrs, 2, count, reduction.data() + start);
                start += count;
            }

            float worst = 0.0f;

            for (size_t i = 0; i < reduction.size(); ++i)
                worst = std::max (worst, std::abs (reduction[i] - reference[i]));

            EXPECT_LT (worst, 1.0e-4f); // a wrong window maximum would be off by decibels
            EXPECT_GT (*std::max_element (reduction.begin(), reduction.end()), 3.0f);

            if (first.empty())
                first = reduction;
            else
                EXPECT_EQ (first, reduction);
        }
    }
}

// Bursts and silences longer and shorter than the loudness gate's one-second hold, with the
// integration time at its final 8 s from the start: after every block of irregular length the
// gate's peak and hold, the integration time and the input's measured power follow the plain
// engine on every path (the powers to rounding, the rest exactly).
TEST (FastEngineAccuracy, LoudnessGateFollowsThePlainEngineThroughBurstsAndSilences)
{
    const double rate = 48000.0;
    auto signal = snare (rate, 2, 4.5);

    for (auto& channel : signal)
        for (size_t i = 0; i < channel.size(); ++i)
        {
            const double t = (double) i / rate;

            if ((t >= 0.4 && t < 1.7) || (t >= 2.0 && t < 2.6) || t >= 3.0)
                channel[i] = 0.0f;
        }

    double powers[15];
    std::fill (std::begin (powers), std::end (powers), 1.0e-4);

    const auto traceOf = [&] (auto& engine)
    {
        engine.prepare (rate, 2);
        engine.setCurrentAndTargetAmount (70.0f);
        setLoudnessState (engine, 1.0e-4, powers, 0.0, 8.0);
        Signal out = signal;
        std::vector<Trace> trace;
        const int n = (int) out[0].size();

        for (int start = 0, block = 0; start < n; ++block)
        {
            const int count = std::min (1 + (block * 7919) % 700, n - start);
            float* ptrs[2] = { out[0].data() + start, out[1].data() + start };
            engine.process (ptrs, 2, count, nullptr, nullptr);
            trace.push_back (traceAfterBlock (engine));
            start += count;
        }

        return trace;
    };

    PlainLimiterEngine plain;
    const auto reference = traceOf (plain);

    // The gate closes in the long silence and opens again after it.
    const auto closed = std::find_if (reference.begin(), reference.end(), [] (const Trace& t) { return t.hold == 0; });
    ASSERT_NE (closed, reference.end());
    ASSERT_NE (std::find_if (closed, reference.end(), [] (const Trace& t) { return t.hold > 0; }), reference.end());

    for (const auto path : pathsHere())
    {
        SCOPED_TRACE (LimiterEngine::simdPathName (path));
        LimiterEngine fast;
        ASSERT_TRUE (fast.setSimdPath (path));
        const auto trace = traceOf (fast);
        ASSERT_EQ (trace.size(), reference.size());

        for (size_t b = 0; b < trace.size(); ++b)
        {
            SCOPED_TRACE ("after block " + std::to_string (b));
            ASSERT_EQ (trace[b].hold, reference[b].hold);
            ASSERT_EQ (trace[b].peakDb, reference[b].peakDb);
            ASSERT_EQ (trace[b].seconds, reference[b].seconds);
            ASSERT_NEAR (trace[b].inputPower, reference[b].inputPower, 1.0e-12 * reference[b].inputPower);
        }
    }
}

TEST (FastEnginePaths, TheWidestPathThatRunsIsChosenAndEachCanBeForced)
{
    const auto best = LimiterEngine::bestSimdPath();
    EXPECT_TRUE (LimiterEngine::simdPathRunsHere (best));
    EXPECT_TRUE (LimiterEngine::simdPathRunsHere (Path::scalar));
    EXPECT_EQ (LimiterEngine().getSimdPath(), best);

   #if defined(__x86_64__) || defined(_M_X64)
    EXPECT_TRUE (LimiterEngine::simdPathRunsHere (Path::sse2));
    EXPECT_NE (best, Path::scalar);
   #endif

    for (const auto path : { Path::scalar, Path::sse2, Path::avx2, Path::avx512 })
    {
        LimiterEngine e;
        const bool runs = LimiterEngine::simdPathRunsHere (path);
        EXPECT_EQ (e.setSimdPath (path), runs);
        EXPECT_EQ (e.getSimdPath(), runs ? path : best);
    }
}

// Hosts hand over buffers of exactly the block's length: no path may read past them into
// the output or write a single sample outside them, whatever the block size.
TEST (FastEnginePaths, NoPathWritesOutsideTheHostsChannels)
{
    constexpr float guardValue = 1234.5f;
    constexpr int guard = 64; // floats on each side: wider than any vector
    const std::vector<int> blockSizes { 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 100, 127,
                                        129, 255, 511, 512, 513, 700, 1000, 4099, 8192 };
    const auto signal = SnareSignal (48000.0, 2, 0.9f).make (8192 * 2);

    for (const auto path : pathsHere())
    {
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (std::string (LimiterEngine::simdPathName (path)) + ", channels " + std::to_string (channels));
            LimiterEngine engine;
            ASSERT_TRUE (engine.setSimdPath (path));
            engine.prepare (48000.0, channels);
            std::vector<std::vector<float>> buffers ((std::size_t) channels);
            std::size_t read = 0;
            int block = 0;

            for (const float amount : { 30.0f, 100.0f, 70.0f })
            {
                engine.setTargetAmount (amount);

                for (const int n : blockSizes)
                {
                    float* ptrs[2] {};

                    for (int ch = 0; ch < channels; ++ch)
                    {
                        auto& b = buffers[(std::size_t) ch];
                        b.assign ((std::size_t) (n + 2 * guard), guardValue);
                        for (int i = 0; i < n; ++i)
                            b[(std::size_t) (guard + i)] = signal[(std::size_t) ch][(read + (std::size_t) i) % signal[0].size()];
                        ptrs[ch] = b.data() + guard;
                    }

                    read += (std::size_t) n;

                    if (++block % 5 == 0)
                        engine.processBypassed (ptrs, channels, n);
                    else
                        engine.process (ptrs, channels, n);

                    for (int ch = 0; ch < channels; ++ch)
                    {
                        const auto& b = buffers[(std::size_t) ch];
                        const auto outside = [&] (int i) { return b[(std::size_t) i] != guardValue; };
                        int touched = 0;

                        for (int i = 0; i < guard; ++i)
                            touched += (outside (i) ? 1 : 0) + (outside (guard + n + i) ? 1 : 0);

                        ASSERT_EQ (touched, 0) << "block of " << n << ", amount " << amount << ", channel " << ch;
                    }
                }
            }
        }
    }
}
