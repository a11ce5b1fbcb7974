/*
 * Drives a VST3 plug-in through JUCE's hosting for tests: load scans the bundle, creates its first
 * class, and the constructor requests stereo in and out. prepare must run before process, because
 * it sizes the two-channel scratch buffer that each block is copied through. Parameters are looked
 * up by display name, with amount mapped from 0–100 to the normalised 0–1 range.
 */
#include "HostedPlugin.h"

juce::OwnedArray<juce::PluginDescription> HostedPlugin::scan (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    return found;
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, juce::String& error)
{
    const auto found = scan (bundle);

    if (found.isEmpty())
    {
        error = "no VST3 class found in " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    // The 44100 Hz rate and 512-sample block size apply only until prepare sets the real ones; on
    // failure JUCE puts its message in error.
    auto loaded = format.createInstanceFromDescription (*found.getFirst(), 44100.0, 512, error);

    if (loaded == nullptr)
        return nullptr;

    // Constructed with new because the constructor is private and unreachable from make_unique.
    return std::unique_ptr<HostedPlugin> (new HostedPlugin (std::move (loaded)));
}

HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> loaded)
    : instance (std::move (loaded))
{
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    instance->setBusesLayout (stereo);
}

void HostedPlugin::prepare (double sampleRate, int maximumBlockSize)
{
    // Releasing first lets prepare be called again with a new rate or block size.
    instance->releaseResources();
    instance->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    instance->prepareToPlay (sampleRate, maximumBlockSize);
    buffer.setSize (2, maximumBlockSize);

    // The plug-in reports its latency from its prepareToPlay, which runs when it is
    // activated; the news reaches this host through the message loop.
    pumpMessages (200);
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& name) const
{
    // Names are compared at a maximum length of 256 characters.
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (256) == name)
            return parameter;

    return nullptr;
}

void HostedPlugin::setAmount (float amount)
{
    // For example, amount 30 becomes 0.3; if no parameter has this name, nothing happens.
    if (auto* parameter = findParameter ("Vorn"))
        parameter->setValueNotifyingHost (amount / 100.0f);
}

void HostedPlugin::setBypassed (bool shouldBeBypassed)
{
    if (auto* parameter = instance->getBypassParameter())
        parameter->setValueNotifyingHost (shouldBeBypassed ? 1.0f : 0.0f);
}

void HostedPlugin::process (std::vector<std::vector<float>>& channels, int start, int numSamples)
{
    // numSamples must not exceed the maximumBlockSize passed to prepare.
    jassert (numSamples <= buffer.getNumSamples());
    // Wraps the scratch buffer's own channel pointers, sized to this block, without copying.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numSamples);

    // channels needs at least two vectors, each holding start + numSamples samples.
    for (int c = 0; c < 2; ++c)
        block.copyFrom (c, 0, channels[(size_t) c].data() + start, numSamples);

    // Cleared so that MIDI the plug-in wrote during the previous block is not fed back to it.
    midi.clear();
    instance->processBlock (block, midi);

    for (int c = 0; c < 2; ++c)
        std::copy (block.getReadPointer (c), block.getReadPointer (c) + numSamples,
                   channels[(size_t) c].begin() + start);
}

void HostedPlugin::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
