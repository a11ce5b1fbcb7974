/*
 * Presents a JUCE AudioProcessor to a CLAP host as one plug-in instance. Abi holds the static C
 * functions and extension tables; each function finds its instance through plugin_data, and most
 * return a neutral result until init has created the processor. init creates JUCE's GUI
 * initialiser, the processor, the host extension pointers, ClapParameters and ClapGui. activate
 * prepares the processor. process applies host parameter events, routes the first input bus into
 * the first output bus and runs the processor in place on the host's output buffers, then hands
 * editor edits to the host. Work that must happen on the main thread is flagged from any thread
 * and done in onMainThread after request_callback.
 */
#include "ClapPlugin.h"

#include "ClapDescriptor.h"
#include "ClapGui.h"
#include "ClapParameters.h"

#include "processor/StateBlobCheck.h"
#include "processor/VornProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// A state larger than the processor accepts is not ours; reading stops there.
constexpr int64_t largestState = (int64_t) StateBlobCheck::largestBytes;

// A null id from the host counts as no match, so strcmp never sees a null pointer.
bool isId (const char* id, const char* expected) noexcept
{
    return id != nullptr && std::strcmp (id, expected) == 0;
}
} // namespace

//==============================================================================
// The C functions the host calls; each finds its instance through plugin_data.
struct ClapPlugin::Abi
{
    // plugin_data is set to the instance in the constructor, so each C entry point reaches its own
    // object.
    static ClapPlugin& self (const clap_plugin_t* p) noexcept { return *static_cast<ClapPlugin*> (p->plugin_data); }

    // False until init has created the processor and, with it, parameters and gui; most entry
    // points check this first.
    static bool ready (const clap_plugin_t* p) noexcept { return self (p).processor != nullptr; }

    // plugin
    static bool init (const clap_plugin_t* p) { return self (p).init(); }
    // Deletes the instance, so the clap_plugin_t handed to the host must not be used after this
    // call.
    static void destroy (const clap_plugin_t* p) { delete &self (p); }

    static bool activate (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    {
        return ready (p) && self (p).activate (rate, minFrames, maxFrames);
    }

    static void deactivate (const clap_plugin_t* p) { self (p).deactivate(); }
    // Nothing has to be started separately; processing is possible whenever activation succeeded.
    static bool startProcessing (const clap_plugin_t* p) { return self (p).active; }
    static void stopProcessing (const clap_plugin_t*) {}

    // The processor is only reset while it is prepared, that is, between activate and deactivate.
    static void reset (const clap_plugin_t* p)
    {
        if (self (p).active)
            self (p).processor->reset();
    }

    static clap_process_status process (const clap_plugin_t* p, const clap_process_t* data)
    {
        return data != nullptr ? self (p).process (*data) : CLAP_PROCESS_ERROR;
    }

    static const void* getExtension (const clap_plugin_t* p, const char* id) { return self (p).getExtension (id); }

    static void onMainThread (const clap_plugin_t* p)
    {
        if (ready (p))
            self (p).onMainThread();
    }

    // audio-ports
    static uint32_t audioPortCount (const clap_plugin_t* p, bool isInput)
    {
        return ready (p) ? self (p).countAudioPorts (isInput) : 0;
    }

    static bool audioPortGet (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        return ready (p) && info != nullptr && self (p).getAudioPort (index, isInput, *info);
    }

    // audio-ports-config
    static uint32_t portConfigCount (const clap_plugin_t* p) { return ready (p) ? self (p).countPortConfigs() : 0; }

    static bool portConfigGet (const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config)
    {
        return ready (p) && config != nullptr && self (p).getPortConfig (index, *config);
    }

    static bool portConfigSelect (const clap_plugin_t* p, clap_id id) { return ready (p) && self (p).selectPortConfig (id); }

    static clap_id portConfigCurrent (const clap_plugin_t* p)
    {
        return ready (p) ? self (p).getCurrentPortConfig() : CLAP_INVALID_ID;
    }

    static bool portConfigPort (const clap_plugin_t* p, clap_id id, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        return ready (p) && info != nullptr && self (p).getPortConfigPort (id, index, isInput, *info);
    }

    // note-ports: none
    static uint32_t notePortCount (const clap_plugin_t*, bool) { return 0; }
    static bool notePortGet (const clap_plugin_t*, uint32_t, bool, clap_note_port_info_t*) { return false; }

    // params
    static uint32_t paramCount (const clap_plugin_t* p) { return ready (p) ? self (p).parameters->count() : 0; }

    static bool paramInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        return ready (p) && info != nullptr && self (p).parameters->getInfo (index, *info);
    }

