#pragma once

#include "ArtSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kd
{

// The framework's look: JUCE's colour ids mapped onto the palette, and rotary
// sliders, text buttons and toggles drawn from film-strip art when the art set
// has it, else as vectors in palette colours.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getLabelFont (juce::Label& label) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

    // The slider property that names a knob's art piece ("knob" when absent).
    static inline const juce::Identifier knobArtProperty { "kdKnobArt" };

    // Not owned; null means vector drawing only.
    ArtSet* art = nullptr;

private:
    // Draws the knob from art; returns false when there was nothing to draw.
    bool drawRotaryArt (juce::Graphics& g, juce::Rectangle<float> inset, float radius, float angle,
                        float sliderPosProportional, juce::Slider& slider);
    void drawRotaryVector (juce::Graphics& g, juce::Rectangle<float> inset, float radius, float angle,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, bool enabled);

    JUCE_DECLARE_NON_COPYABLE (LookAndFeel)
};

// The name of the knob art a slider asks for.
juce::String knobArtName (const juce::Component& slider);

} // namespace kd
