#include "VornAmountParameter.h"

#include "DecimalNumber.h"

#include <cmath>

namespace
{
constexpr float defaultAmount = 30.0f;
}

VornAmountParameter::VornAmountParameter()
    : juce::AudioParameterFloat (
          juce::ParameterID { "vorn", 1 },
          "Vorn",
          juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f, false),
          defaultAmount,
          juce::AudioParameterFloatAttributes()
              // The value shown as a whole number, halves to the even neighbour; a NaN asked
              // for shows the amount in use.
              .withStringFromValueFunction ([this] (float value, int)
                                            { return juce::String (juce::roundToInt (std::isnan (value) ? get() : value)); })
              .withValueFromStringFunction ([this] (const juce::String& text)
                                            { return (float) DecimalNumber::parse (text).value_or ((double) get()); })),
      lastValidAmount (defaultAmount)
{
}

VornAmountParameter::~VornAmountParameter()
{
    cancelPendingUpdate();
}

void VornAmountParameter::valueChanged (float newValue)
{
    if (! std::isnan (newValue))
    {
        lastValidAmount.store (newValue, std::memory_order_relaxed);
        return;
    }

    // Put the last valid amount back before anybody reads the value (setValue is private in
    // AudioParameterFloat, public in its base). That call lands here again with the amount.
    static_cast<juce::AudioProcessorParameter&> (*this).setValue (convertTo0to1 (lastValidAmount.load (std::memory_order_relaxed)));
    triggerAsyncUpdate();
}

void VornAmountParameter::handleAsyncUpdate()
{
    sendValueChangedMessageToListeners (static_cast<const juce::AudioProcessorParameter&> (*this).getValue());
}
