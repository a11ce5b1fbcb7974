/*
 * Splits a resource identifier at its last underscore into layer, density and type.
 */
#include "ArtName.h"

namespace kd
{
namespace
{
int densityDigit (juce::juce_wchar c) noexcept
{
    return (c >= '1' && c <= '3') ? (int) (c - '0') : 0;
}
} // namespace

bool parseArtName (const juce::String& identifier, juce::String& layer, int& scale, juce::String& type)
{
    const auto underscore = identifier.lastIndexOfChar ('_');

    if (underscore <= 0)
        return false;

    type = identifier.substring (underscore + 1).toLowerCase();
    layer = identifier.substring (0, underscore);
    scale = 1;

    const auto length = layer.length();

    // With a density suffix, "bell_2x" gives layer "bell" and scale 2, and "mic1001x" gives
    // "mic100" and scale 1. A layer of two characters or fewer, such as "2x", is left whole with
    // scale 1.
    if (length >= 3 && layer[length - 3] == '_' && densityDigit (layer[length - 2]) != 0 && layer[length - 1] == 'x')
    {
        scale = densityDigit (layer[length - 2]);
        layer = layer.dropLastCharacters (3);
    }
    else if (length > 2 && densityDigit (layer[length - 2]) != 0 && layer[length - 1] == 'x')
    {
        scale = densityDigit (layer[length - 2]);
        layer = layer.dropLastCharacters (2);
    }

    return layer.isNotEmpty();
}

} // namespace kd
