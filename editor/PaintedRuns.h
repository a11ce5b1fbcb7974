#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Where an ARGB picture holds pixels that are not clear: the column spans of each row,
// and rectangles in bands of rows that cover them. A clear premultiplied pixel blended
// over a target leaves it as it was, so drawing only these parts draws the same picture
// without the cost of its clear areas.
class PaintedRuns
{
public:
    struct Span
    {
        int begin, end; // columns [begin, end)
    };

    PaintedRuns() = default;
    explicit PaintedRuns (const juce::Image& picture);

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return (int) rowStarts.size() - 1; }

    // The spans of row y, left to right; none for a row outside the picture.
    const Span* rowBegin (int y) const noexcept;
    const Span* rowEnd (int y) const noexcept;

    // Rectangles that cover every painted pixel, in bands of rows, not overlapping.
    const std::vector<juce::Rectangle<int>>& bands() const noexcept { return bandRects; }

    // Rows per band, and the clear gap within a band worth drawing around rather than over.
    static constexpr int bandRows = 8;
    static constexpr int bandGap = 24;

    // Appends to out the rectangles, in bands of bandRows rows over a width x height area,
    // that cover the columns markRow (y, cover) sets to non-zero in cover for each row y.
    template <typename MarkRow>
    static void coverInBands (int areaWidth, int areaHeight, MarkRow&& markRow, std::vector<juce::Rectangle<int>>& out)
    {
        std::vector<juce::uint8> cover ((size_t) juce::jmax (0, areaWidth));

        for (int top = 0; top < areaHeight; top += bandRows)
        {
            const auto bottom = juce::jmin (areaHeight, top + bandRows);
            std::fill (cover.begin(), cover.end(), (juce::uint8) 0);

            for (int y = top; y < bottom; ++y)
                markRow (y, cover);

            addRunsOfBand (cover, top, bottom, out);
        }
    }

private:
    static void addRunsOfBand (const std::vector<juce::uint8>& cover, int top, int bottom, std::vector<juce::Rectangle<int>>& out);

    int width = 0;
    std::vector<Span> spans;
    std::vector<size_t> rowStarts { 0 };
    std::vector<juce::Rectangle<int>> bandRects;
};
