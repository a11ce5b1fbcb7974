/*
 * The test host: ClapModule loads the built library and initialises its clap_entry, TestHost fills
 * a clap_host_t whose callbacks count each plug-in request, InputEvents and OutputEvents turn
 * vectors into CLAP event lists, and PluginInstance drives one plug-in through init, activation,
 * processing, parameter flushes and state. The clap_host_t's host_data and each list's ctx point
 * back at their owning object, so these objects must stay where they are while the plug-in uses
 * them. A module must outlive its instances, and an instance stops and deactivates itself before
 * it is destroyed.
 */
#include "ClapTestHost.h"

#include <gtest/gtest.h>

#ifdef _WIN32
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <algorithm>
#include <cstring>

//==============================================================================
ClapModule::ClapModule() : ClapModule (VORN_CLAP_PATH)
{
}

// On any failure the test is marked failed but construction still completes, with entry and
// factory left null; PluginInstance checks factory for that reason.
ClapModule::ClapModule (const std::string& path)
{
#ifdef _WIN32
    handle = LoadLibraryA (path.c_str());

    if (handle == nullptr)
    {
        ADD_FAILURE() << "cannot load " << path << ": error " << GetLastError();
        return;
    }

    entry = reinterpret_cast<const clap_plugin_entry_t*> (GetProcAddress (static_cast<HMODULE> (handle), "clap_entry"));
#else
    // RTLD_NOW resolves every symbol at load, so an unresolved symbol fails here; RTLD_LOCAL keeps
    // the plug-in's symbols out of the global namespace.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
        return;
    }

    entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
#endif

    // The checks short-circuit, so init runs only on a compatible version, and entry is cleared on
    // failure so the destructor does not deinit an entry that never initialised.
    if (entry == nullptr || ! clap_version_is_compatible (entry->clap_version) || ! entry->init (path.c_str()))
    {
        ADD_FAILURE() << "no usable clap_entry in " << path;
        entry = nullptr;
        return;
    }

    factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
}

// deinit must run before the library is unloaded, since the entry's code lives in it.
ClapModule::~ClapModule()
{
    if (entry != nullptr)
        entry->deinit();

    if (handle != nullptr)
    {
#ifdef _WIN32
        FreeLibrary (static_cast<HMODULE> (handle));
#else
        dlclose (handle);
#endif
    }
}

//==============================================================================
TestHost::TestHost() : TestHost (Options {})
{
}

// The callbacks capture nothing, so they convert to plain function pointers and find this object
// through host_data via from().
TestHost::TestHost (Options o) : options (o)
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Vorn test host";
    host.vendor = "Quillfern Audio";
    host.url = "";
    host.version = "1.0";
    host.get_extension = getExtension;
    host.request_restart = [] (const clap_host_t* h) { ++from (h).restartRequests; };
    host.request_process = [] (const clap_host_t* h) { ++from (h).processRequests; };
    // callbackPending records the request so that runMainThreadCallback makes the matching
    // on_main_thread call on the test's thread.
    host.request_callback = [] (const clap_host_t* h)
    {
        ++from (h).callbackRequests;
        from (h).callbackPending = true;
    };
}

void TestHost::runMainThreadCallback (const clap_plugin_t* plugin)
{
    // exchange reads and clears in one step: several requests before one run give a single call,
    // and a request made during on_main_thread is kept for the next run.
    if (callbackPending.exchange (false))
        plugin->on_main_thread (plugin);
}

// Expects the plug-in to offer timer support. The loop walks a copy of the map, so on_timer may
// register or unregister timers safely; timers added during the loop fire on the next call.
void TestHost::runTimers (const clap_plugin_t* plugin)
{
    const auto* timerSupport = static_cast<const clap_plugin_timer_support_t*> (
        plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));

    for (const auto& timer : std::map<clap_id, uint32_t> (timers))
        timerSupport->on_timer (plugin, timer.first);
}

