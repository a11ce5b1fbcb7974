#include "EngineCases.h"

#include <cmath>
#include <limits>

namespace EngineCases
{
namespace
{
// sin (2 pi frequency i / rate) from additions and multiplications alone, so that every platform
// makes the same samples (the C libraries' sin differ in the last place for large arguments): the
// phase reduced exactly to a fraction of a turn in [-1/2, 1/2), then the series to t^23.
double sine (long long i, int frequency, int rate)
{
    double turns = (double) (i * frequency % rate) / (double) rate;

    if (turns >= 0.5)
        turns -= 1.0;

    // t (1 - t^2 / (2 3) (1 - t^2 / (4 5) (1 - ... (1 - t^2 / (22 23)))))
    const double t = 2.0 * 3.141592653589793 * turns;
    double r = 1.0;

    for (int k = 22; k >= 2; k -= 2)
        r = 1.0 - t * t / (double) (k * (k + 1)) * r;

    return t * r;
}

// Sines loud enough to drive the clipper hard, with a step in level.
Signal sines (double rate, int channels, double seconds)
{
    const int n = (int) (rate * seconds);
    Signal s ((size_t) channels, std::vector<float> ((size_t) n));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
        {
            const double level = i < n / 2 ? 0.9 : 0.3;
            s[(size_t) c][(size_t) i] = (float) (level * sine (i, 110 + 70 * c, (int) rate) + 0.05 * sine (i, 3100, (int) rate));
        }

    return s;
}

// Hits, then silence and a faint tail long enough for the loudness gate to close, then hits.
Signal hitsAndSilence (double rate, int channels)
{
    auto s = snare (rate, channels, 5.0);
    const int n = (int) s[0].size();

    for (auto& ch : s)
        for (int i = (int) rate; i < 7 * n / 10; ++i)
            ch[(size_t) i] = i < (int) (2.0 * rate) ? 0.0f : 1.0e-6f * (float) std::sin (0.05 * i);

    return s;
}

// Snare with bursts and single samples of NaN and infinities.
Signal withBadSamples (double rate, int channels)
{
    auto s = snare (rate, channels, 2.0);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    unsigned seed = 12345u;

    for (size_t c = 0; c < s.size(); ++c)
        for (size_t i = 0; i < s[c].size(); i += 997)
        {
            seed = seed * 1664525u + 1013904223u;
            const size_t burst = (seed >> 28) == 0 ? 40 : 1;

            for (size_t k = 0; k < burst && i + k < s[c].size(); ++k)
                s[c][i + k] = bad[(seed >> 8) % 3];
        }

    return s;
}

AmountPlan fixedAmount (float a)
{
    return { "amount " + std::to_string (a), [a] (int) { return a; } };
}

// 0..100..0 and on, a new target every block (so the ramp never rests), with jumps.
AmountPlan sweepingAmount()
{
    return { "sweep", [] (int block)
             {
                 const int phase = block % 120;
                 const float x = (float) phase / 120.0f;
                 const float a = 200.0f * (x < 0.5f ? x : 1.0f - x);
                 return block % 97 == 50 ? 100.0f - a : a;
             } };
}

std::function<int (int)> fixedBlocks (int n)
{
    return [n] (int) { return n; };
}

// Block sizes from 1 to 700 in an irregular order.
std::function<int (int)> irregularBlocks()
{
    return [] (int block) { return 1 + (block * 7919) % 700; };
}

std::function<bool (int)> neverBypassed()
{
    return [] (int) { return false; };
}
} // namespace

Signal snare (double rate, int channels, double seconds, float peak)
{
    return SnareSignal (rate, channels, peak).make ((int) (rate * seconds));
}

std::vector<Case> cases()
{
    std::vector<Case> all;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int channels : { 1, 2 })
        {
            const auto tag = std::to_string ((int) rate) + " Hz " + (channels == 2 ? "stereo" : "mono") + ", ";

            for (const float a : { 0.0f, 30.0f, 62.5f, 70.0f, 100.0f })
                all.push_back ({ tag + "snare", rate, snare (rate, channels, 3.0), fixedAmount (a), fixedBlocks (512), neverBypassed() });

            all.push_back ({ tag + "snare", rate, snare (rate, channels, 3.0), sweepingAmount(), irregularBlocks(), neverBypassed() });
            all.push_back ({ tag + "sines into the clipper", rate, sines (rate, channels, 2.0), fixedAmount (100.0f), fixedBlocks (480), neverBypassed() });
            all.push_back ({ tag + "sines into the clipper", rate, sines (rate, channels, 2.0), sweepingAmount(), fixedBlocks (256), neverBypassed() });
            all.push_back ({ tag + "hits, silence, gate closing", rate, hitsAndSilence (rate, channels), fixedAmount (70.0f), fixedBlocks (512), neverBypassed() });
            all.push_back ({ tag + "NaN and infinity bursts", rate, withBadSamples (rate, channels), fixedAmount (85.0f), irregularBlocks(), neverBypassed() });
            all.push_back ({ tag + "bypass switching", rate, withBadSamples (rate, channels), sweepingAmount(), irregularBlocks(),
                             [] (int block) { return (block / 3) % 3 == 1; } });
        }
    }

    // A stereo engine given now both channels, now only the first (whose filters must leave the
    // second channel's as they are).
    all.push_back ({ "48000 Hz stereo, snare, one channel given at times", 48000.0, snare (48000.0, 2, 3.0), sweepingAmount(),
                     irregularBlocks(), neverBypassed(), [] (int block) { return (block / 2) % 3 == 1 ? 1 : 2; } });

    // Blocks of several thousand samples, bypassed at times and given one channel at times.
    all.push_back ({ "48000 Hz stereo, snare, long blocks, bypassed and one channel given at times", 48000.0,
                     snare (48000.0, 2, 3.0), sweepingAmount(), [] (int block) { return block % 2 == 0 ? 4099 : 8192; },
                     [] (int block) { return block % 5 == 3; }, [] (int block) { return block % 3 == 1 ? 1 : 2; } });

    // Long enough for the loudness integration time to reach its final 8 s.
    all.push_back ({ "48000 Hz stereo, 20 s snare", 48000.0, snare (48000.0, 2, 20.0), fixedAmount (70.0f), fixedBlocks (512), neverBypassed() });
    return all;
}
} // namespace EngineCases
