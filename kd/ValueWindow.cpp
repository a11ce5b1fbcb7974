/*
 * Draws a text readout over a bezel image, over panel art, or in a plain rounded box, and keeps
 * its screen-reader description in step with the shown value. setText and setDimmed change state
 * and repaint only when something differs. setText also raises a value-changed event through
 * announceValueChange. paint picks images by the ArtSet's display scale and passes the text to
 * drawGlyphText inside a centred band.
 */
#include "ValueWindow.h"

#include "GlyphText.h"
#include "Palette.h"

namespace kd
{

ValueWindow::ValueWindow (const juce::String& title)
{
    setTitle (title);
    setInterceptsMouseClicks (true, false);
}

ValueWindow::~ValueWindow() = default;

void ValueWindow::setText (const juce::String& newText, const juce::String& spokenText)
{
    // The title joins the spoken text, or the shown text when nothing is spoken: title "Gain",
    // newText "-3.0" and an empty spokenText give "Gain: -3.0".
    const auto description = getTitle() + ": " + (spokenText.isNotEmpty() ? spokenText : newText);

    // Repeated calls with the same text and description raise no accessibility event and no
    // repaint.
    if (newText == text && description == getDescription())
        return;

    text = newText;
    setDescription (description);

    announceValueChange();
    repaint();
}

void ValueWindow::announceValueChange()
{
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void ValueWindow::setDimmed (bool shouldBeDimmed)
{
    if (dimmed == shouldBeDimmed)
        return;

    dimmed = shouldBeDimmed;
    repaint();
}

void ValueWindow::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto displayScale = art != nullptr ? art->displayScale (g) : 1.0f;
    auto drewBezel = false;

    // The bezel is drawn only for a window with a non-empty size, stretched over all of it.
    if (art != nullptr && art->bezel != nullptr && b.getWidth() > 0.0f && b.getHeight() > 0.0f)
    {
        const auto& bezel = art->bezel->imageFor (displayScale);

        if (bezel.isValid())
        {
            g.drawImage (bezel, b, juce::RectanglePlacement::stretchToFit, false);
            drewBezel = true;
        }
    }

    // Panel art carries the window's frame, so there is no box of its own.
    const auto panelHasImage = art != nullptr && holdsImage (art->panel);

    // The outline is inset by half a pixel so the one-pixel stroke lands on whole pixels. jmax
    // keeps a window narrower than one pixel from getting a negative size.
    if (! drewBezel && ! panelHasImage)
    {
        g.setColour (Palette::background.darker (0.4f));
        g.fillRoundedRectangle (b, 4.0f);
        g.setColour (Palette::outline);
        g.drawRoundedRectangle ({ b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f), juce::jmax (b.getHeight() - 1.0f, 0.0f) },
                                4.0f, 1.0f);
    }

    if (text.isEmpty())
        return;

    const auto w = b.getWidth();
    const auto h = b.getHeight();
    // The band leaves 6% margins on each side and is textHeightRatio of the height, centred
    // vertically: 100 x 40 at 0.62 gives x 6, y 7.6, width 88, height 24.8.
    const juce::Rectangle<float> band (b.getX() + 0.06f * w, b.getY() + (1.0f - textHeightRatio) * h / 2.0f,
                                       juce::jmax (0.88f * w, 0.0f), juce::jmax (textHeightRatio * h, 0.0f));
    // drawGlyphText takes an ArtSet reference, so an empty default set is passed when art is null.
    const ArtSet noArt;

    drawGlyphText (g, art != nullptr ? *art : noArt, text, band, juce::Justification::centred, displayScale,
                   dimmed ? Palette::textMuted : Palette::text);
}

std::unique_ptr<juce::AccessibilityHandler> ValueWindow::createAccessibilityHandler()
{
    // The value reaches screen readers through the description that setText sets.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

} // namespace kd
