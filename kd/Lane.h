#pragma once

#include "ArtSet.h"
#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kd
{

// A horizontal level bar, filled from its left edge or, bipolar, from its centre,
// with up to four thin vertical markers. Drawn over the "bezel" art when the art
// set has it, else over a vector box (none when panel art carries the frame).
// Screen readers read its title and the level in words.
class Lane : public juce::Component
{
public:
    struct Marker
    {
        float position = 0.0f; // 0 the inner left edge, 1 the inner right edge
        juce::Colour colour { 0x00000000 };
        juce::String label;    // kept for the caller; neither drawn nor read out
        bool visible = false;
    };

    explicit Lane (const juce::String& title);
    ~Lane() override;

    // level is clamped to 0..1; spokenText, when not empty, is the level in words.
    void setLevel (float newLevel, const juce::String& spokenText);

    // Places and shows marker 0..3; other indices are ignored.
    void setMarker (int index, float position, juce::Colour colour, const juce::String& label);
    void clearMarkers();

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Not owned; the owner assigns art, bipolar and barColour and repaints the lane.
    ArtSet* art = nullptr;
    float level = 0.0f;
    bool bipolar = false;
    juce::Colour barColour = Palette::accent;
    std::array<Marker, 4> markers {};

private:
    JUCE_DECLARE_NON_COPYABLE (Lane)
};

} // namespace kd
