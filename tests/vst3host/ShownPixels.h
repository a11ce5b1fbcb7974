#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

// What a window on the desktop shows now, read from the window itself without painting anything
// (a screenshot of it), as 0xRRGGBB row after row over the component's area in physical pixels.
// Only Windows reads it; elsewhere, and for a component without a window, the result is empty.
std::vector<uint32_t> readShownPixels (juce::Component& onDesktop);

// Writes pixels as a binary PPM picture, to look at.
bool writePpm (const juce::File& file, const std::vector<uint32_t>& pixels, int width, int height);
