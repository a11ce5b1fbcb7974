#include "VornProcessor.h"

#include "editor/VornEditor.h"

#include <cmath>
#include <limits>

namespace
{
float clampAmount (float a) noexcept
{
    return juce::jlimit (0.0f, 100.0f, a);
}

// A restored parameter value must be a plain finite number; XML gives it as text.
bool isFiniteNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
        return std::isfinite ((double) value);

    const auto text = value.toString().trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
        return false;

    return std::isfinite (text.getDoubleValue());
}

// A state is usable when it holds a number for every parameter and nothing that JUCE
// would turn into 0 (a text value) or into the default (a parameter child without value).
bool holdsUsableParameterValues (VornProcessor& processor, const juce::ValueTree& tree)
{
    int found = 0;

    for (const auto& child : tree)
    {
        const auto id = child.getProperty ("id").toString();

        if (processor.apvts.getParameter (id) == nullptr)
            continue;

        if (! isFiniteNumber (child.getProperty ("value")))
            return false;

        ++found;
    }

    return found >= processor.getParameters().size();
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
    // The value shown as a whole number, halves to the even neighbour.
    auto toText = [] (float value, int) { return juce::String (juce::roundToInt (value)); };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "vorn", 1 },
        "Vorn",
        juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f, false),
        30.0f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText)));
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

const juce::String VornProcessor::getProgramName (int)
{
    return {};
}

void VornProcessor::changeProgramName (int, const juce::String&)
{
}

void VornProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VornProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not our tree (wrong form, broken XML, another root) is ignored.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    // A state missing a parameter or holding a non-number is damaged: keep the current one.
    if (holdsUsableParameterValues (*this, tree))
        apvts.replaceState (tree);
}

bool VornProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == out;
}
