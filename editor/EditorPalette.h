#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's own colours, next to the framework's palette: the red of the plain
// knob and its strokes, and the gain-reduction light.
struct EditorPalette
{
    inline static const juce::Colour dialRed { 0xffe8232b };
    inline static const juce::Colour dialTrack { 0xff5c1a1c };
    inline static const juce::Colour ledCore { 0xffffe6dc };
    inline static const juce::Colour ledRed { 0xffff2a2a };
    inline static const juce::Colour ledRim { 0xff3a1012 };
};
