/*
 * Holds one art layer's encoded bytes per density and turns them into drawn images on demand.
 * addData records where the bytes lie, slotFor picks the density for a display scale, and decoded
 * decodes it and keeps the result. The drawing calls then place, cut or rotate that image. Each
 * slot also keeps a cropped copy of its non-transparent pixels, so draw skips the clear margins.
 */
#include "ArtPiece.h"

#include <cmath>

namespace kd
{
namespace
{
const juce::Image& emptyImage()
{
    static const juce::Image empty;
    return empty;
}

bool hasArea (juce::Rectangle<float> area) noexcept
{
    return area.getWidth() > 0.0f && area.getHeight() > 0.0f;
}
} // namespace

void ArtPiece::addData (int scale, const void* data, int size)
{
    if (scale < 1 || scale > 3 || data == nullptr || size <= 0)
        return;

    // Slots are indexed by density; slot 0 is never filled here, so it has no data.
    auto& slot = slots[(size_t) scale];
    slot.data = data;
    slot.size = size;
    maxScale = juce::jmax (maxScale, scale);
}

const juce::Image& ArtPiece::decoded (int scale)
{
    auto& slot = slots[(size_t) scale];

    // A slot whose bytes do not decode stays invalid and is tried again next time.
    if (! slot.image.isValid() && slot.data != nullptr)
        slot.image = juce::ImageFileFormat::loadFrom (slot.data, (size_t) slot.size);

    return slot.image;
}

int ArtPiece::slotFor (float displayScale) const
{
    if (maxScale == 0)
        return 0;

    // A scale at most 0.001 above a whole number is served by that number's variant.
    const auto wantedScale = std::ceil (displayScale - 0.001f);
    // For example, 1.5 gives ceil(1.499) = 2, 2.0005 gives 2, 0.5 gives 1, and 4 is capped at 3.
    const int wanted = wantedScale >= 3.0f ? 3 : (wantedScale >= 2.0f ? 2 : 1);

    for (int s = wanted; s <= 3; ++s)
        if (slots[(size_t) s].data != nullptr)
            return s;

    // With only 1x and 3x, a wanted 2 finds 3 above it; with only 1x, a wanted 3 falls back to 1.
    for (int s = wanted - 1; s >= 1; --s)
        if (slots[(size_t) s].data != nullptr)
            return s;

    return 0;
}

const juce::Image& ArtPiece::imageFor (float displayScale)
{
    const auto s = slotFor (displayScale);
    return s > 0 ? decoded (s) : emptyImage();
}

void ArtPiece::findVisiblePart (Slot& slot)
{
    const auto& img = slot.image;
    auto visible = img.getBounds();

    // Only ARGB images are scanned for alpha; images in other formats keep their whole bounds.
    if (img.getFormat() == juce::Image::ARGB)
    {
        const juce::Image::BitmapData pixels (img, juce::Image::BitmapData::readOnly);
        auto left = img.getWidth(), top = img.getHeight(), right = -1, bottom = -1;

        for (int y = 0; y < pixels.height; ++y)
        {
            const auto* line = pixels.getLinePointer (y) + juce::PixelARGB::indexA;

            for (int x = 0; x < pixels.width; ++x)
            {
                if (line[x * pixels.pixelStride] != 0)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = y;
                }
            }
        }

        // Two clear pixels stay all round, so that resampling near the cut reads what it
        // would have read in the whole picture.
        visible = right < 0 ? juce::Rectangle<int>()
                            : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1)
                                  .expanded (2)
                                  .getIntersection (img.getBounds());
    }

    slot.visibleOrigin = visible.getPosition();
    slot.visible = visible.isEmpty() ? juce::Image() : img.getClippedImage (visible);
    // Set even when nothing is visible, so the scan runs only once per slot.
    slot.visibleFound = true;
}

const juce::Image& ArtPiece::image (int scale)
{
    if (scale < 0 || scale > 3)
        return emptyImage();

    return decoded (scale);
}

std::pair<int, int> ArtPiece::logicalSize()
{
    if (maxScale == 0)
        return { 0, 0 };

    const auto& img = decoded (maxScale);

    if (! img.isValid())
        return { 0, 0 };

    // Integer division: a 300 by 151 variant at 3x gives 100 by 50.
    return { img.getWidth() / maxScale, img.getHeight() / maxScale };
}

bool ArtPiece::visiblePart (juce::Rectangle<float> area, float displayScale, juce::RectanglePlacement placement,
                            juce::Image& part, juce::AffineTransform& partToArea)
{
    if (! hasArea (area))
        return false;

    const auto s = slotFor (displayScale);

    if (s == 0 || ! decoded (s).isValid())
        return false;

    auto& slot = slots[(size_t) s];

    if (! slot.visibleFound)
        findVisiblePart (slot);

    part = slot.visible;
    // The part is first moved back to where it lies in the whole image, then the whole image's fit
    // into area is applied. The cropped part therefore lands exactly where the full picture would.
    partToArea = juce::AffineTransform::translation (slot.visibleOrigin.toFloat())
                     .followedBy (placement.getTransformToFit (slot.image.getBounds().toFloat(), area));
    return true;
}

bool ArtPiece::draw (juce::Graphics& g, juce::Rectangle<float> area, float displayScale, juce::RectanglePlacement placement)
{
    juce::Image part;
    juce::AffineTransform partToArea;

    if (! visiblePart (area, displayScale, placement, part, partToArea))
        return false;

    // Only the visible part is drawn, where it lies in the whole picture placed in area.
    if (part.isValid())
        g.drawImageTransformed (part, partToArea, false);

    // True even when the layer is wholly transparent and nothing was painted.
    return true;
}

bool ArtPiece::drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float displayScale, int frame, int numFrames)
{
    if (! hasArea (area) || numFrames < 1)
        return false;

    const auto& img = imageFor (displayScale);

    if (! img.isValid())
        return false;

    // A 300-pixel strip of 3 frames gives 100-pixel frames; frame 5 is clamped to 2 and read from
    // x 200. Any pixels left over by the division are never drawn.
    const auto frameWidth = img.getWidth() / numFrames;

    if (frameWidth == 0)
        return false;

    const auto index = juce::jlimit (0, numFrames - 1, frame);
    const auto source = img.getClippedImage ({ index * frameWidth, 0, frameWidth, img.getHeight() });
    g.drawImage (source, area, juce::RectanglePlacement::stretchToFit, false);
    return true;
}

bool ArtPiece::drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float displayScale, float angle)
{
    if (! hasArea (area))
        return false;

    const auto& img = imageFor (displayScale);

    if (! img.isValid() || img.getWidth() <= 0)
        return false;

    const auto s = area.getWidth() / (float) img.getWidth();
    // Centres the image on the origin, scales it so its width matches the area's, rotates it, then
    // moves it to the area's centre. A 200-pixel image in a 50-wide area scales by 0.25, and its
    // height follows the same factor.
    const auto transform = juce::AffineTransform::translation (-0.5f * (float) img.getWidth(), -0.5f * (float) img.getHeight())
                               .scaled (s)
                               .rotated (angle)
                               .translated (area.getCentre());

    // The save state restores the resampling quality after drawing.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (img, transform, false);
    return true;
}

} // namespace kd
