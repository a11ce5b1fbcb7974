/*
 * Builds fonts in the default typeface at the given height, plain or bold.
 */
#include "Fonts.h"

namespace kd
{

juce::Font plainFont (float height)
{
    return juce::Font (height);
}

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

} // namespace kd
