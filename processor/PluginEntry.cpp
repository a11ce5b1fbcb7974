#include "VornProcessor.h"

// The one entry point every wrapper calls; the caller owns the new processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornProcessor();
}
