#pragma once

#include "ArtSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kd
{

// A text button drawn from the "button" film strip (off, pressed or on, and with
// three frames hovered), its caption in glyph art or taken from a frame of the
// "words" strip. Without button art it is a plain text button of the look.
class ArtButton : public juce::TextButton
{
public:
    explicit ArtButton (const juce::String& name);
    ~ArtButton() override;

    // Frame `frame` of `numFrames` of the "words" strip becomes the caption; a
    // negative frame or no frames returns to the glyph caption.
    void setWordsFrame (int frame, int numFrames);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Not owned; the owner assigns it and repaints the button.
    ArtSet* art = nullptr;
    int wordsFrame = -1;
    int wordsFrames = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (ArtButton)
};

} // namespace kd