    static bool paramValue (const clap_plugin_t* p, clap_id id, double* value)
    {
        return ready (p) && value != nullptr && self (p).parameters->getValue (id, *value);
    }

    static bool paramValueToText (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size)
    {
        return ready (p) && self (p).parameters->valueToText (id, value, display, size);
    }

    static bool paramTextToValue (const clap_plugin_t* p, clap_id id, const char* display, double* value)
    {
        return ready (p) && value != nullptr && self (p).parameters->textToValue (id, display, *value);
    }

    static void paramFlush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        if (ready (p))
            self (p).flushParameters (in, out);
    }

    // state
    static bool stateSave (const clap_plugin_t* p, const clap_ostream_t* s) { return ready (p) && self (p).saveState (s); }
    static bool stateLoad (const clap_plugin_t* p, const clap_istream_t* s) { return ready (p) && self (p).loadState (s); }

    // latency, tail, render
    static uint32_t latency (const clap_plugin_t* p) { return ready (p) ? self (p).getLatency() : 0; }
    static uint32_t tail (const clap_plugin_t* p) { return ready (p) ? self (p).getTail() : 0; }
    static bool hardRealtime (const clap_plugin_t*) { return false; }

    static bool renderMode (const clap_plugin_t* p, clap_plugin_render_mode mode)
    {
        return ready (p) && self (p).setRenderMode (mode);
    }

    // track-info
    static void trackInfoChanged (const clap_plugin_t* p)
    {
        if (ready (p))
            self (p).updateTrackProperties();
    }

    // timer-support
    static void onTimer (const clap_plugin_t* p, clap_id id)
    {
        // gui is created in init together with the processor, so ready() also ensures gui exists.
        if (ready (p))
            self (p).gui->onTimer (id);
    }

    // gui
    static ClapGui* gui (const clap_plugin_t* p) { return ready (p) ? self (p).gui.get() : nullptr; }

    static bool guiIsApiSupported (const clap_plugin_t* p, const char* api, bool floating)
    {
        return gui (p) != nullptr && gui (p)->isApiSupported (api, floating);
    }

    static bool guiPreferredApi (const clap_plugin_t* p, const char** api, bool* floating)
    {
        return gui (p) != nullptr && gui (p)->getPreferredApi (api, floating);
    }

    static bool guiCreate (const clap_plugin_t* p, const char* api, bool floating)
    {
        return gui (p) != nullptr && gui (p)->create (api, floating);
    }

    static void guiDestroy (const clap_plugin_t* p)
    {
        if (gui (p) != nullptr)
            gui (p)->destroy();
    }

    static bool guiSetScale (const clap_plugin_t* p, double scale) { return gui (p) != nullptr && gui (p)->setScale (scale); }
    static bool guiGetSize (const clap_plugin_t* p, uint32_t* w, uint32_t* h) { return gui (p) != nullptr && gui (p)->getSize (w, h); }
    static bool guiCanResize (const clap_plugin_t* p) { return gui (p) != nullptr && gui (p)->canResize(); }

    static bool guiResizeHints (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    {
        return gui (p) != nullptr && gui (p)->getResizeHints (hints);
    }

    static bool guiAdjustSize (const clap_plugin_t* p, uint32_t* w, uint32_t* h) { return gui (p) != nullptr && gui (p)->adjustSize (w, h); }
    static bool guiSetSize (const clap_plugin_t* p, uint32_t w, uint32_t h) { return gui (p) != nullptr && gui (p)->setSize (w, h); }

    static bool guiSetParent (const clap_plugin_t* p, const clap_window_t* window)
    {
        return gui (p) != nullptr && gui (p)->setParent (window);
    }

    // Only embedded windows are offered, so a transient parent is refused and a suggested title is
    // ignored.
    static bool guiSetTransient (const clap_plugin_t*, const clap_window_t*) { return false; }
    static void guiSuggestTitle (const clap_plugin_t*, const char*) {}
    static bool guiShow (const clap_plugin_t* p) { return gui (p) != nullptr && gui (p)->show(); }
    static bool guiHide (const clap_plugin_t* p) { return gui (p) != nullptr && gui (p)->hide(); }

    // Static tables with fixed addresses; getExtension hands out pointers to them for the
    // library's lifetime.
    static constexpr clap_plugin_audio_ports_t audioPorts { audioPortCount, audioPortGet };
    static constexpr clap_plugin_audio_ports_config_t audioPortsConfig { portConfigCount, portConfigGet, portConfigSelect };
    static constexpr clap_plugin_audio_ports_config_info_t audioPortsConfigInfo { portConfigCurrent, portConfigPort };
    static constexpr clap_plugin_note_ports_t notePorts { notePortCount, notePortGet };
    static constexpr clap_plugin_params_t params { paramCount, paramInfo, paramValue, paramValueToText,
                                                   paramTextToValue, paramFlush };
    static constexpr clap_plugin_state_t state { stateSave, stateLoad };
    static constexpr clap_plugin_latency_t latencyExtension { latency };
    static constexpr clap_plugin_tail_t tailExtension { tail };
    static constexpr clap_plugin_render_t render { hardRealtime, renderMode };
    static constexpr clap_plugin_track_info_t trackInfo { trackInfoChanged };
    static constexpr clap_plugin_timer_support_t timerSupport { onTimer };
    static constexpr clap_plugin_gui_t guiExtension { guiIsApiSupported, guiPreferredApi, guiCreate, guiDestroy,
                                                      guiSetScale, guiGetSize, guiCanResize, guiResizeHints,
                                                      guiAdjustSize, guiSetSize, guiSetParent, guiSetTransient,
                                                      guiSuggestTitle, guiShow, guiHide };
};

