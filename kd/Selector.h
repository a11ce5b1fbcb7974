#pragma once

#include "ArtSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kd
{

// A combo box that can show its selection as one frame of a film strip, and that
// in mode 1 steps to the next item on each click instead of opening its menu.
class Selector : public juce::ComboBox
{
public:
    Selector (const juce::String& title, int mode);
    ~Selector() override;

    // Chooses the film strip by piece name; with art, the box's own text turns invisible.
    void setArt (ArtSet* artToUse, const juce::String& pieceName);
    bool hasArt() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Not owned.
    ArtSet* art = nullptr;
    juce::String artName { "selector" };
    // 1: a click (but a right click) selects the next item; anything else: a plain combo box.
    const int mode;

private:
    JUCE_DECLARE_NON_COPYABLE (Selector)
};

} // namespace kd
