#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A deterministic stereo snare: every half second a hit made of a noise burst (the
// wires, different in each channel) and a decaying 180 Hz body (the shell, the same
// in both), scaled so that the loudest sample sits at -6 dBFS. Plain C++ so that the
// plug-in host and the tests produce the same samples from the same code.
class SnareSignal
{
public:
    static constexpr double hitIntervalSeconds = 0.5;
    static constexpr double bodyFrequency = 180.0;
    static constexpr float peakLevel = 0.5f;   // -6.02 dBFS

    // numChannels planar channels of numSamples samples at the given rate.
    static std::vector<std::vector<float>> generate (double sampleRate, int numSamples, int numChannels = 2)
    {
        std::vector<std::vector<double>> raw ((size_t) numChannels, std::vector<double> ((size_t) numSamples, 0.0));

        const auto hitLength = (int) std::lround (0.45 * sampleRate);
        const auto interval = (std::int64_t) std::llround (hitIntervalSeconds * sampleRate);
        const auto attackSamples = std::max (1.0, 0.0008 * sampleRate);
        constexpr double twoPi = 6.283185307179586;

        for (int c = 0; c < numChannels; ++c)
        {
            auto noise = NoiseSource (0x9e3779b9u + 0x85ebca6bu * (std::uint32_t) c);

            for (std::int64_t start = 0; start < numSamples; start += interval)
            {
                for (int i = 0; i < hitLength && start + i < numSamples; ++i)
                {
                    const double t = i / sampleRate;
                    const double attack = std::min (1.0, (i + 1) / attackSamples);
                    const double body = 0.8 * std::sin (twoPi * bodyFrequency * t) * std::exp (-t / 0.07);
                    const double wires = 0.6 * noise.next() * std::exp (-t / 0.045);
                    raw[(size_t) c][(size_t) (start + i)] = attack * (body + wires);
                }
            }
        }

        double peak = 0.0;

        for (const auto& channel : raw)
            for (const auto x : channel)
                peak = std::max (peak, std::abs (x));

        const double scale = peak > 0.0 ? peakLevel / peak : 0.0;

        std::vector<std::vector<float>> result ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

        for (size_t c = 0; c < raw.size(); ++c)
            for (size_t i = 0; i < raw[c].size(); ++i)
                result[c][i] = (float) (raw[c][i] * scale);

        return result;
    }

private:
    // xorshift32: uniform values in [-1, 1), the same on every platform.
    struct NoiseSource
    {
        explicit NoiseSource (std::uint32_t seed) : state (seed != 0 ? seed : 1u) {}

        double next() noexcept
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return (double) state / 2147483648.0 - 1.0;
        }

        std::uint32_t state;
    };
};
