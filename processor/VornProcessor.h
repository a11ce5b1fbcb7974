#pragma once

#include "engine/LimiterEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The plug-in's audio processor: one parameter "vorn", the limiter engine, and the
// meter values that the editor reads.
class VornProcessor : public juce::AudioProcessor
{
public:
    VornProcessor();
    ~VornProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Raises a running maximum; equal values and NaN never replace anything.
    static void atomicMax (std::atomic<float>& target, float x) noexcept;

    juce::AudioProcessorValueTreeState apvts;

    // Meter values: written by the audio thread, read by the editor.
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> matchGainDb { 0.0f };
    std::atomic<float> driveDb { 0.0f };
    std::atomic<float> clipDb { 0.0f };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<int> blockCount { 0 };

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Replaces NaN, infinities and subnormals in the processed channels by zero.
    static void sanitiseOutput (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    int clearUnusedChannels (juce::AudioBuffer<float>& buffer) noexcept;
    // The largest finite magnitude of the first numChannels channels (what is not finite counts as silence).
    static float inputPeakOf (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    void setAmountAtOnce() noexcept;

    std::atomic<float>* amountParam = nullptr;
    LimiterEngine engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornProcessor)
};
