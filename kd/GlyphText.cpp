/*
 * Draws text from the glyph film strip when the art set has usable strip art, and as framework
 * text otherwise. The strip is cut into equal-width frames, one per character of the order string.
 * Each character of the text is looked up as typed, then upper-cased, and its frame is stretched
 * to the area's height at the frame's proportions, advancing one glyph width per character.
 */
#include "GlyphText.h"

#include "Fonts.h"

namespace kd
{
namespace
{
// Used when the design documents give no "glyphs.order"; the trailing space means spaces draw
// their own frame from the strip.
const char* const builtInGlyphOrder = "0123456789.-+ ";

float drawVectorText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      juce::Justification justification, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (plainFont (area.getHeight()));
    g.drawText (text, area, justification, false);
    // The vector path reports the whole area's width, not the measured width of the text.
    return area.getWidth();
}
} // namespace

float drawGlyphText (juce::Graphics& g, const ArtSet& art, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification, float displayScale, juce::Colour fallbackColour)
{
    if (! holdsImage (art.glyphs) || text.isEmpty())
        return drawVectorText (g, text, area, justification, fallbackColour);

    const auto orderValue = art.docs.find ("glyphs.order");
    const auto order = orderValue.isVoid() ? juce::String (builtInGlyphOrder) : orderValue.toString();
    const auto& strip = art.glyphs->imageFor (displayScale);

    if (! strip.isValid() || order.isEmpty())
        return drawVectorText (g, text, area, justification, fallbackColour);

    // Integer division: a 280-pixel strip with 14 characters gives 20-pixel frames, and any
    // leftover pixels at the right are never used.
    const auto frameWidth = strip.getWidth() / order.length();
    const auto frameHeight = strip.getHeight();

    if (frameWidth <= 0 || frameHeight <= 0)
        return drawVectorText (g, text, area, justification, fallbackColour);

    // Every glyph keeps the frame's proportions and spans the area's full height.
    const auto glyphWidth = area.getHeight() / (float) frameHeight * (float) frameWidth;
    const auto total = (float) text.length() * glyphWidth;

    auto penX = area.getX();

    // Any justification without the centred or right flags starts at the area's left edge, and
    // text wider than the area overflows it.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        penX += (area.getWidth() - total) * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        penX += area.getWidth() - total;

    // The art's own pixels, untinted: whatever translucent colour the caller left set
    // (a hover sheen, say) must not fade the glyphs.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        auto index = order.indexOfChar (c);

        if (index < 0)
            index = order.indexOfChar (juce::CharacterFunctions::toUpperCase (c));

        // A character the strip does not hold leaves a gap one glyph wide.
        if (index >= 0)
            g.drawImage (strip.getClippedImage ({ index * frameWidth, 0, frameWidth, frameHeight }),
                         { penX, area.getY(), glyphWidth, area.getHeight() },
                         juce::RectanglePlacement::stretchToFit,
                         false);

        penX += glyphWidth;
    }

    // The total includes the gaps left by characters the strip lacks.
    return total;
}

} // namespace kd
