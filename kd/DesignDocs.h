#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace kd
{

// The parsed design documents (JSON objects), the shared one first and the
// product's own last. Lookups take dotted paths and try the last document first,
// path by path, so a product overrides single values and inherits the rest.
class DesignDocs
{
public:
    // The value at a dotted path such as "frames.lamp"; void when no document has it.
    // A null value counts as absent and falls through to earlier documents.
    juce::var find (const juce::String& path) const;

    // "layout." + name as [x, y, width, height] in design pixels, else the fallback.
    juce::Rectangle<float> rect (const juce::String& name, juce::Rectangle<float> fallback) const;
    bool hasRect (const juce::String& name) const;

    // "frames." + name: the frame count of a film strip, values below 2 giving 1.
    int frames (const juce::String& name, int fallback) const;

    // "glyphs.order": the characters of the glyph strip in frame order.
    juce::String glyphOrder (const juce::String& fallback) const;

    // "knob.startDegrees" and "knob.endDegrees" in radians, end never below start.
    std::pair<float, float> knobRange (std::pair<float, float> fallback) const;

    // "design.width" and "design.height".
    std::pair<int, int> designSize (std::pair<int, int> fallback) const;

    // Parses UTF-8 text (size bytes, or up to a zero byte) and appends it when it is an object.
    void addJson (const char* text, int size);

    std::vector<juce::var> documents;
};

} // namespace kd
