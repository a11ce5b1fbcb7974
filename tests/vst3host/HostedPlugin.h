#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// One instance of a VST3 plug-in loaded through JUCE's own VST3 hosting, run the
// way a host runs it: stereo in and out, prepared at a rate, fed blocks in place,
// its parameters moved between blocks.
class HostedPlugin
{
public:
    // The classes the bundle offers, as a host's scanner sees them.
    static juce::OwnedArray<juce::PluginDescription> scan (const juce::File& bundle);

    // The bundle's first class, or nullptr with the reason in error.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error);

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }

    // Stereo in and out at the given rate; returns after the message loop has had time
    // to deliver the latency the plug-in reports once it is active (JUCE learns it
    // asynchronously).
    void prepare (double sampleRate, int maximumBlockSize);

    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;

    // Moves "Vorn" to a value from 0 to 100, as host automation does.
    void setAmount (float amount);
    void setBypassed (bool shouldBeBypassed);

    // Processes numSamples samples of the planar channels from start, in place.
    void process (std::vector<std::vector<float>>& channels, int start, int numSamples);

    // Lets JUCE's message loop (and with it the plug-in's) run for a while.
    static void pumpMessages (int milliseconds);

private:
    explicit HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> loaded);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
