#include "processor/engine/LimiterEngine.h"
#include "processor/engine/LimiterEngineProbe.h"
#include "support/PlainLimiterEngine.h"
#include "support/SnareSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;
constexpr int burstSecond = 20;  // the loudness measurement has reached its longest integration time
constexpr int checkedFrom = 80;  // a minute after the burst
constexpr int seconds = 85;

// Steady snare hits at amount 70, optionally with a 10 ms, 1 kHz burst of the given peak
// at burstSecond; returns the output's level in dB, second by second.
template <class Engine>
std::vector<double> outputLevels (float burstPeak)
{
    Engine engine;
    engine.prepare (rate, 2);
    engine.setCurrentAndTargetAmount (70.0f);

    SnareSignal snare (rate, 2);
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[2] = { left.data(), right.data() };

    const long burstStart = (long) (burstSecond * rate);
    const long burstEnd = burstStart + (long) (0.01 * rate);
    std::vector<double> levels;
    double sum = 0.0;
    long position = 0;

    while (levels.size() < (size_t) seconds)
    {
        snare.render (channels, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            const long p = position + i;

            if (burstPeak > 0.0f && p >= burstStart && p < burstEnd)
                left[(size_t) i] = right[(size_t) i] = (float) (burstPeak * std::sin (2.0 * 3.141592653589793 * 1000.0 * (double) (p - burstStart) / rate));
        }

        engine.process (channels, 2, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            // The processor turns what is not finite into silence.
            for (auto* x : { &left[(size_t) i], &right[(size_t) i] })
                *x = std::isfinite (*x) ? *x : 0.0f;

            sum += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];
        }

        position += blockSize;

        if (position % (long) rate == 0)
        {
            levels.push_back (10.0 * std::log10 (sum / (2.0 * rate) + 1.0e-30));
            sum = 0.0;
        }
    }

    return levels;
}

template <class Engine>
void expectBackToCleanWithinAMinute (std::initializer_list<float> burstPeaks)
{
    const auto clean = outputLevels<Engine> (0.0f);
    ASSERT_EQ (clean.size(), (size_t) seconds);

    for (const float peak : burstPeaks)
    {
        SCOPED_TRACE (peak);
        const auto hit = outputLevels<Engine> (peak);
        ASSERT_EQ (hit.size(), (size_t) seconds);

        // Before the burst both runs are the same.
        EXPECT_EQ (hit[burstSecond - 1], clean[burstSecond - 1]);

        for (int s = checkedFrom; s < seconds; ++s)
            EXPECT_NEAR (hit[(size_t) s], clean[(size_t) s], 1.0) << "second " << s;
    }
}
} // namespace

// A short glitch far above any real signal (+20 dBFS, +60 dBFS, 10^20, the largest float)
// must not hold the loudness match for minutes: the measurement hears it at its ceiling.
TEST (LoudnessGlitch, OutputIsBackWithinOneDbOfACleanRunAMinuteAfterABurst)
{
    expectBackToCleanWithinAMinute<LimiterEngine> ({ 10.0f, 1000.0f, 1.0e20f, std::numeric_limits<float>::max() });
}

TEST (LoudnessGlitch, ThePlainEngineRecoversAlike)
{
    expectBackToCleanWithinAMinute<PlainLimiterEngine> ({ 1.0e20f });
}

// Ordinary audio is measured as before: the measured power grows with the square of the
// level right up to the ceiling (+12 dBFS); beyond it every sample is measured as the ceiling.
TEST (LoudnessGlitch, OnlyLevelsAboveTheCeilingAreMeasuredAsTheCeiling)
{
    auto powerAfterHit = [] (float peak)
    {
        LimiterEngine e;
        e.prepare (rate, 1);
        e.setCurrentAndTargetAmount (70.0f);
        std::vector<float> x (4800, 0.0f);
        for (size_t i = 0; i < 480; ++i)
            x[i] = peak * (float) std::sin (2.0 * 3.141592653589793 * 1000.0 * (double) i / rate);
        float* ch[1] = { x.data() };
        e.process (ch, 1, (int) x.size());
        return LimiterEngineProbe (e).snapshot().inputPower2;
    };

    const double fullScale = powerAfterHit (1.0f);
    for (const float peak : { 0.25f, 3.9f, 4.0f })
    {
        const double expected = (double) peak * peak;
        EXPECT_NEAR (powerAfterHit (peak) / fullScale, expected, expected * 1.0e-6) << peak;
    }

    EXPECT_EQ (powerAfterHit (1.0e20f), powerAfterHit (1.0e30f));
}
