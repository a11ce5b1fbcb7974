#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A deterministic snare-like test signal: every 0.5 s a hit made of a noise burst
// (the wires) and a decaying 180 Hz body, peaking near -6 dBFS. Channel 1 gets its
// own noise so the two channels differ. Plain C++, so that the test hosts and the
// tests produce the same samples from the same code.
class SnareSignal
{
public:
    explicit SnareSignal (double sampleRate, int numChannels = 2, float peak = 0.5f)
        : rate (sampleRate), channels (numChannels), peakLevel (peak)
    {
    }

    // Fills channel-major buffers with the next numSamples samples.
    void render (float* const* out, int numSamples)
    {
        const auto hitLength = (std::int64_t) std::llround (0.5 * rate);

        for (int i = 0; i < numSamples; ++i, ++position)
        {
            const double t = (double) (position % hitLength) / rate;
            const double body = std::sin (2.0 * 3.141592653589793 * 180.0 * t) * std::exp (-t / 0.12);
            const double wires = std::exp (-t / 0.06);

            for (int c = 0; c < channels; ++c)
            {
                const double noise = nextNoise (c);
                out[c][i] = (float) (peakLevel * (0.55 * body + 0.45 * wires * noise));
            }
        }
    }

    // numChannels planar channels of numSamples samples from the start of the signal.
    static std::vector<std::vector<float>> generate (double sampleRate, int numSamples, int numChannels = 2)
    {
        return SnareSignal (sampleRate, numChannels).make (numSamples);
    }

    std::vector<std::vector<float>> make (int numSamples)
    {
        std::vector<std::vector<float>> data ((size_t) channels, std::vector<float> ((size_t) numSamples));
        std::vector<float*> pointers;

        for (auto& ch : data)
            pointers.push_back (ch.data());

        render (pointers.data(), numSamples);
        return data;
    }

private:
    double nextNoise (int channel)
    {
        auto& s = state[channel & 1];
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (double) (s >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

    double rate;
    int channels;
    float peakLevel;
    std::int64_t position = 0;
    std::uint64_t state[2] = { 0x9E3779B97F4A7C15ull, 0xD1B54A32D192ED03ull };
};