//==============================================================================
ClapPlugin::ClapPlugin (const clap_host_t& h, ProcessorFactory factory)
    : host (h), makeProcessor (std::move (factory))
{
    // Only the core entry points are set here; extensions are reached through get_extension.
    clapPlugin.desc = &getClapDescriptor();
    clapPlugin.plugin_data = this;
    clapPlugin.init = Abi::init;
    clapPlugin.destroy = Abi::destroy;
    clapPlugin.activate = Abi::activate;
    clapPlugin.deactivate = Abi::deactivate;
    clapPlugin.start_processing = Abi::startProcessing;
    clapPlugin.stop_processing = Abi::stopProcessing;
    clapPlugin.reset = Abi::reset;
    clapPlugin.process = Abi::process;
    clapPlugin.get_extension = Abi::getExtension;
    clapPlugin.on_main_thread = Abi::onMainThread;
}

ClapPlugin::~ClapPlugin()
{
    // gui and parameters are destroyed first because both hold references to the processor, and
    // ClapParameters removes its listener from it.
    gui = nullptr;
    parameters = nullptr;

    if (processor != nullptr)
    {
        processor->removeListener (this);

        if (active)
            processor->releaseResources();
    }

    processor = nullptr;
    // Released last, so JUCE stays initialised while the editor and processor above are torn down.
    juceInitialiser = nullptr;
}

const clap_plugin_t* ClapPlugin::create (const clap_host_t* host, const char* pluginId)
{
    // Returns null for a missing host, an incompatible CLAP version or an id other than this
    // plug-in's, so no instance is created then.
    if (host == nullptr || ! clap_version_is_compatible (host->clap_version) || ! isId (pluginId, getClapDescriptor().id))
        return nullptr;

    // The instance owns itself until the host calls destroy, which deletes it through
    // Abi::destroy.
    auto* instance = new ClapPlugin (*host, [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); });
    return instance->getClapPlugin();
}

