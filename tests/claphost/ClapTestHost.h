#pragma once

// A small CLAP host for the tests: loads the built Vorn.clap with dlopen and drives it through
// the CLAP interfaces only, as a digital audio workstation would.

#include "ClapAbi.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The loaded module: its entry (initialised) and plug-in factory.
class ClapModule
{
public:
    ClapModule(); // the module this build made
    explicit ClapModule (const std::string& path);
    ~ClapModule();

    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;

private:
    void* handle = nullptr;

    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;
};

// The host side of the interface, recording what the plug-in asks of it.
class TestHost
{
public:
    struct Options
    {
        bool timers = true;
        bool trackInfo = true;
        bool acceptResize = true;
    };

    explicit TestHost (Options options);
    TestHost();

    const clap_host_t* get() const noexcept { return &host; }

    // Calls on_main_thread when the plug-in asked for it.
    void runMainThreadCallback (const clap_plugin_t* plugin);

    // Calls on_timer for every timer the plug-in registered.
    void runTimers (const clap_plugin_t* plugin);

    std::atomic<int> restartRequests { 0 }, processRequests { 0 }, callbackRequests { 0 };
    std::atomic<int> flushRequests { 0 }, latencyChanges { 0 }, rescans { 0 }, dirtyMarks { 0 };
    std::atomic<int> trackInfoQueries { 0 }, resizeRequests { 0 };
    std::atomic<uint32_t> lastRescanFlags { 0 };
    uint32_t lastResizeWidth = 0, lastResizeHeight = 0;
    std::map<clap_id, uint32_t> timers; // id -> period in milliseconds
    int timersRegistered = 0;

    std::string trackName = "Snare Top";
    clap_color_t trackColour { 255, 200, 40, 30 };
    std::thread::id mainThread = std::this_thread::get_id();

private:
    static TestHost& from (const clap_host_t* h) { return *static_cast<TestHost*> (h->host_data); }
    static const void* getExtension (const clap_host_t* h, const char* id);

    Options options;
    clap_host_t host;
    std::atomic<bool> callbackPending { false };
    clap_id nextTimerId = 7;
};

// Parameter events for one process or flush call.
class InputEvents
{
public:
    InputEvents();

    void addParameterValue (uint32_t time, clap_id id, double value);
    const clap_input_events_t* get() const noexcept { return &list; }

private:
    std::vector<clap_event_param_value_t> events;
    clap_input_events_t list;

    InputEvents (const InputEvents&) = delete;
    InputEvents& operator= (const InputEvents&) = delete;
};

// What the plug-in sends to the host during a process or flush call.
class OutputEvents
{
public:
    struct Event
    {
        uint16_t type;
        clap_id id;
        double value;

        bool operator== (const Event& other) const
        {
            return type == other.type && id == other.id && value == other.value;
        }
    };

    OutputEvents();

    const clap_output_events_t* get() const noexcept { return &list; }

    std::vector<Event> events;
    size_t capacity = 1000;

private:
    clap_output_events_t list;

    OutputEvents (const OutputEvents&) = delete;
    OutputEvents& operator= (const OutputEvents&) = delete;
};

// One plug-in instance, initialised on construction and destroyed with the object.
class PluginInstance
{
public:
    PluginInstance (const ClapModule& module, TestHost& host);
    explicit PluginInstance (const clap_plugin_t* created);
    ~PluginInstance();

    const clap_plugin_t* get() const noexcept { return plugin; }
    const clap_plugin_t* operator->() const noexcept { return plugin; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    bool activate (double rate, uint32_t maxFrames = 4096);
    void deactivate();

    // One block: separate (or, with the same pointers, shared) input and output channels.
    clap_process_status process (float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                                 uint32_t frames);
    clap_process_status process (float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                                 uint32_t frames, const InputEvents& events, OutputEvents* output = nullptr);

    // The id of the one parameter "vorn" as the plug-in reports it.
    clap_id parameterId() const;
    double parameterValue() const;
    void setParameterWhileInactive (double value);

    std::vector<uint8_t> saveState() const;
    // Hands the state over in pieces of at most readSize bytes; failAfter >= 0 makes the stream
    // report a read error after that many reads.
    bool loadState (const std::vector<uint8_t>& state, size_t readSize = 1 << 20, int failAfter = -1) const;

private:
    const clap_plugin_t* plugin = nullptr;
    bool active = false, processing = false;
    int64_t steadyTime = 0;
};
