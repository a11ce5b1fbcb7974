/*
 * Checks the text's shape by walking its characters with a pointer, then lets JUCE convert the
 * whole trimmed text to a double.
 */
#include "DecimalNumber.h"

#include <cmath>

std::optional<double> DecimalNumber::parse (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();

    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    const auto skipDigits = [&]
    {
        int count = 0;

        for (; isDigit (*p); ++p)
            ++count;

        return count;
    };

    if (*p == '+' || *p == '-')
        ++p;

    // Digits on both sides of the point are counted together, so "5." and ".5" pass but "." alone
    // fails.
    int mantissaDigits = skipDigits();

    if (*p == '.')
    {
        ++p;
        mantissaDigits += skipDigits();
    }

    if (mantissaDigits == 0)
        return std::nullopt;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        if (skipDigits() == 0)
            return std::nullopt;
    }

    // Any leftover character, such as a second point or a unit, rejects the text.
    if (! p.isEmpty())
        return std::nullopt;

    const auto value = trimmed.getDoubleValue();

    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}
