#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <utility>

namespace kd
{

// One art layer at up to three pixel densities. The encoded bytes are referenced
// in place; a density is decoded the first time it is drawn and then kept.
class ArtPiece
{
public:
    struct Slot
    {
        const void* data = nullptr;
        int size = 0;
        juce::Image image;
        juce::Image visible; // the part of image with visible pixels and a transparent margin
        juce::Point<int> visibleOrigin;
        bool visibleFound = false;
    };

    ArtPiece() = default;

    // Fills the slot of density 1, 2 or 3; ignored for any other density or empty bytes.
    void addData (int scale, const void* data, int size);

    // The variant that suits a display of that pixel density (a larger one is
    // preferred to a smaller one), decoded on first use; an empty image when the
    // piece has nothing to offer.
    const juce::Image& imageFor (float displayScale);

    // The image of one slot (0..3), decoded on first use.
    const juce::Image& image (int scale);

    // Width and height in design pixels: the largest variant divided by its density.
    std::pair<int, int> logicalSize();

    // Each drawing call returns true when it drew something.
    bool draw (juce::Graphics& g, juce::Rectangle<float> area, float displayScale, juce::RectanglePlacement placement);

    // The visible part of the picture draw would use for area, and the transform that
    // places it there; false when there is nothing to draw.
    bool visiblePart (juce::Rectangle<float> area, float displayScale, juce::RectanglePlacement placement,
                      juce::Image& part, juce::AffineTransform& partToArea);

    // Draws frame `frame` (clamped) of a horizontal film strip of numFrames equal frames.
    bool drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float displayScale, int frame, int numFrames);

    // Draws the image scaled to the area's width, turned by angle (radians) about the area's centre.
    bool drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float displayScale, float angle);

    std::array<Slot, 4> slots;
    int maxScale = 0;

private:
    const juce::Image& decoded (int scale);

    // The slot imageFor draws from: the first with data at or above the wanted density,
    // else the nearest below; 0 when there is none.
    int slotFor (float displayScale) const;

    // Cuts the slot's image down to its visible pixels, once: drawing the clear margins
    // of a layer costs as much as drawing its picture.
    void findVisiblePart (Slot& slot);

    JUCE_DECLARE_NON_COPYABLE (ArtPiece)
};

// Whether there is a piece and it holds at least one density to draw from.
inline bool holdsImage (const ArtPiece* piece) noexcept
{
    return piece != nullptr && piece->maxScale > 0;
}

} // namespace kd