bool ClapPlugin::init()
{
    // A second init on the same instance is refused.
    if (processor != nullptr)
        return false;

    // JUCE is initialised before the processor is made, since the processor and its editor may
    // need the message manager.
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    processor = makeProcessor();

    if (processor == nullptr)
        return false;

    hostParams = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t> (CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state_t> (CLAP_EXT_STATE);
    hostGui = hostExtension<clap_host_gui_t> (CLAP_EXT_GUI);
    hostTimers = hostExtension<clap_host_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    hostTrackInfo = hostExtension<clap_host_track_info_t> (CLAP_EXT_TRACK_INFO);

    if (hostTrackInfo == nullptr)
        hostTrackInfo = hostExtension<clap_host_track_info_t> (CLAP_EXT_TRACK_INFO_COMPAT);

    // Only this processor type gives a tree; for others tree stays null, and tree syncing and the
    // state-replacement check are skipped.
    if (auto* vorn = dynamic_cast<VornProcessor*> (processor.get()))
        tree = &vorn->apvts;

    parameters = std::make_unique<ClapParameters> (*processor, tree, host, hostParams);
    gui = std::make_unique<ClapGui> (*processor, host, hostGui, hostTimers);
    processor->addListener (this);
    // Baseline for deciding later whether the latency changed and the host must be told.
    reportedLatency = processor->getLatencySamples();
    updateTrackProperties();
    return true;
}

//==============================================================================
bool ClapPlugin::activate (double rate, uint32_t, uint32_t maxFrames)
{
    // Activating twice without deactivate is refused.
    if (active)
        return false;

    // maxFrames is clamped into 1..INT_MAX, so 0 becomes 1 and a value too large for int becomes
    // INT_MAX.
    const auto blockSize = (int) std::clamp<uint32_t> (maxFrames, 1, INT_MAX);

    {
        // While this is true, audioProcessorChanged leaves latency changes alone; the comparison
        // below reports them.
        const juce::ScopedValueSetter<bool> duringActivation (activating, true);
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    sampleRate = rate;
    // At least 1, so process never limits the output to zero processor channels.
    maxChannels = std::max (1, processor->getTotalNumOutputChannels());
    active = true;

    // The latency may only change while the plug-in activates: this is the moment to say so.
    if (processor->getLatencySamples() != reportedLatency)
    {
        reportedLatency = processor->getLatencySamples();
        // Reported here, so any pending main-thread report is no longer needed.
        latencyChangePending = false;

        if (hostLatency != nullptr && hostLatency->changed != nullptr)
            hostLatency->changed (&host);
    }

    return true;
}

void ClapPlugin::deactivate()
{
    if (! active)
        return;

    processor->releaseResources();
    active = false;
}

clap_process_status ClapPlugin::process (const clap_process_t& data) noexcept
{
    if (! active)
        return CLAP_PROCESS_ERROR;

    // Every parameter value of the block applies before it: the processor reads its parameter once per block.
    if (parameters->applyHostEvents (data.in_events))
        requestMainThreadCall();

    if (data.audio_outputs != nullptr && data.audio_outputs_count > 0)
    {
        auto& output = data.audio_outputs[0];
        const auto* input = (data.audio_inputs != nullptr && data.audio_inputs_count > 0) ? &data.audio_inputs[0] : nullptr;
        // For example, a host port of 4 channels with a stereo processor gives numChannels 2, and
        // channels 2 and 3 are silenced below.
        const auto numChannels = (int) std::min<uint32_t> (output.channel_count, (uint32_t) maxChannels);
        const auto numFrames = (int) std::min<uint32_t> (data.frames_count, INT_MAX);

        if (output.channel_count > 0 && output.data32 == nullptr)
            return CLAP_PROCESS_ERROR; // 64-bit buffers only: the ports do not offer them

        for (uint32_t c = 0; c < output.channel_count; ++c)
            if (output.data32[c] == nullptr)
                return CLAP_PROCESS_ERROR;

        // Input is copied into the output first because processBlock runs in place on the host's
        // output buffers.
        routeInputToOutput (input, output, numChannels, data.frames_count);

        // Channels beyond the processor's are silent.
        for (auto c = (uint32_t) numChannels; c < output.channel_count; ++c)
            std::fill (output.data32[c], output.data32[c] + data.frames_count, 0.0f);

        if (numChannels > 0)
        {
            // The buffer refers to the host's channel pointers directly; no audio is copied.
            buffer.setDataToReferTo (output.data32, numChannels, numFrames);

            if (processor->isSuspended())
                buffer.clear();
            else
                processor->processBlock (buffer, midi);
        }

        // No channel is declared constant, so the host treats every output channel as carrying
        // signal.
        output.constant_mask = 0;
    }

    // Edits made in the editor leave after the block, as output events of this process call.
    parameters->sendEditorEvents (data.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void ClapPlugin::routeInputToOutput (const clap_audio_buffer_t* input, const clap_audio_buffer_t& output,
                                     int numChannels, uint32_t numFrames) noexcept
{
    // Input channels beyond numChannels are never read.
    auto inputChannels = (input != nullptr && input->data32 != nullptr) ? (int) input->channel_count : 0;

    // An input with a missing channel counts as no input at all.
    for (int c = 0; c < inputChannels; ++c)
        if (input->data32[c] == nullptr)
            inputChannels = 0;

    for (int c = 0; c < numChannels; ++c)
    {
        float* out = output.data32[c];

        if (inputChannels == 0)
        {
            // With no usable input, the processor starts from silence.
            std::fill (out, out + numFrames, 0.0f);
        }
        else if (numChannels == 1 && inputChannels >= 2)
        {
            // Stereo into a mono output: the processor gets the mid signal.
            const float* left = input->data32[0];
            const float* right = input->data32[1];

            for (uint32_t i = 0; i < numFrames; ++i)
                out[i] = 0.5f * (left[i] + right[i]);
        }
        else
        {
            // A mono input feeds every output channel; the host may process in place.
            const float* in = input->data32[std::min (c, inputChannels - 1)];

            // Skips the copy when the host passes the same buffer for input and output.
            if (in != out)
                std::copy (in, in + numFrames, out);
        }
    }
}

void ClapPlugin::flushParameters (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
{
    // While active the host calls this on the audio thread, otherwise on the main thread.
    if (parameters->applyHostEvents (in))
    {
        // While active, the call is on the audio thread, so tree syncing waits for a main-thread
        // callback. Inactive, it is already on the main thread and syncs at once.
        if (active)
            requestMainThreadCall();
        else
            parameters->syncHostValues();
    }

    parameters->sendEditorEvents (out);
}

//==============================================================================
const void* ClapPlugin::getExtension (const char* id) const
{
    if (isId (id, CLAP_EXT_AUDIO_PORTS))      return &Abi::audioPorts;
    if (isId (id, CLAP_EXT_AUDIO_PORTS_CONFIG)) return &Abi::audioPortsConfig;
    if (isId (id, CLAP_EXT_AUDIO_PORTS_CONFIG_INFO) || isId (id, CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT))
        return &Abi::audioPortsConfigInfo;
    if (isId (id, CLAP_EXT_NOTE_PORTS))       return &Abi::notePorts;
    if (isId (id, CLAP_EXT_PARAMS))           return &Abi::params;
    if (isId (id, CLAP_EXT_STATE))            return &Abi::state;
    if (isId (id, CLAP_EXT_LATENCY))          return &Abi::latencyExtension;
    if (isId (id, CLAP_EXT_TAIL))             return &Abi::tailExtension;
    if (isId (id, CLAP_EXT_RENDER))           return &Abi::render;
    if (isId (id, CLAP_EXT_TRACK_INFO))       return &Abi::trackInfo;
    if (isId (id, CLAP_EXT_TRACK_INFO_COMPAT)) return &Abi::trackInfo;

    // The gui and timer-support extensions are offered only where a window embedding exists, and
    // timer-support only where JUCE's messages have to run from a host timer.
    if (ClapGui::windowApi() != nullptr)
    {
        if (isId (id, CLAP_EXT_GUI))           return &Abi::guiExtension;
        if (isId (id, CLAP_EXT_TIMER_SUPPORT) && ClapGui::needsHostTimer()) return &Abi::timerSupport;
    }

    return nullptr;
}

void ClapPlugin::requestMainThreadCall() noexcept
{
    // The host answers with on_main_thread, which runs onMainThread.
    if (host.request_callback != nullptr)
        host.request_callback (&host);
}

void ClapPlugin::onMainThread()
{
    // Runs before the other steps, so host values reach the tree even when no flag below is set.
    parameters->syncHostValues();

    // The flag is cleared before the other checks. A change still pending while active is dropped
    // here and left to the next activation, which compares against reportedLatency itself.
    if (latencyChangePending.exchange (false) && ! active && processor->getLatencySamples() != reportedLatency)
    {
        reportedLatency = processor->getLatencySamples();

        if (hostLatency != nullptr && hostLatency->changed != nullptr)
            hostLatency->changed (&host);
    }

    // Names, ranges and display text may have changed, so the host is asked to reread the
    // parameter info and text.
    if (parameterInfoChangePending.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_TEXT);

    // Marks the host's project dirty for state that does not belong to any parameter.
    if (stateChangePending.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (&host);
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Activation reports its own latency; a change at any other time needs the host's help:
    // a restart while active, or a main-thread call that tells it while inactive.
    if (details.latencyChanged && ! activating && processor->getLatencySamples() != reportedLatency)
    {
        if (active)
        {
            if (host.request_restart != nullptr)
                host.request_restart (&host);
        }
        else
        {
            latencyChangePending = true;
            requestMainThreadCall();
        }
    }

    if (details.parameterInfoChanged)
    {
        parameterInfoChangePending = true;
        requestMainThreadCall();
    }

    if (details.nonParameterStateChanged)
    {
        stateChangePending = true;
        requestMainThreadCall();
    }
}

//==============================================================================
uint32_t ClapPlugin::countAudioPorts (bool isInput) const
{
    // Only the first bus in each direction is exposed, so the answer is 0 or 1.
    return processor->getBusCount (isInput) > 0 ? 1 : 0;
}

bool ClapPlugin::getAudioPort (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    // Any index other than 0 has no port.
    const auto* bus = index == 0 ? processor->getBus (isInput, 0) : nullptr;

    if (bus == nullptr)
        return false;

    describePort (bus->getName(), bus->getNumberOfChannels(), info);
    return true;
}

void ClapPlugin::describePort (const juce::String& name, int numChannels, clap_audio_port_info_t& info)
{
    // Both directions use port id 0. port_type stays null for channel counts other than 1 or 2.
    info = {};
    info.id = 0;
    name.copyToUTF8 (info.name, sizeof (info.name));
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = (uint32_t) numChannels;
    info.port_type = numChannels == 2 ? CLAP_PORT_STEREO : (numChannels == 1 ? CLAP_PORT_MONO : nullptr);
    info.in_place_pair = 0; // input 0 and output 0 may share their buffers
}

//==============================================================================
namespace
{
// Offered in this order: the processor's own default first.
constexpr int portConfigChannels[] = { 2, 1 };
} // namespace

juce::AudioProcessor::BusesLayout ClapPlugin::layoutWithChannels (int numChannels)
{
    // The same channel set is used on input and output; 2 gives stereo and 1 mono.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}

uint32_t ClapPlugin::countPortConfigs() const
{
    // Configurations are offered only for a processor with exactly one input bus and one output
    // bus.
    if (processor->getBusCount (true) != 1 || processor->getBusCount (false) != 1)
        return 0;

    uint32_t count = 0;

    // For example, a processor that supports stereo only yields one configuration, with id 2.
    for (const auto channels : portConfigChannels)
        count += processor->checkBusesLayoutSupported (layoutWithChannels (channels)) ? 1 : 0;

    return count;
}

bool ClapPlugin::getPortConfig (uint32_t index, clap_audio_ports_config_t& config) const
{
    if (index >= countPortConfigs())
        return false;

    uint32_t found = 0;

    for (const auto channels : portConfigChannels)
    {
        // found counts only supported layouts, so a processor supporting mono only gives index 0
        // the mono config with id 1.
        if (! processor->checkBusesLayoutSupported (layoutWithChannels (channels)) || found++ != index)
            continue;

        config = {};
        // The config id is the channel count, which selectPortConfig and getCurrentPortConfig rely
        // on.
        config.id = (clap_id) channels;
        juce::String (channels == 1 ? "Mono" : "Stereo").copyToUTF8 (config.name, sizeof (config.name));
        config.input_port_count = 1;
        config.output_port_count = 1;
        config.has_main_input = true;
        config.main_input_channel_count = (uint32_t) channels;
        config.main_input_port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        config.has_main_output = true;
        config.main_output_channel_count = (uint32_t) channels;
        config.main_output_port_type = config.main_input_port_type;
        return true;
    }

    return false;
}

bool ClapPlugin::selectPortConfig (clap_id configId)
{
    // The ports may only change while the plug-in is deactivated.
    if (active || countPortConfigs() == 0)
        return false;

    for (const auto channels : portConfigChannels)
        if (configId == (clap_id) channels)
            return processor->checkBusesLayoutSupported (layoutWithChannels (channels))
                && processor->setBusesLayout (layoutWithChannels (channels));

    return false;
}

clap_id ClapPlugin::getCurrentPortConfig() const
{
    // Maps back to a config id only when both input and output totals match an offered channel
    // count.
    const auto channels = processor->getTotalNumOutputChannels();

    for (const auto offered : portConfigChannels)
        if (offered == channels && countPortConfigs() > 0 && processor->getTotalNumInputChannels() == channels)
            return (clap_id) channels;

    return CLAP_INVALID_ID;
}

bool ClapPlugin::getPortConfigPort (clap_id configId, uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    // Describes the current bus's name with the config's channel count; only port index 0 exists.
    const auto* bus = index == 0 ? processor->getBus (isInput, 0) : nullptr;

    for (uint32_t i = 0; bus != nullptr && i < countPortConfigs(); ++i)
    {
        clap_audio_ports_config_t config;

        if (getPortConfig (i, config) && config.id == configId)
        {
            describePort (bus->getName(), (int) config.main_output_channel_count, info);
            return true;
        }
    }

    return false;
}

//==============================================================================
bool ClapPlugin::saveState (const clap_ostream_t* stream)
{
    if (stream == nullptr || stream->write == nullptr)
        return false;

    // Host values set during processing go into the parameter tree before it is written.
    parameters->syncHostValues();

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    const auto* data = static_cast<const char*> (state.getData());
    uint64_t written = 0;

    // The stream may accept fewer bytes than asked. A 10000-byte state taken 4096 bytes per call,
    // for example, needs three writes.
    while (written < state.getSize())
    {
        const auto result = stream->write (stream, data + written, state.getSize() - written);

        // Zero or negative means the stream cannot take more, and the save fails.
        if (result <= 0)
            return false;

        written += (uint64_t) result;
    }

    return true;
}

bool ClapPlugin::loadState (const clap_istream_t* stream)
{
    if (stream == nullptr || stream->read == nullptr)
        return false;

    juce::MemoryBlock state;
    char chunk[16384];

    for (;;)
    {
        // Reading goes on in 16 KiB chunks until the stream returns 0 for its end.
        const auto result = stream->read (stream, chunk, sizeof (chunk));

        if (result == 0)
            break;

        // Refuses a read error, a count larger than the chunk asked for, or a total above
        // largestState.
        if (result < 0 || result > (int64_t) sizeof (chunk) || (int64_t) state.getSize() + result > largestState)
            return false;

        state.append (chunk, (size_t) result);
    }

    // An empty stream is not a state and is refused.
    if (state.isEmpty())
        return false;

    // The processor ignores a state that is not its own; its parameter tree is then not replaced.
    const auto treeBefore = tree != nullptr ? tree->state : juce::ValueTree();

    {
        // Restoring moves many parameters. Silence keeps those moves from being sent to the host
        // as edits, and the host rereads them through the rescan below.
        const ClapParameters::ScopedSilence silence (*parameters);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    // Without a tree, a load that read any bytes counts as a success.
    if (tree != nullptr && tree->state == treeBefore)
        return false;

    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

uint32_t ClapPlugin::getLatency() const
{
    // A negative latency is reported as 0.
    return (uint32_t) std::max (0, processor->getLatencySamples());
}

uint32_t ClapPlugin::getTail() const
{
    const auto seconds = processor->getTailLengthSeconds();

    // An infinite tail is reported as INT32_MAX.
    if (std::isinf (seconds))
        return (uint32_t) INT32_MAX;

    // Zero, negative or NaN tails, and a sample rate that is not yet positive, give no tail.
    if (! (seconds > 0.0) || ! (sampleRate > 0.0))
        return 0;

    // Rounded up. For example, 1.5 s at 44100 Hz gives 66150 samples, and 0.00001 s at 48000 Hz
    // gives 1.
    return (uint32_t) std::min (std::ceil (seconds * sampleRate), (double) INT32_MAX);
}

bool ClapPlugin::setRenderMode (clap_plugin_render_mode mode)
{
    // Only realtime and offline are accepted; other modes return false.
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
        return false;

    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

void ClapPlugin::updateTrackProperties()
{
    if (hostTrackInfo == nullptr || hostTrackInfo->get == nullptr)
        return;

    clap_track_info_t info {};

    if (! hostTrackInfo->get (&host, &info))
        return;

    juce::AudioProcessor::TrackProperties properties;

    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_NAME) != 0)
        properties.name = juce::String::fromUTF8 (info.name, (int) strnlen (info.name, sizeof (info.name)));

    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_COLOR) != 0)
        properties.colour = juce::Colour (info.color.red, info.color.green, info.color.blue, info.color.alpha);

    // The processor always receives properties; a field whose flag is not set keeps its default.
    processor->updateTrackProperties (properties);
}
