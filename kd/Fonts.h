#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kd
{

// The framework's fonts: the default typeface at a height, plain or bold.
juce::Font plainFont (float height);
juce::Font boldFont (float height);

} // namespace kd
