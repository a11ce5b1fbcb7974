#include "VornProcessor.h"

#include "DecimalNumber.h"
#include "StateBlobCheck.h"
#include "VornAmountParameter.h"

#include "editor/VornEditor.h"

#include <cmath>
#include <limits>

namespace
{
float clampAmount (float a) noexcept
{
    return juce::jlimit (0.0f, 100.0f, a);
}

// A restored state is usable when every parameter has a child whose value is one complete
// decimal number. Each such value is put back as the amount the parameter will hold, so that
// the next save writes it in the usual form (the tree keeps restored values as they came).
bool normaliseParameterValues (VornProcessor& processor, juce::ValueTree& tree)
{
    int found = 0;

    for (auto child : tree)
    {
        const auto id = child.getProperty ("id").toString();
        auto* parameter = processor.apvts.getParameter (id);

        if (parameter == nullptr)
            continue;

        const auto value = DecimalNumber::parse (child.getProperty ("value").toString());

        if (! value.has_value())
            return false;

        child.setProperty ("value", parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) *value)), nullptr);
        ++found;
    }

    return found >= processor.getParameters().size();
}

// The last child that names the parameter: the one the parameter tree takes its value from.
juce::ValueTree lastChildNaming (const juce::ValueTree& tree, const juce::String& id)
{
    for (auto i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getProperty ("id").toString() == id)
            return tree.getChild (i);

    return {};
}

// What of a state is ours: the root and one PARAM per parameter with its id and value, the
// value that the parameter takes from the state. Anything else a loaded state carries
// (attributes, unknown or repeated elements, text) is dropped: nothing reads it, and JUCE
// would write it back larger than it came (escaped) until the state no longer loaded.
juce::ValueTree ownedPartOf (VornProcessor& processor, const juce::ValueTree& tree)
{
    juce::ValueTree owned (processor.apvts.state.getType());

    for (auto* parameter : processor.getParameters())
    {
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
        {
            const auto child = lastChildNaming (tree, ranged->paramID);

            if (child.isValid())
                owned.appendChild (juce::ValueTree ("PARAM", { { "id", ranged->paramID },
                                                                { "value", child.getProperty ("value") } }),
                                   nullptr);
        }
    }

    return owned;
}
} // namespace

VornProcessor::VornProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "STATE", createParameterLayout())
{
    amountParam = apvts.getRawParameterValue ("vorn");
}

VornProcessor::~VornProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VornProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<VornAmountParameter>());
    return layout;
}

const juce::String VornProcessor::getName() const
{
    return "Vorn";
}

void VornProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate, 2);
    setAmountAtOnce();
    setLatencySamples (engine.getLatencySamples());
}

void VornProcessor::releaseResources()
{
}

// Hosts reset on the audio thread (CLAP's reset; JUCE's VST3 wrapper when processing stops):
// the signal state starts again exactly as after preparing anew at the same rate, with no
// allocation and no lock. The loudness measurement carries on, as it does across preparing.
void VornProcessor::reset()
{
    if (! engine.isPrepared())
        return;

    engine.reset();
    setAmountAtOnce();
}

void VornProcessor::setAmountAtOnce() noexcept
{
    // A NaN parameter value keeps the engine on its last valid amount.
    const float a = amountParam->load (std::memory_order_relaxed);

    if (! std::isnan (a))
        engine.setCurrentAndTargetAmount (clampAmount (a));
}

int VornProcessor::clearUnusedChannels (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = juce::jmin (getTotalNumInputChannels(), getTotalNumOutputChannels());

    for (int c = n; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    return juce::jmin (n, buffer.getNumChannels());
}

void VornProcessor::sanitiseOutput (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    constexpr float smallestNormal = std::numeric_limits<float>::min();

    const int numSamples = buffer.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        // Written as a choice rather than a conditional store, so that it runs in vectors.
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            const bool normal = std::abs (x) >= smallestNormal && std::abs (x) <= std::numeric_limits<float>::max();
            samples[i] = normal ? x : 0.0f;
        }
    }
}

