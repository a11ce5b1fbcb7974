#include "SceneFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

namespace
{
// Two premultiplied ARGB pixels weighted by 256 - f and f, each channel rounded as the
// renderer's bilinear resampling rounds it; the channels are worked two at a time.
inline juce::uint32 mixPixels (juce::uint32 a, juce::uint32 b, juce::uint32 f) noexcept
{
    const auto g = 256u - f;
    const auto rb = (((a & 0x00ff00ffu) * g + (b & 0x00ff00ffu) * f + 0x00800080u) >> 8) & 0x00ff00ffu;
    const auto ag = (((a >> 8) & 0x00ff00ffu) * g + ((b >> 8) & 0x00ff00ffu) * f + 0x00800080u) & 0xff00ff00u;
    return rb | ag;
}

// Pixel x of a row of width pixels, clear outside it or when there is no row.
inline juce::uint32 pixelOrClear (const juce::uint32* row, int width, int x) noexcept
{
    return (row != nullptr && x >= 0 && x < width) ? row[x] : 0u;
}

// out[i] = source pixels first + i and first + i + 1 of row mixed by f (a row moved sideways).
void mixAlongRow (juce::uint32* out, int count, const juce::uint32* row, int width, int first, juce::uint32 f) noexcept
{
    if (row == nullptr)
    {
        std::fill (out, out + count, 0u);
        return;
    }

    // Inside the row both pixels exist; only its ends need the clear pixels beyond it.
    const auto from = juce::jlimit (0, count, -first), to = juce::jlimit (from, count, width - 1 - first);

    for (int i = 0; i < from; ++i)
        out[i] = mixPixels (pixelOrClear (row, width, first + i), pixelOrClear (row, width, first + i + 1), f);

    for (int i = from; i < to; ++i)
        out[i] = mixPixels (row[first + i], row[first + i + 1], f);

    for (int i = to; i < count; ++i)
        out[i] = mixPixels (pixelOrClear (row, width, first + i), pixelOrClear (row, width, first + i + 1), f);
}

// out[i] = pixel first + i of rows above and below mixed by f (a picture moved up or down).
void mixAcrossRows (juce::uint32* out, int count, const juce::uint32* above, const juce::uint32* below, int width,
                    int first, juce::uint32 f) noexcept
{
    const auto from = juce::jlimit (0, count, -first), to = juce::jlimit (from, count, width - first);

    for (int i = 0; i < from; ++i)
        out[i] = 0u;

    if (above != nullptr && below != nullptr)
        for (int i = from; i < to; ++i)
            out[i] = mixPixels (above[first + i], below[first + i], f);
    else
        for (int i = from; i < to; ++i)
            out[i] = mixPixels (pixelOrClear (above, width, first + i), pixelOrClear (below, width, first + i), f);

    for (int i = to; i < count; ++i)
        out[i] = 0u;
}

// The renderer's sample position along one axis in 1/256 pixel, for a pixel centre at centre - offset.
inline int hiRes (float centre, float offset) noexcept
{
    return (int) std::floor ((centre - offset) * 256.0f) - 128;
}
} // namespace

namespace
{
// Where the renderer puts a picture drawn with transform t as a plain copy: t must be
// a translation within 0.002, and fractions below an eighth of a pixel are rounded away.
bool wholePixelPlacement (const juce::AffineTransform& t, juce::Point<int>& at)
{
    const auto near = [] (float a, float b) { return std::abs (a - b) < 0.002f; };

    if (! near (t.mat00, 1.0f) || ! near (t.mat11, 1.0f) || ! near (t.mat01, 0.0f) || ! near (t.mat10, 0.0f))
        return false;

    const auto dx256 = (int) (t.mat02 * 256.0f), dy256 = (int) (t.mat12 * 256.0f);

    if (((dx256 | dy256) & 224) != 0)
        return false;

    at = { (dx256 + 128) >> 8, (dy256 + 128) >> 8 };
    return true;
}
} // namespace

bool drawPaintedRuns (juce::Graphics& g, const juce::Image& picture, const PaintedRuns& runs, const juce::AffineTransform& t)
{
    juce::Point<int> at;

    if (! picture.isValid() || runs.getWidth() != picture.getWidth() || runs.getHeight() != picture.getHeight()
        || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || ! wholePixelPlacement (t, at))
        return false;

    for (const auto& band : runs.bands())
        if (g.clipRegionIntersects (band + at))
            g.drawImageAt (picture.getClippedImage (band), band.getX() + at.x, band.getY() + at.y);

    return true;
}

