#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The parameter "vorn": 0 to 100 in steps of 0.1, default 30, shown as the rounded whole
// number. It never holds NaN: a NaN value from a host leaves the last valid amount in
// place (so that the host reads it back, the editor shows it and the state saves it), and
// shortly after, on the message thread, every listener (the host's wrapper among them) is
// told that amount again, since JUCE has by then passed the NaN on to them. A text that is
// not one decimal number converts to the current amount, so entering it changes nothing.
class VornAmountParameter : public juce::AudioParameterFloat,
                            private juce::AsyncUpdater
{
public:
    VornAmountParameter();
    ~VornAmountParameter() override;

protected:
    void valueChanged (float newValue) override;

private:
    void handleAsyncUpdate() override;

    std::atomic<float> lastValidAmount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornAmountParameter)
};
