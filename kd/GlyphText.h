#pragma once

#include "ArtSet.h"

namespace kd
{

// Draws text from the art set's "glyphs" film strip (one frame per character of
// the design key "glyphs.order"), each glyph filling the area's height; without
// usable glyph art, draws vector text in fallbackColour. Returns the width the
// text covers (the area's width on the vector path).
float drawGlyphText (juce::Graphics& g, const ArtSet& art, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification, float displayScale, juce::Colour fallbackColour);

} // namespace kd
