/*
 * Holds the framework's shared colours as inline static constants, one object each across every
 * file that includes it; Lamp, Lane and LookAndFeel read them whenever they draw without art.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kd
{

// The framework's colours, shared by every control, look and editor.
struct Palette
{
    inline static const juce::Colour background { 0xff1f1d1b };
    inline static const juce::Colour surface { 0xff2a2724 };
    inline static const juce::Colour outline { 0xff4a453f };
    inline static const juce::Colour text { 0xfff2e9dc };
    inline static const juce::Colour textMuted { 0xff9a918a };
    // The default bar colour of Lane and the rotary fill colour set by LookAndFeel.
    inline static const juce::Colour accent { 0xffff7a3d };
    inline static const juce::Colour accentDeep { 0xff8a4a2a };
    inline static const juce::Colour green { 0xff7ed07e };
    inline static const juce::Colour amber { 0xffffc857 };
};

} // namespace kd
