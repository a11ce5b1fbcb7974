/*
 * Paints a text button from the art set's button film strip, choosing the frame from its pressed,
 * toggled and hover state. It then adds a caption from a frame of the words strip or, failing
 * that, glyph text.
 */
#include "ArtButton.h"

#include "GlyphText.h"
#include "Palette.h"

namespace kd
{

ArtButton::ArtButton (const juce::String& name)
    : juce::TextButton (name)
{
    setTitle (name);
    setDescription (name);
}

ArtButton::~ArtButton() = default;

void ArtButton::setWordsFrame (int frame, int numFrames)
{
    wordsFrame = frame;
    wordsFrames = numFrames;
    repaint();
}

void ArtButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Without an art set or drawable button art, the stock TextButton painting is used.
    if (art == nullptr || ! holdsImage (art->button))
    {
        juce::TextButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    const auto bounds = getLocalBounds().toFloat();
    const auto displayScale = art->displayScale (g);
    const auto numFrames = art->docs.frames ("button", 2);
    const auto on = shouldDrawButtonAsDown || getToggleState();
    // Down or toggled picks frame 1, and hover picks 2 only when the strip has a third frame;
    // otherwise the frame is 0. The clamp keeps a one-frame strip on frame 0.
    auto frame = on ? 1 : (numFrames > 2 && shouldDrawButtonAsHighlighted ? 2 : 0);
    frame = juce::jmin (frame, numFrames - 1);

    art->button->drawFrame (g, bounds, displayScale, frame, numFrames);

    if (wordsFrame >= 0 && wordsFrames > 0)
    {
        if (auto* words = art->find ("words"))
        {
            words->drawFrame (g, bounds, displayScale, wordsFrame, wordsFrames);
            return;
        }
    }

    const auto w = bounds.getWidth(), h = bounds.getHeight();
    // The caption box is the middle 80% of the width and 40% of the height: on a 100 by 40 button
    // it is 80 by 16 at (10, 12).
    const juce::Rectangle<float> caption (bounds.getX() + 0.1f * w, bounds.getY() + 0.3f * h,
                                          juce::jmax (0.8f * w, 0.0f), juce::jmax (0.4f * h, 0.0f));
    drawGlyphText (g, *art, getButtonText(), caption, juce::Justification::centred, displayScale,
                   getToggleState() ? Palette::background : Palette::text);
}

} // namespace kd