bool copyToWholePixels (juce::Image& target, juce::Point<int> origin, const juce::Image& picture, const juce::AffineTransform& t)
{
    juce::Point<int> at;

    if (! target.isValid() || ! picture.isValid() || target.getFormat() != juce::Image::ARGB
        || picture.getFormat() != juce::Image::ARGB || ! wholePixelPlacement (t, at))
        return false;

    const auto placed = picture.getBounds() + at - origin;
    const auto area = placed.getIntersection (target.getBounds());

    if (area.isEmpty())
        return true;

    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        std::memcpy (out.getPixelPointer (area.getX(), y), src.getPixelPointer (area.getX() - placed.getX(), y - placed.getY()),
                     (size_t) area.getWidth() * sizeof (juce::uint32));

    return true;
}

bool drawShiftedRows (juce::Graphics& g, const juce::Image& picture, const PaintedRuns& runs, const juce::AffineTransform& t,
                      juce::Image& scratch)
{
    const auto near = [] (float a, float b) { return std::abs (a - b) < 1.0e-5f; };
    const auto whole = [] (float v) { return std::abs (v - std::round (v)) < 1.0e-4f; };

    if (! picture.isValid() || picture.getFormat() != juce::Image::ARGB || runs.getWidth() != picture.getWidth()
        || runs.getHeight() != picture.getHeight() || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f
        || ! near (t.mat00, 1.0f) || ! near (t.mat10, 0.0f) || ! near (t.mat11, 1.0f))
        return false;

    const auto shear = t.mat01, dx = t.mat02, dy = t.mat12;

    // Moves by whole pixels, and those by less than an eighth of a pixel nearly without
    // shear (which the renderer places at the nearest whole pixel), are plain copies
    // that the renderer does best itself.
    const auto dx256 = (int) (dx * 256.0f), dy256 = (int) (dy * 256.0f);

    if ((std::abs (shear) < 0.002f && ((dx256 | dy256) & 224) == 0) || (shear == 0.0f && whole (dx) && whole (dy)))
        return false;

    const auto rowsWhole = whole (dy);

    if (! rowsWhole && ! (near (shear, 0.0f) && whole (dx)))
        return false;

    const auto area = picture.getBounds().toFloat().transformedBy (t).getSmallestIntegerContainer().getIntersection (g.getClipBounds());

    if (area.isEmpty())
        return true;

    if (scratch.getWidth() < area.getWidth() || scratch.getHeight() < area.getHeight())
        scratch = juce::Image (juce::Image::ARGB, juce::jmax (area.getWidth(), scratch.getWidth()),
                               juce::jmax (area.getHeight(), scratch.getHeight()), false);

    // Where row `row` of the area reads the picture: the source row (the upper of two
    // when moved up or down), the column of its first output pixel, and the weight.
    struct Source
    {
        int row, first;
        juce::uint32 weight;
    };

    const auto sourceOf = [&] (int row) -> Source
    {
        const auto y = area.getY() + row;

        if (rowsWhole)
        {
            // The row moved sideways by the shear at its centre.
            const auto h = hiRes ((float) area.getX() + 0.5f, dx + shear * ((float) y + 0.5f - dy));
            return { y - juce::roundToInt (dy), h >> 8, (juce::uint32) (h & 255) };
        }

        // Two neighbouring rows, each moved by the whole-pixel offset.
        const auto h = hiRes ((float) y + 0.5f, dy);
        return { h >> 8, area.getX() - juce::roundToInt (dx), (juce::uint32) (h & 255) };
    };

    // Only the parts of the area that the picture's painted pixels reach are made and drawn.
    std::vector<juce::Rectangle<int>> parts;
    PaintedRuns::coverInBands (area.getWidth(), area.getHeight(),
                               [&] (int row, std::vector<juce::uint8>& cover)
                               {
                                   const auto s = sourceOf (row);
                                   const auto mark = [&] (int sourceRow, int reachLeft)
                                   {
                                       for (auto* span = runs.rowBegin (sourceRow); span != runs.rowEnd (sourceRow); ++span)
                                       {
                                           const auto from = juce::jlimit (0, area.getWidth(), span->begin - reachLeft - s.first);
                                           const auto to = juce::jlimit (from, area.getWidth(), span->end - s.first);
                                           std::fill (cover.begin() + from, cover.begin() + to, (juce::uint8) 1);
                                       }
                                   };

                                   // A row moved sideways also mixes each pixel into the one on its left.
                                   if (rowsWhole)
                                   {
                                       mark (s.row, 1);
                                   }
                                   else
                                   {
                                       mark (s.row, 0);
                                       mark (s.row + 1, 0);
                                   }
                               },
                               parts);

    parts.erase (std::remove_if (parts.begin(), parts.end(),
                                 [&] (const juce::Rectangle<int>& p) { return ! g.clipRegionIntersects (p + area.getPosition()); }),
                 parts.end());

    {
        const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (scratch, juce::Image::BitmapData::writeOnly);
        const auto rowOf = [&src] (int y) -> const juce::uint32*
        {
            return (y >= 0 && y < src.height) ? reinterpret_cast<const juce::uint32*> (src.getLinePointer (y)) : nullptr;
        };

        for (const auto& p : parts)
        {
            for (int row = p.getY(); row < p.getBottom(); ++row)
            {
                const auto s = sourceOf (row);
                auto* o = reinterpret_cast<juce::uint32*> (out.getLinePointer (row)) + p.getX();

                if (rowsWhole)
                    mixAlongRow (o, p.getWidth(), rowOf (s.row), src.width, s.first + p.getX(), s.weight);
                else
                    mixAcrossRows (o, p.getWidth(), rowOf (s.row), rowOf (s.row + 1), src.width, s.first + p.getX(), s.weight);
            }
        }
    }

    for (const auto& p : parts)
        g.drawImageAt (scratch.getClippedImage (p), area.getX() + p.getX(), area.getY() + p.getY());

    return true;
}

