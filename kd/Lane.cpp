/*
 * Draws a horizontal level bar with up to four markers and reports the level to screen readers
 * through its description. setLevel and setMarker clamp positions to 0..1 before storing them, so
 * paint can map them straight onto the inner rectangle. paint draws a frame (bezel art, a vector
 * box, or nothing under panel art), then the bar, then the markers on top of it.
 */
#include "Lane.h"

namespace kd
{
namespace
{
// Clamps to 0..1; NaN counts as 0, so it never reaches the rasteriser.
float clampToUnit (float value) noexcept
{
    // Every comparison with NaN is false, so NaN falls to the last branch and gives 0.
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}
} // namespace

Lane::Lane (const juce::String& title)
{
    setTitle (title);
    // Clicks stop here: the lane takes them and does nothing with them.
    setInterceptsMouseClicks (true, false);
}

Lane::~Lane() = default;

void Lane::setLevel (float newLevel, const juce::String& spokenText)
{
    const auto clamped = clampToUnit (newLevel);

    // Moves under 0.002 with no new words are dropped to spare repaints; any non-empty spokenText
    // gets through, even when the level is unchanged.
    if (std::abs (clamped - level) < 0.002f && spokenText.isEmpty())
        return;

    level = clamped;

    // An empty spokenText keeps the last description, which may then describe an older level.
    if (spokenText.isNotEmpty())
        setDescription (getTitle() + ": " + spokenText);

    repaint();
}

void Lane::setMarker (int index, float position, juce::Colour colour, const juce::String& label)
{
    if (index < 0 || index >= (int) markers.size())
        return;

    markers[(size_t) index] = { clampToUnit (position), colour, label, true };
    repaint();
}

void Lane::clearMarkers()
{
    // A default Marker has visible false, so every marker disappears until setMarker is called
    // again.
    markers.fill ({});
    repaint();
}

void Lane::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    const auto drewBezel = art != nullptr && art->bezel != nullptr
                           && art->bezel->draw (g, bounds, art->displayScale (g), juce::RectanglePlacement::stretchToFit);

    // Panel art carries the lane's frame, so there is no box of its own.
    if (! drewBezel && ! (art != nullptr && holdsImage (art->panel)))
    {
        g.setColour (Palette::background.darker (0.4f));
        g.fillRoundedRectangle (bounds, 3.0f);
        g.setColour (Palette::outline);
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);
    }

    // The inset is 0.22 of the height on every side; a lane 20 high gets an inset of 4.4 and a bar
    // 11.2 high.
    const auto inset = 0.22f * h;
    const juce::Rectangle<float> inner (x + inset, y + inset, juce::jmax (w - 2.0f * inset, 0.0f), juce::jmax (h - 2.0f * inset, 0.0f));

    // A lane too small for an inner area draws its frame only, with no bar or markers.
    if (inner.getWidth() <= 0.0f || inner.getHeight() <= 0.0f)
        return;

    g.setColour (barColour);

    if (bipolar)
    {
        const auto centre = inner.getX() + inner.getWidth() / 2.0f;
        // Level 0.5 draws nothing. With an inner width of 100, level 0.75 gives extent 25 and a
        // bar from the centre rightwards; level 0.25 gives -25 and a bar starting 25 left of the
        // centre.
        const auto extent = (level - 0.5f) * inner.getWidth();
        g.fillRect (juce::jmin (centre + extent, centre), inner.getY(), std::abs (extent), inner.getHeight());
    }
    else
    {
        g.fillRect (inner.getX(), inner.getY(), juce::jmax (level * inner.getWidth(), 0.0f), inner.getHeight());
    }

    for (const auto& marker : markers)
    {
        if (! marker.visible)
            continue;

        g.setColour (marker.colour);
        // Each marker is 2 pixels wide, centred on its position, and spans the lane's full height
        // rather than the inner one.
        g.fillRect (inner.getX() + marker.position * inner.getWidth() - 1.0f, y, 2.0f, h);
    }
}

std::unique_ptr<juce::AccessibilityHandler> Lane::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

} // namespace kd
