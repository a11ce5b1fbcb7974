#include "SceneFunctions.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int micPictures = (int) micBreakpoints.size();

// Half way between breakpoint k and k + 1.
float micMidpoint (int k)
{
    return 0.5f * (micBreakpoints[(size_t) k] + micBreakpoints[(size_t) k + 1]);
}

float lerp (float a, float b, float t)
{
    return a + (b - a) * t;
}
} // namespace

int micFrameForValue (float v, int current)
{
    current = juce::jlimit (0, micPictures - 1, current);

    int i = 0;

    while (i < micPictures - 1 && v >= micMidpoint (i))
        ++i;

    // Within 1.5 of the midpoint just passed, the picture moves at most to the neighbour.
    if (i > current && v < micMidpoint (i - 1) + 1.5f)
        return std::max (current, i - 1);

    if (i < current && v > micMidpoint (i) - 1.5f)
        return std::min (current, i + 1);

    return i;
}

float finiteOrZero (float v)
{
    return std::isfinite (v) ? v : 0.0f;
}

float takeFiniteMeter (std::atomic<float>& meter)
{
    return finiteOrZero (meter.exchange (0.0f, std::memory_order_relaxed));
}

float approach (float current, float target, float dt, float tau)
{
    const auto next = current + (1.0f - std::exp (-dt / tau)) * (target - current);
    return std::abs (next - target) <= 0.001f ? target : next;
}

float glowFromReduction (float dB)
{
    return 1.0f - std::exp (-std::max (dB, 0.0f) / 6.0f);
}

float smoothStep (float edge0, float edge1, float x)
{
    const auto t = juce::jlimit (0.0f, 1.0f, (x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

float sprayAlpha (float p)
{
    return p < 0.1f ? p / 0.1f : 1.0f - smoothStep (0.5f, 1.0f, p);
}

juce::AffineTransform ropesTransform (double time, float amplitude)
{
    const auto shake = (float) std::sin (28.0 * juce::MathConstants<double>::pi * time);
    return juce::AffineTransform::translation (0.0f, shake * 2.0f * amplitude);
}

void makeDissolveMask (juce::Image& out, int width, int height, int seed, int cells, int octaves)
{
    if (width <= 0 || height <= 0)
    {
        out = {};
        return;
    }

    out = juce::Image (juce::Image::SingleChannel, width, height, true);

    const auto n = (size_t) width * (size_t) height;
    std::vector<float> acc (n, 0.0f);
    juce::Random rng (seed);
    std::vector<float> grid;

    for (int octave = 0; octave < octaves; ++octave)
    {
        const int columns = cells * (1 << octave);
        const int rows = std::max (2, columns * height / width);
        const auto weight = 1.0f / (float) (1 << octave);

        grid.resize ((size_t) (columns + 1) * (size_t) (rows + 1));

        for (auto& value : grid)
            value = rng.nextFloat();

        const auto at = [&] (int gx, int gy) { return grid[(size_t) gy * (size_t) (columns + 1) + (size_t) gx]; };

        for (int y = 0; y < height; ++y)
        {
            const auto fy = (float) y / (float) height * (float) rows;
            const auto iy = (int) fy;
            const auto ty = smoothStep (0.0f, 1.0f, fy - (float) iy);

            for (int x = 0; x < width; ++x)
            {
                const auto fx = (float) x / (float) width * (float) columns;
                const auto ix = (int) fx;
                const auto tx = smoothStep (0.0f, 1.0f, fx - (float) ix);
                const auto v = lerp (lerp (at (ix, iy), at (ix + 1, iy), tx),
                                     lerp (at (ix, iy + 1), at (ix + 1, iy + 1), tx),
                                     ty);
                acc[(size_t) y * (size_t) width + (size_t) x] += v * weight;
            }
        }
    }

    // Each pixel becomes its rank among all values (the number of smaller ones, so that
    // ties share a rank), spread over 0..255. Ranks come from one walk along the sorted
    // order rather than a search per pixel.
    std::vector<std::pair<float, size_t>> order (n);

    for (size_t i = 0; i < n; ++i)
        order[i] = { acc[i], i };

    std::sort (order.begin(), order.end());

    const auto span = (float) std::max<size_t> (1, n - 1);
    juce::Image::BitmapData pixels (out, juce::Image::BitmapData::writeOnly);
    size_t rank = 0;

    for (size_t position = 0; position < n; ++position)
    {
        if (position > 0 && order[position].first != order[position - 1].first)
            rank = position;

        const auto index = order[position].second;
        *pixels.getPixelPointer ((int) (index % (size_t) width), (int) (index / (size_t) width))
            = (juce::uint8) juce::roundToInt ((float) rank * 255.0f / span);
    }
}

void renderDissolveAlpha (const juce::Image& noise, juce::Image& alpha, float p)
{
    if (! noise.isValid() || ! alpha.isValid())
        return;

    const auto width = std::min (noise.getWidth(), alpha.getWidth());
    const auto height = std::min (noise.getHeight(), alpha.getHeight());
    const auto threshold = p * 1.2f * 255.0f - 25.5f;

    const juce::Image::BitmapData source (noise, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (alpha, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto n = (float) *source.getPixelPointer (x, y);
            const auto value = juce::roundToInt ((threshold - n) * 6.0f + 128.0f);
            *target.getPixelPointer (x, y) = (juce::uint8) juce::jlimit (0, 255, value);
        }
    }
}

juce::String micFrameName (int index)
{
    const auto i = juce::jlimit (0, micPictures - 1, index);
    return "mic" + juce::String ((int) micBreakpoints[(size_t) i]);
}

juce::String stickFrameName (int index)
{
    return stickFrameNames[(size_t) juce::jlimit (0, (int) stickFrameNames.size() - 1, index)];
}
