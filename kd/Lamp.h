#pragma once

#include "ArtSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kd
{

// A round indicator light with four looks chosen by its state: off (0), amber (1),
// green (2) and accent (anything else). Drawn from the "lamp" film strip when the
// art set has it, else as a vector disc with a glow and a ring. Screen readers
// read its title and the state in words.
class Lamp : public juce::Component
{
public:
    explicit Lamp (const juce::String& title);
    ~Lamp() override;

    // label is the state in words; an empty label reads "off".
    void setState (int newState, const juce::String& label);

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Not owned; the owner assigns it and repaints the lamp.
    ArtSet* art = nullptr;
    int state = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (Lamp)
};

} // namespace kd
