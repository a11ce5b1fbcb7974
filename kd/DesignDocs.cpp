/*
 * Resolves dotted-path lookups across the stacked JSON documents and turns the values found into
 * typed results. find walks the documents from the back, descending one object property per
 * segment, and returns the first value that is not void. Each typed accessor prefixes its section
 * name and returns the caller's fallback when find gives void; rectangles also fall back when the
 * value is not an array of at least four items. addJson keeps only texts that parse to an object,
 * and the later a document is added, the higher its lookup priority.
 */
#include "DesignDocs.h"

#include <cstring>

namespace kd
{
namespace
{
constexpr float radiansPerDegree = 0.017453292f;

// Longer arrays are accepted; rect reads only the first four items.
bool isRectArray (const juce::var& v)
{
    return v.isArray() && v.size() >= 4;
}
} // namespace

juce::var DesignDocs::find (const juce::String& path) const
{
    juce::StringArray segments;
    segments.addTokens (path, ".", "");

    for (auto doc = documents.rbegin(); doc != documents.rend(); ++doc)
    {
        // This is a local working value, so walking down reassigns the copy and leaves the stored
        // document as it is.
        auto value = *doc;
        auto found = true;

        for (const auto& segment : segments)
        {
            auto* object = value.getDynamicObject();

            // An empty segment (two dots in a row) names nothing. One lookup both
            // tells whether the property exists and reads it.
            const auto* property = (object != nullptr && segment.isNotEmpty())
                                       ? object->getProperties().getVarPointer (segment)
                                       : nullptr;

            if (property == nullptr)
            {
                found = false;
                break;
            }

            value = *property;
        }

        // A property that is present but void falls through to earlier documents, the same as a
        // missing one.
        if (found && ! value.isVoid())
            return value;
    }

    return {};
}

juce::Rectangle<float> DesignDocs::rect (const juce::String& name, juce::Rectangle<float> fallback) const
{
    const auto v = find ("layout." + name);

    if (! isRectArray (v))
        return fallback;

    // For example, [10, 20, 100, 40] gives a 100 x 40 rectangle at (10, 20) in design pixels.
    return { (float) v[0], (float) v[1], (float) v[2], (float) v[3] };
}

bool DesignDocs::hasRect (const juce::String& name) const
{
    return isRectArray (find ("layout." + name));
}

int DesignDocs::frames (const juce::String& name, int fallback) const
{
    const auto v = find ("frames." + name);

    if (v.isVoid())
        return fallback;

    const auto n = (int) v;
    // A count of 0, 1 or any negative number gives 1, so the result is never below 1; 12 stays 12.
    return n >= 2 ? n : 1;
}

juce::String DesignDocs::glyphOrder (const juce::String& fallback) const
{
    const auto v = find ("glyphs.order");
    return v.isVoid() ? fallback : v.toString();
}

std::pair<float, float> DesignDocs::knobRange (std::pair<float, float> fallback) const
{
    const auto s = find ("knob.startDegrees");
    const auto e = find ("knob.endDegrees");

    if (s.isVoid() || e.isVoid())
        return fallback;

    const auto start = (float) s * radiansPerDegree;
    // For example, a start of 225 and an end of 135 degrees clamps the end to the start, giving an
    // empty sweep at about 3.93 radians.
    const auto end = juce::jmax ((float) e * radiansPerDegree, start);
    return { start, end };
}

std::pair<int, int> DesignDocs::designSize (std::pair<int, int> fallback) const
{
    const auto w = find ("design.width");
    const auto h = find ("design.height");

    if (w.isVoid() || h.isVoid())
        return fallback;

    return { (int) w, (int) h };
}

void DesignDocs::addJson (const char* text, int size)
{
    if (text == nullptr || size <= 0)
        return;

    // The text ends at its size or at a zero byte, whichever comes first.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) size));
    // For example, a size of 10 with a zero at byte 6 parses only the first 6 bytes.
    const auto length = zero != nullptr ? (int) (zero - text) : size;

    auto parsed = juce::JSON::parse (juce::String::fromUTF8 (text, length));

    // Arrays, plain values and failed parses (which are void) are all dropped.
    if (parsed.getDynamicObject() != nullptr)
        documents.push_back (std::move (parsed));
}

} // namespace kd
