#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kd
{

// An inert, hidden component that holds a text and draws nothing.
class DevReadout : public juce::Component
{
public:
    DevReadout();
    ~DevReadout() override;

    void paint (juce::Graphics& g) override;

    juce::String text;

private:
    JUCE_DECLARE_NON_COPYABLE (DevReadout)
};

} // namespace kd