float VornProcessor::inputPeakOf (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    float peak = 0.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        // Most blocks hold nothing but finite samples: then the magnitude is the peak.
        const float magnitude = buffer.getMagnitude (c, 0, buffer.getNumSamples());

        if (magnitude <= std::numeric_limits<float>::max())
        {
            peak = juce::jmax (peak, magnitude);
            continue;
        }

        const float* samples = buffer.getReadPointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (samples[i]) <= std::numeric_limits<float>::max())
                peak = juce::jmax (peak, std::abs (samples[i]));
    }

    return peak;
}

void VornProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A host that processes before preparing gets silence; nothing else changes.
    if (! engine.isPrepared())
    {
        buffer.clear();
        return;
    }

    const int n = clearUnusedChannels (buffer);
    const float peak = inputPeakOf (buffer, n);

    const float a = amountParam->load (std::memory_order_relaxed);

    if (! std::isnan (a))
        engine.setTargetAmount (clampAmount (a));

    engine.process (buffer.getArrayOfWritePointers(), n, buffer.getNumSamples(), nullptr, nullptr);
    sanitiseOutput (buffer, n);

    atomicMax (gainReductionDb, engine.blockMaxGainReductionDb);
    atomicMax (clipDb, engine.blockClipDb);
    atomicMax (inputPeak, peak);
    matchGainDb.store (engine.blockMatchGainDb, std::memory_order_relaxed);
    driveDb.store (engine.blockDriveDb, std::memory_order_relaxed);

    blockCount.fetch_add (1, std::memory_order_relaxed);
}

void VornProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (! engine.isPrepared())
    {
        buffer.clear();
        return;
    }

    const int n = clearUnusedChannels (buffer);

    engine.processBypassed (buffer.getArrayOfWritePointers(), n, buffer.getNumSamples());
    sanitiseOutput (buffer, n);

    gainReductionDb.store (0.0f, std::memory_order_relaxed);
    blockCount.fetch_add (1, std::memory_order_relaxed);
}

void VornProcessor::atomicMax (std::atomic<float>& target, float x) noexcept
{
    float current = target.load (std::memory_order_relaxed);

    while (x > current)
        if (target.compare_exchange_weak (current, x, std::memory_order_relaxed))
            break;
}

double VornProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool VornProcessor::acceptsMidi() const
{
    return false;
}

bool VornProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* VornProcessor::createEditor()
{
    return new VornEditor (*this);
}

bool VornProcessor::hasEditor() const
{
    return true;
}

int VornProcessor::getNumPrograms()
{
    return 1;
}

int VornProcessor::getCurrentProgram()
{
    return 0;
}

void VornProcessor::setCurrentProgram (int)
{
}

const juce::String VornProcessor::getProgramName (int index)
{
    // Hosts list the one program in their preset menus: it needs a name to show there.
    return index == 0 ? juce::String ("Default") : juce::String();
}

void VornProcessor::changeProgramName (int, const juce::String&)
{
}

void VornProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = ownedPartOf (*this, apvts.copyState()).createXml())
        copyXmlToBinary (*xml, destData);
}

void VornProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not our tree (wrong form, too large or too deeply nested to be ours,
    // broken XML, another root) is ignored. The bounds are checked before JUCE parses the text.
    if (data == nullptr || sizeInBytes <= 0 || ! StateBlobCheck::isWithinBounds (data, (size_t) sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    // The root is accepted in any letter case but kept under the tree's own type, which every
    // later save writes.
    juce::ValueTree tree (apvts.state.getType());
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    // A state missing a parameter or holding anything but a number is damaged: keep the current one.
    // Of a usable state only our part is kept.
    if (normaliseParameterValues (*this, tree))
        apvts.replaceState (ownedPartOf (*this, tree));
}

bool VornProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == out;
}
