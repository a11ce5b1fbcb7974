/*
 * Finds the painted (non-zero alpha) pixels of an ARGB picture. The constructor scans each row
 * into column spans, records where each row's spans start, then merges the rows into band
 * rectangles through coverInBands and addRunsOfBand. rowBegin and rowEnd read the spans back per
 * row.
 */
#include "PaintedRuns.h"

#include <algorithm>

namespace
{
// Clear gaps within a row shorter than this are kept inside one span.
constexpr int rowGap = 4;
} // namespace

PaintedRuns::PaintedRuns (const juce::Image& picture)
{
    // An invalid or non-ARGB picture leaves width 0 and rowStarts as {0}, so the height is 0 and
    // there are no spans or bands.
    if (! picture.isValid() || picture.getFormat() != juce::Image::ARGB)
        return;

    width = picture.getWidth();
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* alpha = pixels.getLinePointer (y) + juce::PixelARGB::indexA;
        const auto painted = [alpha, &pixels] (int x) { return alpha[x * pixels.pixelStride] != 0; };
        int x = 0;

        while (x < width)
        {
            while (x < width && ! painted (x))
                ++x;

            if (x == width)
                break;

            // A span runs on over clear gaps of up to rowGap pixels.
            const auto begin = x;
            int end;

            for (;;)
            {
                while (x < width && painted (x))
                    ++x;

                end = x;

                // A gap of four clear pixels is bridged: with painted 0–2, clear 3–6 and painted
                // 7, the span is [0, 8); five clear pixels split it in two.
                while (x < width && x - end < rowGap && ! painted (x))
                    ++x;

                if (x == width || ! painted (x))
                    break;
            }

            spans.push_back ({ begin, end });
        }

        // Row y's spans are spans[rowStarts[y]] up to spans[rowStarts[y + 1]], which is why the
        // vector starts with 0.
        rowStarts.push_back (spans.size());
    }

    coverInBands (width, getHeight(),
                  [this] (int y, std::vector<juce::uint8>& cover)
                  {
                      for (auto* s = rowBegin (y); s != rowEnd (y); ++s)
                          std::fill (cover.begin() + s->begin, cover.begin() + s->end, (juce::uint8) 1);
                  },
                  bandRects);
}

const PaintedRuns::Span* PaintedRuns::rowBegin (int y) const noexcept
{
    // For rows outside the picture both ends are null, so a loop from rowBegin to rowEnd runs zero
    // times.
    return (y >= 0 && y < getHeight()) ? spans.data() + rowStarts[(size_t) y] : nullptr;
}

const PaintedRuns::Span* PaintedRuns::rowEnd (int y) const noexcept
{
    return (y >= 0 && y < getHeight()) ? spans.data() + rowStarts[(size_t) y + 1] : nullptr;
}

void PaintedRuns::addRunsOfBand (const std::vector<juce::uint8>& cover, int top, int bottom, std::vector<juce::Rectangle<int>>& out)
{
    const auto n = (int) cover.size();
    int x = 0;

    while (x < n)
    {
        while (x < n && cover[(size_t) x] == 0)
            ++x;

        if (x == n)
            return;

        const auto begin = x;
        auto lastCovered = x;

        // Clear runs of 23 columns stay inside one rectangle; the 24th clear column ends it.
        for (; x < n; ++x)
        {
            if (cover[(size_t) x] != 0)
                lastCovered = x;
            else if (x - lastCovered >= bandGap)
                break;
        }

        // The right edge is one past the last covered column, so trailing clear columns are left
        // out.
        out.push_back (juce::Rectangle<int>::leftTopRightBottom (begin, top, lastCovered + 1, bottom));
    }
}
