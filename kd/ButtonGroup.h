#pragma once

#include "ArtButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kd
{

// A fresh radio group id from one process-wide counter (39680 first, then upwards).
int nextRadioGroupId();

// A row or column of art buttons, one for each choice of a discrete parameter,
// acting as radio buttons and kept in step with the parameter both ways: a click
// sets the parameter as one gesture, and changes of the parameter (host
// automation included) set the toggles without running click callbacks.
class ButtonGroup : public juce::Component
{
public:
    ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, const juce::String& name);
    ~ButtonGroup() override;

    // A column whatever the shape; otherwise a column only when taller than wide.
    void setVertical (bool shouldBeVertical);
    void setArt (ArtSet* artToUse);
    void setHelpText (const juce::String& text);

    // Turns on the button whose index is nearest to value (the parameter's value in
    // its own range), all others off; no click callback runs.
    void updateToggles (float value);

    void resized() override;

    // Not owned; null when the state has no parameter of that id.
    juce::RangedAudioParameter* parameter = nullptr;
    juce::OwnedArray<ArtButton> buttons;
    // Declared after the buttons, so it lets go of the parameter first.
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool vertical = false;

private:
    JUCE_DECLARE_NON_COPYABLE (ButtonGroup)
};

} // namespace kd