namespace
{
// Where each output pixel along one axis samples the mask: the two clamped neighbours
// and the weight of the second in 1/256, as the renderer's bilinear resampling takes them.
struct MaskTaps
{
    std::vector<int> first, second;
    std::vector<juce::uint32> weight;

    MaskTaps (int start, int count, float scale, float offset, int size)
        : first ((size_t) count), second ((size_t) count), weight ((size_t) count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto hi = (int) std::floor ((((float) (start + i) + 0.5f) * scale + offset) * 256.0f) - 128;
            first[(size_t) i] = juce::jlimit (0, size - 1, hi >> 8);
            second[(size_t) i] = juce::jlimit (0, size - 1, (hi >> 8) + 1);
            weight[(size_t) i] = (juce::uint32) (hi & 255);
        }
    }
};
} // namespace

namespace
{
// The rectangle of whole pixels a single-channel mask stretched by t covers, or an empty
// one when t is not a stretch onto whole pixels.
juce::Rectangle<int> stretchedMaskArea (const juce::Image& mask, const juce::AffineTransform& t)
{
    if (! mask.isValid() || mask.getFormat() != juce::Image::SingleChannel || t.mat01 != 0.0f || t.mat10 != 0.0f
        || t.mat00 <= 0.0f || t.mat11 <= 0.0f || t.isOnlyTranslation())
        return {};

    // Rounded, not enclosed: a stretch such as 93 / 46 lands a hair beyond the whole pixel.
    const auto bounds = mask.getBounds().toFloat().transformedBy (t);
    const auto whole = juce::Rectangle<int>::leftTopRightBottom (juce::roundToInt (bounds.getX()), juce::roundToInt (bounds.getY()),
                                                                 juce::roundToInt (bounds.getRight()),
                                                                 juce::roundToInt (bounds.getBottom()));

    if (whole.isEmpty() || whole.toFloat().getTopLeft().getDistanceFrom (bounds.getTopLeft()) > 1.0e-3f
        || whole.toFloat().getBottomRight().getDistanceFrom (bounds.getBottomRight()) > 1.0e-3f)
        return {};

    return whole;
}

// The mask stretched by t, resampled bilinearly as the renderer does, over area (a part
// of its stretched rectangle).
juce::Image resampleStretchedMask (const juce::Image& mask, const juce::AffineTransform& t, juce::Rectangle<int> area)
{
    const auto inverse = t.inverted();
    const MaskTaps columns (area.getX(), area.getWidth(), inverse.mat00, inverse.mat02, mask.getWidth());
    const MaskTaps rows (area.getY(), area.getHeight(), inverse.mat11, inverse.mat12, mask.getHeight());
    juce::Image alpha (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), false);
    const juce::Image::BitmapData src (mask, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (alpha, juce::Image::BitmapData::writeOnly);
    const auto width = (size_t) area.getWidth();

    // Each mask row is resampled along the row once (exactly, in 1/256), and the output
    // rows mix two of those: the same sums as mixing the four taps of every pixel.
    std::vector<std::vector<juce::uint32>> alongRows ((size_t) mask.getHeight());
    const auto alongRow = [&] (int sourceRow) -> const std::vector<juce::uint32>&
    {
        auto& row = alongRows[(size_t) sourceRow];

        if (row.empty())
        {
            row.resize (width);
            const auto* line = src.getLinePointer (sourceRow);

            for (size_t x = 0; x < width; ++x)
            {
                const auto fx = columns.weight[x];
                row[x] = line[columns.first[x] * src.pixelStride] * (256u - fx) + line[columns.second[x] * src.pixelStride] * fx;
            }
        }

        return row;
    };

    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto* top = alongRow (rows.first[(size_t) y]).data();
        const auto* bottom = alongRow (rows.second[(size_t) y]).data();
        const auto fy = rows.weight[(size_t) y];
        auto* o = out.getLinePointer (y);

        for (size_t x = 0; x < width; ++x)
            o[x * (size_t) out.pixelStride] = (juce::uint8) ((128u * 256u + top[x] * (256u - fy) + bottom[x] * fy) >> 16);
    }

