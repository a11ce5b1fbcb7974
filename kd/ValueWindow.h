#pragma once

#include "ArtSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kd
{

// A small readout that shows a value text in glyph art over a bezel (or a vector
// box); screen readers read its title and the value as its description.
class ValueWindow : public juce::Component
{
public:
    explicit ValueWindow (const juce::String& title);
    ~ValueWindow() override;

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // What the window shows, and what a screen reader says when spokenText is not empty.
    void setText (const juce::String& newText, const juce::String& spokenText);
    void setDimmed (bool shouldBeDimmed);

    // Tells screen readers that the value changed; setText calls it on a change only.
    virtual void announceValueChange();

    // Not owned; the owner assigns it.
    ArtSet* art = nullptr;
    juce::String text;
    float textHeightRatio = 0.62f;
    bool dimmed = false;

private:
    JUCE_DECLARE_NON_COPYABLE (ValueWindow)
};

} // namespace kd
