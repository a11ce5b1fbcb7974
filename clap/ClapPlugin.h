#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class ClapGui;
class ClapParameters;

// One CLAP plug-in instance: maps CLAP's plug-in interface and its extensions onto the
// processor (made by createPluginFilter) and its editor.
//
// Threads as CLAP names them: the host's main thread creates, initialises, activates and
// destroys the instance and runs the editor (JUCE's message thread is that thread); the audio
// thread calls start_processing, process, reset and stop_processing, and allocates nothing and
// takes no lock on the way.
class ClapPlugin : private juce::AudioProcessorListener
{
public:
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    // The host's pointer must stay valid for the life of the instance. The processor is made in init.
    ClapPlugin (const clap_host_t& host, ProcessorFactory makeProcessor);
    ~ClapPlugin() override;

    // What the factory hands out: the instance with the product's processor, or null for an
    // unknown id or an incompatible host.
    static const clap_plugin_t* create (const clap_host_t* host, const char* pluginId);

    // The plug-in as the host sees it; its destroy() deletes this object.
    const clap_plugin_t* getClapPlugin() const noexcept { return &clapPlugin; }

    // The processor once init has made it.
    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

private:
    struct Abi;

    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    clap_process_status process (const clap_process_t& data) noexcept;
    void routeInputToOutput (const clap_audio_buffer_t* input, const clap_audio_buffer_t& output, int numChannels,
                             uint32_t numFrames) noexcept;
    const void* getExtension (const char* id) const;
    void onMainThread();

    uint32_t countAudioPorts (bool isInput) const;
    bool getAudioPort (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;

    // The port configurations offered: the same layout in and out, stereo or mono, as far as
    // the processor supports it. A configuration's id is its channel count.
    static juce::AudioProcessor::BusesLayout layoutWithChannels (int numChannels);
    uint32_t countPortConfigs() const;
    bool getPortConfig (uint32_t index, clap_audio_ports_config_t& config) const;
    bool selectPortConfig (clap_id configId);
    clap_id getCurrentPortConfig() const;
    bool getPortConfigPort (clap_id configId, uint32_t index, bool isInput, clap_audio_port_info_t& info) const;
    static void describePort (const juce::String& name, int numChannels, clap_audio_port_info_t& info);
    void flushParameters (const clap_input_events_t* in, const clap_output_events_t* out) noexcept;
    bool saveState (const clap_ostream_t* stream);
    bool loadState (const clap_istream_t* stream);
    uint32_t getLatency() const;
    uint32_t getTail() const;
    bool setRenderMode (clap_plugin_render_mode mode);
    void updateTrackProperties();

    template <typename Extension>
    const Extension* hostExtension (const char* id) const
    {
        return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
    }

    void requestMainThreadCall() noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    clap_plugin_t clapPlugin;
    const clap_host_t& host;
    ProcessorFactory makeProcessor;

    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_track_info_t* hostTrackInfo = nullptr;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    std::unique_ptr<ClapParameters> parameters;
    std::unique_ptr<ClapGui> gui;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double sampleRate = 0.0;
    int maxChannels = 2;
    bool active = false;
    bool activating = false;
    int reportedLatency = 0;

    std::atomic<bool> latencyChangePending { false };
    std::atomic<bool> parameterInfoChangePending { false };
    std::atomic<bool> stateChangePending { false };

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
