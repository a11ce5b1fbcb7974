#pragma once

#include <juce_core/juce_core.h>

namespace kd
{

// Splits a resource identifier such as "bell2x_png" or "bell_2x_png" into its
// layer ("bell"), pixel density (2) and type ("png", lower case). Returns false
// when there is no underscore after the first character (outputs untouched) or
// when the layer comes out empty.
bool parseArtName (const juce::String& identifier, juce::String& layer, int& scale, juce::String& type);

} // namespace kd
