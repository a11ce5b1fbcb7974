#pragma once

#include "ArtSet.h"
#include "ValueWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kd
{

// A rotary slider bound to one parameter of a parameter tree, with the
// parameter's name above it and a text box below; given knob art, it drops the
// text box and shows the value in a small window over the knob while hovered.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& name);
    ~Knob() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void resized() override;

    // Chooses the knob art (by piece name) and the art or plain layout.
    void setArt (ArtSet* artToUse, const juce::String& artName);
    void setLabelVisible (bool shouldBeVisible);
    void setShowValueOnHover (bool shouldShow);

    // Refreshes the value window's text from the slider while hovering is active.
    void updateValueText();

    bool hasKnobArt() const;

    juce::Slider slider;
    juce::Label label;
    ValueWindow valueWindow;
    ArtSet* art = nullptr;
    bool hoverActive = false;
    bool showValueOnHover = true;

private:
    void usePlainTextBox();

    // Last, so it lets go of the slider and the parameter first.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (Knob)
};

} // namespace kd