const void* TestHost::getExtension (const clap_host_t* h, const char* id)
{
    // These tables are static and shared by every TestHost; they reach a particular host only
    // through h, so they hold no state of their own.
    static const clap_host_params_t params {
        [] (const clap_host_t* h, clap_param_rescan_flags flags)
        {
            ++from (h).rescans;
            from (h).lastRescanFlags = flags;
        },
        [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host_t* h) { ++from (h).flushRequests; }
    };

    static const clap_host_latency_t latency { [] (const clap_host_t* h) { ++from (h).latencyChanges; } };
    static const clap_host_state_t state { [] (const clap_host_t* h) { ++from (h).dirtyMarks; } };

    static const clap_host_gui_t gui {
        [] (const clap_host_t*) {},
        [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            auto& self = from (h);
            ++self.resizeRequests;
            self.lastResizeWidth = width;
            self.lastResizeHeight = height;
            // The return value lets a test make the host refuse a resize.
            return self.options.acceptResize;
        },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t*, bool) {}
    };

    static const clap_host_timer_support_t timerSupport {
        [] (const clap_host_t* h, uint32_t period, clap_id* timerId)
        {
            auto& self = from (h);
            *timerId = self.nextTimerId++;
            self.timers[*timerId] = period;
            ++self.timersRegistered;
            return true;
        },
        [] (const clap_host_t* h, clap_id timerId) { return from (h).timers.erase (timerId) == 1; }
    };

    // The main thread is the one that constructed the TestHost; every thread is treated as an
    // audio thread.
    static const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t* h) { return std::this_thread::get_id() == from (h).mainThread; },
        [] (const clap_host_t*) { return true; }
    };

    static const clap_host_track_info_t trackInfo {
        [] (const clap_host_t* h, clap_track_info_t* info)
        {
            auto& self = from (h);
            ++self.trackInfoQueries;
            *info = {};
            info->flags = CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_TRACK_COLOR;
            // Copying at most size - 1 bytes over the zeroed struct leaves the last byte zero, so
            // the name stays terminated even when trackName is longer.
            std::strncpy (info->name, self.trackName.c_str(), sizeof (info->name) - 1);
            info->color = self.trackColour;
            return true;
        }
    };

    const auto& self = from (h);
    // A null id becomes an empty string, which matches nothing and yields nullptr.
    const std::string name = id != nullptr ? id : "";

    if (name == CLAP_EXT_PARAMS)         return &params;
    if (name == CLAP_EXT_LATENCY)        return &latency;
    if (name == CLAP_EXT_STATE)          return &state;
    if (name == CLAP_EXT_GUI)            return &gui;
    if (name == CLAP_EXT_THREAD_CHECK)   return &threadCheck;
    // Timer support and track info depend on Options, so a test can act as a host without them.
    if (name == CLAP_EXT_TIMER_SUPPORT)  return self.options.timers ? &timerSupport : nullptr;
    if (name == CLAP_EXT_TRACK_INFO)     return self.options.trackInfo ? &trackInfo : nullptr;

    return nullptr;
}

//==============================================================================
InputEvents::InputEvents()
{
    list.ctx = this;
    list.size = [] (const clap_input_events_t* l) { return (uint32_t) static_cast<const InputEvents*> (l->ctx)->events.size(); };
    list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
    {
        const auto& events = static_cast<const InputEvents*> (l->ctx)->events;
        // An index past the end gives nullptr rather than reading outside the vector.
        return index < events.size() ? &events[index].header : nullptr;
    };
}

void InputEvents::addParameterValue (uint32_t time, clap_id id, double value)
{
    clap_event_param_value_t event {};
    event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    event.cookie = nullptr;
    // -1 leaves note, port, channel and key unspecified, so the value applies to the parameter as
    // a whole.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    events.push_back (event);
}

OutputEvents::OutputEvents()
{
    list.ctx = this;
    list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* header)
    {
        auto& self = *static_cast<OutputEvents*> (l->ctx);

        // Once capacity events are held, try_push refuses, which lets a test fill the queue and
        // see how the plug-in copes.
        if (self.events.size() >= self.capacity)
            return false;

        EXPECT_EQ (header->space_id, CLAP_CORE_EVENT_SPACE_ID);

        // Only parameter-value events carry a value; any other type is checked against the gesture
        // event's size and recorded with value 0.
        if (header->type == CLAP_EVENT_PARAM_VALUE)
        {
            EXPECT_EQ (header->size, sizeof (clap_event_param_value_t));
            const auto* event = reinterpret_cast<const clap_event_param_value_t*> (header);
            self.events.push_back ({ header->type, event->param_id, event->value });
        }
        else
        {
            EXPECT_EQ (header->size, sizeof (clap_event_param_gesture_t));
            const auto* event = reinterpret_cast<const clap_event_param_gesture_t*> (header);
            self.events.push_back ({ header->type, event->param_id, 0.0 });
        }

        return true;
    };
}

//==============================================================================
PluginInstance::PluginInstance (const ClapModule& module, TestHost& host)
    : PluginInstance (module.factory != nullptr
                          ? module.factory->create_plugin (module.factory, host.get(), "com.quillfernaudio.vorn")
                          : nullptr)
{
}

// A failed init is reported, but the pointer is kept so the destructor still destroys the plug-in.
PluginInstance::PluginInstance (const clap_plugin_t* created) : plugin (created)
{
    if (plugin == nullptr || ! plugin->init (plugin))
        ADD_FAILURE() << "the plug-in did not initialise";
}

PluginInstance::~PluginInstance()
{
    if (plugin == nullptr)
        return;

    // Processing is stopped and the plug-in deactivated before destroy, as CLAP requires that
    // order.
    deactivate();
    plugin->destroy (plugin);
}

