#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Reads a text that holds one complete decimal number: an optional sign, digits with at
// most one decimal point (at least one digit), and an optional exponent ("e" or "E", an
// optional sign, at least one digit); white space around it is allowed. Anything else
// ("nan", "inf", ".", "1e", "62.5.5", "1-2", "42 dB") and anything that overflows gives no
// value.
class DecimalNumber
{
public:
    static std::optional<double> parse (const juce::String& text);
};
