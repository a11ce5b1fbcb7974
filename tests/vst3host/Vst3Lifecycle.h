#pragma once

#include <juce_core/juce_core.h>

// Drives the built Vorn.vst3 through the VST3 interfaces themselves, in orders that JUCE's
// own hosting never uses but hosts do: process before the component is activated, and a stop
// and restart of processing (which resets the plug-in) instead of a deactivation. Prints one
// line per check; returns the number that failed.
int runVst3LifecycleChecks (const juce::File& bundle);