bool PluginInstance::activate (double rate, uint32_t maxFrames)
{
    // The minimum block size is 1 frame, matching blocks that may be a single frame long.
    active = plugin->activate (plugin, rate, 1, maxFrames);
    return active;
}

void PluginInstance::deactivate()
{
    if (processing)
        plugin->stop_processing (plugin);

    if (active)
        plugin->deactivate (plugin);

    processing = active = false;
}

clap_process_status PluginInstance::process (float* const* in, uint32_t inChannels, float* const* out,
                                             uint32_t outChannels, uint32_t frames)
{
    const InputEvents none;
    return process (in, inChannels, out, outChannels, frames, none);
}

clap_process_status PluginInstance::process (float* const* in, uint32_t inChannels, float* const* out,
                                             uint32_t outChannels, uint32_t frames, const InputEvents& events,
                                             OutputEvents* output)
{
    // start_processing is called lazily on the first block; if it fails, processing stays false
    // and the next block tries again.
    if (! processing)
        processing = plugin->start_processing (plugin);

    clap_audio_buffer_t input {};
    // clap_audio_buffer_t takes float**, hence the const_cast; passing the same arrays for in and
    // out exercises in-place processing.
    input.data32 = const_cast<float**> (in);
    input.channel_count = inChannels;

    clap_audio_buffer_t outputBuffer {};
    outputBuffer.data32 = const_cast<float**> (out);
    outputBuffer.channel_count = outChannels;

    // Without an OutputEvents from the caller, the plug-in's events go to this local list and are
    // dropped on return.
    OutputEvents discarded;

    clap_process_t data {};
    data.steady_time = steadyTime;
    data.frames_count = frames;
    data.transport = nullptr;
    data.audio_inputs = &input;
    data.audio_outputs = &outputBuffer;
    data.audio_inputs_count = 1;
    data.audio_outputs_count = 1;
    data.in_events = events.get();
    data.out_events = output != nullptr ? output->get() : discarded.get();

    // steady_time holds the block's first frame; with 256-frame blocks the calls see 0, 256, 512
    // and so on.
    steadyTime += frames;
    return plugin->process (plugin, &data);
}

// The parameter at index 0 is taken as the only one; CLAP_INVALID_ID results when there is no
// params extension or get_info fails.
clap_id PluginInstance::parameterId() const
{
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    clap_param_info_t info {};

    if (params == nullptr || ! params->get_info (plugin, 0, &info))
        return CLAP_INVALID_ID;

    return info.id;
}

double PluginInstance::parameterValue() const
{
    // -1 is returned if get_value leaves the value unwritten.
    double value = -1.0;
    extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_value (plugin, parameterId(), &value);
    return value;
}

// flush is CLAP's route for parameter changes outside process; the single event sits at time 0 and
// any output events are discarded.
void PluginInstance::setParameterWhileInactive (double value)
{
    InputEvents events;
    events.addParameterValue (0, parameterId(), value);
    OutputEvents output;
    extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->flush (plugin, events.get(), output.get());
}

std::vector<uint8_t> PluginInstance::saveState() const
{
    std::vector<uint8_t> bytes;

    clap_ostream_t stream {};
    stream.ctx = &bytes;
    // Because each call accepts a partial write, the plug-in must loop: a 20-byte state arrives in
    // writes of 7, 7 and 6.
    stream.write = [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
    {
        // Takes at most 7 bytes at a time, as a host writing to a pipe might.
        auto& out = *static_cast<std::vector<uint8_t>*> (s->ctx);
        const auto taken = std::min<uint64_t> (size, 7);
        out.insert (out.end(), static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + taken);
        return (int64_t) taken;
    };

    // On failure the bytes written so far are still returned.
    if (! extension<clap_plugin_state_t> (CLAP_EXT_STATE)->save (plugin, &stream))
        ADD_FAILURE() << "state save failed";

    return bytes;
}

bool PluginInstance::loadState (const std::vector<uint8_t>& state, size_t readSize, int failAfter) const
{
    struct Reader
    {
        const std::vector<uint8_t>& data;
        size_t position, readSize;
        int readsLeftBeforeFailure;
    } reader { state, 0, readSize, failAfter };

    clap_istream_t stream {};
    stream.ctx = &reader;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& r = *static_cast<Reader*> (s->ctx);

        // With failAfter 2, two reads succeed and the third returns -1; the default -1 decrements
        // away from zero and never fails.
        if (r.readsLeftBeforeFailure == 0)
            return -1;

        --r.readsLeftBeforeFailure;
        // The count is capped by the request, readSize and what remains, so 10 bytes read with
        // readSize 4 arrive as 4, 4, 2, then 0 at the end.
        const auto count = std::min<uint64_t> ({ size, r.readSize, r.data.size() - r.position });
        std::memcpy (buffer, r.data.data() + r.position, count);
        r.position += count;
        return (int64_t) count;
    };

    return extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (plugin, &stream);
}
