#pragma once

#include <cstddef>

// A cheap look at a saved state's raw bytes before JUCE parses it. JUCE's XML parser
// recurses once per nested element, so a deeply nested text runs it out of stack; a real
// state is a couple of hundred bytes, two elements deep.
class StateBlobCheck
{
public:
    // Anything larger is not a state of ours.
    static constexpr size_t largestBytes = 64 * 1024;

    // Deepest element nesting allowed in the text.
    static constexpr int deepestNesting = 16;

    // True when the blob is small enough and no element in its text (as far as a quick
    // scan can tell) opens deeper than deepestNesting.
    static bool isWithinBounds (const void* data, size_t size) noexcept;
};
