#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// Connects the processor's parameters with a CLAP host.
//
// Host values arrive on the audio thread (process, or flush while active). They are applied
// there without locks or allocation: the parameter's own atomic value and the processor's raw
// value, which its next block reads. Everything that needs locks (the parameter tree that the
// state is saved from, the editor's attachments) catches up later on the main thread in
// syncHostValues().
//
// Edits made in the editor (gestures and values, reported through the processor's listener
// interface on the message thread) travel to the host through a lock-free queue and leave as
// output events of the next process or flush.
class ClapParameters : private juce::AudioProcessorListener
{
public:
    ClapParameters (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState* tree,
                    const clap_host_t& host, const clap_host_params_t* hostParams);
    ~ClapParameters() override;

    // [main-thread] The params extension.
    uint32_t count() const noexcept;
    bool getInfo (uint32_t index, clap_param_info_t& info) const;
    bool getValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue (clap_id id, const char* display, double& value) const;

    // [audio-thread, or main-thread while inactive] Applies the host's parameter values;
    // returns true when any arrived (the main thread then has to call syncHostValues).
    bool applyHostEvents (const clap_input_events_t* events) noexcept;

    // [audio-thread, or main-thread while inactive] Hands queued editor edits to the host.
    void sendEditorEvents (const clap_output_events_t* events) noexcept;

    // [main-thread] Brings the parameter tree and the parameters' listeners up to date with
    // the values the host has set.
    void syncHostValues();

    // [main-thread] While alive, parameter changes are not reported to the host as edits
    // (used while a state is restored: the host rescans the values instead).
    class ScopedSilence
    {
    public:
        explicit ScopedSilence (ClapParameters& p) : owner (p) { ++owner.silenceDepth; }
        ~ScopedSilence() { --owner.silenceDepth; }

    private:
        ClapParameters& owner;
        JUCE_DECLARE_NON_COPYABLE (ScopedSilence)
    };

    // A stable CLAP id for a parameter id (never CLAP_INVALID_ID).
    static clap_id idForParameter (const juce::String& parameterId) noexcept;

private:
    struct Slot
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* processorValue = nullptr;  // the raw value the processor reads, if it has one
        clap_id id = CLAP_INVALID_ID;
        std::atomic<float> hostValue { 0.0f };           // last value set by the host
        std::atomic<bool> hostValuePending { false };    // set on the audio thread, taken on the main thread
    };

    struct EditorEvent
    {
        uint16_t type = CLAP_EVENT_PARAM_VALUE;  // value, gesture begin or gesture end
        int slot = 0;
        double value = 0.0;
    };

    Slot* findSlot (clap_id id) const noexcept;
    int findSlotIndex (int parameterIndex) const noexcept;
    static float plainValue (const juce::RangedAudioParameter& p) noexcept;
    void applyHostValue (Slot& slot, double value) noexcept;
    void setTreeValue (const Slot& slot, float value);
    void queueEditorEvent (uint16_t type, int parameterIndex, double value);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState* tree;
    const clap_host_t& host;
    const clap_host_params_t* hostParams;
    std::vector<std::unique_ptr<Slot>> slots;

    static constexpr int editorQueueSize = 1024;
    juce::AbstractFifo editorFifo { editorQueueSize };
    std::array<EditorEvent, editorQueueSize> editorQueue;

    std::atomic<int> silenceDepth { 0 };

    JUCE_DECLARE_NON_COPYABLE (ClapParameters)
};