    return alpha;
}
} // namespace

bool clipToStretchedMask (juce::Graphics& g, const juce::Image& mask, const juce::AffineTransform& t)
{
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        return false;

    const auto whole = stretchedMaskArea (mask, t);

    if (whole.isEmpty())
        return false;

    const auto area = whole.getIntersection (g.getClipBounds());

    if (area.isEmpty())
    {
        g.reduceClipRegion (juce::Rectangle<int>());
        return true;
    }

    g.reduceClipRegion (resampleStretchedMask (mask, t, area), juce::AffineTransform::translation ((float) area.getX(), (float) area.getY()));
    return true;
}

bool multiplyByStretchedMask (juce::Image& picture, juce::Point<int> origin, const juce::Image& mask, const juce::AffineTransform& t)
{
    const auto whole = stretchedMaskArea (mask, t);

    if (whole.isEmpty() || ! picture.isValid() || picture.getFormat() != juce::Image::ARGB)
        return false;

    const auto bounds = picture.getBounds() + origin;
    const auto area = whole.getIntersection (bounds);
    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);

    // Outside the mask's rectangle the picture is clipped away.
    const auto inside = (area.isEmpty() ? juce::Rectangle<int>() : area - origin);

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* row = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y));
        const auto rowInside = y >= inside.getY() && y < inside.getBottom();
        std::fill (row, row + (rowInside ? inside.getX() : pixels.width), 0u);

        if (rowInside)
            std::fill (row + inside.getRight(), row + pixels.width, 0u);
    }

    if (area.isEmpty())
        return true;

    const auto alpha = resampleStretchedMask (mask, t, area);
    const juce::Image::BitmapData levels (alpha, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto* level = levels.getLinePointer (y);
        auto* p = reinterpret_cast<juce::uint32*> (pixels.getPixelPointer (area.getX() - origin.x, area.getY() - origin.y + y));

        for (int x = 0; x < area.getWidth(); ++x, level += levels.pixelStride)
        {
            // As the renderer blends a pixel at a clip level onto clear ones: nearly full
            // levels copy it, others weight each premultiplied channel by level / 256.
            const juce::uint32 a = *level;

            if (a < 0xfe)
                p[x] = (((p[x] & 0x00ff00ffu) * a >> 8) & 0x00ff00ffu) | (((p[x] >> 8) & 0x00ff00ffu) * a & 0xff00ff00u);
        }
    }

    return true;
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
