// The CLAP wrapper in the same process as the processor, so that the tests can also act as the
// editor (through JUCE's parameter attachments) and look into the processor.

#ifdef VORN_HAS_CLAP_WRAPPER

#include "ClapPlugin.h"
#include "ClapTestHost.h"
#include "processor/VornProcessor.h"
#include "support/RealtimeCounters.h"
#include "support/SnareSignal.h"

#include <gtest/gtest.h>

namespace
{
// Remembers what the wrapper tells it about the host's track.
class TrackAwareProcessor : public VornProcessor
{
public:
    // Keeps a copy of the last track properties and counts the calls.
    void updateTrackProperties (const TrackProperties& properties) override
    {
        track = properties;
        ++updates;
    }

    TrackProperties track;
    int updates = 0;
};

// With no factory, the wrapper gets a plain VornProcessor.
std::unique_ptr<PluginInstance> wrap (TestHost& host, ClapPlugin::ProcessorFactory factory = {})
{
    if (factory == nullptr)
        factory = [] { return std::make_unique<VornProcessor>(); };

    auto* plugin = new ClapPlugin (*host.get(), std::move (factory)); // destroyed through the plug-in's destroy()
    return std::make_unique<PluginInstance> (plugin->getClapPlugin());
}

// plugin_data carries the ClapPlugin; its processor is cast to VornProcessor and dereferenced, so
// the factory must have made one.
VornProcessor& processorOf (const PluginInstance& instance)
{
    return *dynamic_cast<VornProcessor*> (static_cast<ClapPlugin*> (instance->plugin_data)->getProcessor());
}

juce::RangedAudioParameter& vornParameter (const PluginInstance& instance)
{
    return *processorOf (instance).apvts.getParameter ("vorn");
}

// The processor's own atomic value, read apart from what plugin->parameterValue reports to the
// host.
float processorAmount (const PluginInstance& instance)
{
    return processorOf (instance).apvts.getRawParameterValue ("vorn")->load();
}

// Saves the state of a separate processor whose parameter is set to amount; tests compare or load
// these bytes as reference.
std::vector<uint8_t> processorState (float amount)
{
    VornProcessor processor;
    auto& parameter = *processor.apvts.getParameter ("vorn");
    // The parameter takes a normalised value, so the amount is mapped through its range first.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (amount));
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return { state.begin(), state.end() };
}

struct Audio
{
    Audio (int channels, int frames) : data ((size_t) channels, std::vector<float> ((size_t) frames, 0.25f)) {}

    // clear keeps the capacity, so two calls in one expression return the same array and the block
    // runs in place.
    float* const* pointers()
    {
        list.clear();

        for (auto& c : data)
            list.push_back (c.data());

        return list.data();
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> list;
};

using Event = OutputEvents::Event;
} // namespace

TEST (ClapWrapper, EditorGesturesReachTheHostAsOutputEvents)
{
    TestHost host;
    auto plugin = wrap (host);
    const auto id = plugin->parameterId();
    // The attachment acts as the editor, its gestures going through the parameter as a knob's
    // would.
    juce::ParameterAttachment knob (vornParameter (*plugin), [] (float) {});

    // Inactive: the host collects them with flush.
    knob.beginGesture();
    knob.setValueAsPartOfGesture (55.0f);
    knob.setValueAsPartOfGesture (60.0f);
    knob.endGesture();
    EXPECT_EQ (host.flushRequests, 4);
    // The host-facing value follows the edit before any flush.
    EXPECT_EQ (plugin->parameterValue(), 60.0);

    OutputEvents collected;
    InputEvents none;
    // flush drains the queued edits into collected in the order they were made.
    plugin->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->flush (plugin->get(), none.get(), collected.get());

    const std::vector<Event> drag { { CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0 },
                                    { CLAP_EVENT_PARAM_VALUE, id, 55.0 },
                                    { CLAP_EVENT_PARAM_VALUE, id, 60.0 },
                                    { CLAP_EVENT_PARAM_GESTURE_END, id, 0.0 } };
    EXPECT_EQ (collected.events, drag);

    // Active: they leave with the next block, which already hears the new value; a host that
    // takes only two events at a time gets the rest with the following block, in order.
    ASSERT_TRUE (plugin->activate (48000.0, 512));
    knob.beginGesture();
    knob.setValueAsPartOfGesture (80.0f);
    knob.endGesture();

    Audio audio (2, 512);
    OutputEvents firstBlock, secondBlock, thirdBlock;
    // The host takes two events in this block; the gesture end waits for the next.
    firstBlock.capacity = 2;
    plugin->process (audio.pointers(), 2, audio.pointers(), 2, 512, none, &firstBlock);
    // The first block already uses 80, the value it reports.
    EXPECT_EQ (processorAmount (*plugin), 80.0f);
    plugin->process (audio.pointers(), 2, audio.pointers(), 2, 512, none, &secondBlock);
    plugin->process (audio.pointers(), 2, audio.pointers(), 2, 512, none, &thirdBlock);

    const std::vector<Event> firstTwo { { CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0 }, { CLAP_EVENT_PARAM_VALUE, id, 80.0 } };
    const std::vector<Event> last { { CLAP_EVENT_PARAM_GESTURE_END, id, 0.0 } };
    EXPECT_EQ (firstBlock.events, firstTwo);
    EXPECT_EQ (secondBlock.events, last);
    EXPECT_TRUE (thirdBlock.events.empty());
}

TEST (ClapWrapper, HostValuesReachTheBlockAtOnceAndTheEditorAndStateOnTheMainThread)
{
    TestHost host;
    auto plugin = wrap (host);
    float knobPosition = -1.0f;
    juce::ParameterAttachment knob (vornParameter (*plugin), [&] (float v) { knobPosition = v; });
    knob.sendInitialUpdate();
    // 30 is the parameter's value before any edit.
    EXPECT_EQ (knobPosition, 30.0f);

    ASSERT_TRUE (plugin->activate (44100.0, 256));
    Audio audio (2, 256);
    InputEvents automation;
    automation.addParameterValue (10, plugin->parameterId(), 77.0);
    OutputEvents output;
    plugin->process (audio.pointers(), 2, audio.pointers(), 2, 256, automation, &output);

    EXPECT_EQ (processorAmount (*plugin), 77.0f);
    EXPECT_EQ (plugin->parameterValue(), 77.0);
    EXPECT_EQ (knobPosition, 30.0f) << "the editor is only told on the main thread";
    // One main-thread callback is requested to carry the new value to the editor.
    EXPECT_EQ (host.callbackRequests, 1);

    // Runs that callback as the host would; only then does the attachment see 77.
    host.runMainThreadCallback (plugin->get());
    EXPECT_EQ (knobPosition, 77.0f);

    // Nothing of this goes back to the host as an edit of the plug-in's own.
    InputEvents none;
    plugin->process (audio.pointers(), 2, audio.pointers(), 2, 256, none, &output);
    EXPECT_TRUE (output.events.empty());
    EXPECT_EQ (host.flushRequests, 0);
    // The saved state equals what a processor set to 77 directly would save.
    EXPECT_EQ (plugin->saveState(), processorState (77.0f));
}

TEST (ClapWrapper, ProcessingAllocatesNothingAndTakesNoLock)
{
    TestHost host;
    auto plugin = wrap (host);
    juce::ParameterAttachment knob (vornParameter (*plugin), [] (float) {});
    ASSERT_TRUE (plugin->activate (48000.0, 1024));

    std::vector<std::vector<float>> signal = SnareSignal (48000.0, 2).make (1024);
    std::vector<std::vector<float>> out (2, std::vector<float> (1024));
    float* in[] = { signal[0].data(), signal[1].data() };
    float* outs[] = { out[0].data(), out[1].data() };

    InputEvents automation;
    automation.addParameterValue (0, plugin->parameterId(), 12.0);
    automation.addParameterValue (500, plugin->parameterId(), 95.0);
    OutputEvents output;
    // Reserved so collecting events inside the counted scope needs no allocation.
    output.events.reserve (output.capacity);

    plugin->process (in, 2, outs, 2, 1024, automation, &output); // the first block may set things up

    // A complete gesture queues begin, value and end: the three events expected below.
    knob.setValueAsCompleteGesture (40.0f); // edits waiting for the host

    const auto* params = plugin->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    RealtimeCounters::Counts counts;

    {
        RealtimeCounters::Scope scope;
        plugin->process (in, 2, outs, 2, 1024, automation, &output);    // separate buffers, editor events out
        plugin->process (outs, 2, outs, 2, 1024, automation, &output);  // in place
        // 333 frames, fewer than the 1024 the plug-in was activated with.
        plugin->process (in, 1, outs, 1, 333, automation, &output);     // mono
        plugin->process (in, 1, outs, 2, 1, automation, &output);       // mono into stereo
        plugin->process (in, 2, outs, 1, 1024, automation, &output);    // stereo into mono
        params->flush (plugin->get(), automation.get(), output.get()); // flush while active runs on the audio thread
        // reset also runs inside the counted scope.
        plugin->get()->reset (plugin->get());
        counts = scope.counts();
    }

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    // Only the editor's gesture comes out; the host's automation is not echoed back.
    EXPECT_EQ (output.events.size(), 3u);
}

TEST (ClapWrapper, RestoredStateIsRescannedNotSentAsEdits)
{
    TestHost host;
    auto plugin = wrap (host);
    float knobPosition = -1.0f;
    juce::ParameterAttachment knob (vornParameter (*plugin), [&] (float v) { knobPosition = v; });
    ASSERT_TRUE (plugin->activate (44100.0, 64));

    ASSERT_TRUE (plugin->loadState (processorState (20.0f)));
    // The editor sees the restored value at once, with no main-thread callback run.
    EXPECT_EQ (knobPosition, 20.0f);
    EXPECT_EQ (processorAmount (*plugin), 20.0f);
    // The host is asked once to rescan values, instead of receiving the change as edits.
    EXPECT_EQ (host.rescans, 1);
    EXPECT_EQ (host.lastRescanFlags, (uint32_t) CLAP_PARAM_RESCAN_VALUES);
    EXPECT_EQ (host.flushRequests, 0);

    Audio audio (2, 64);
    InputEvents none;
    OutputEvents output;
    plugin->process (audio.pointers(), 2, audio.pointers(), 2, 64, none, &output);
    EXPECT_TRUE (output.events.empty());
}

TEST (ClapWrapper, LatencyChangesOutsideActivationGoThroughTheHost)
{
    TestHost host;
    auto plugin = wrap (host);
    const auto* latency = plugin->extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_TRUE (plugin->activate (44100.0, 64));
    // Activation reports the latency once.
    EXPECT_EQ (host.latencyChanges, 1);

    // While active the latency may not change: the host is asked to restart the plug-in.
    processorOf (*plugin).setLatencySamples (500);
    // While active, a latency change asks the host for a restart and is not reported.
    EXPECT_EQ (host.restartRequests, 1);
    EXPECT_EQ (host.latencyChanges, 1);

    // While inactive the host is told on the main thread.
    plugin->deactivate();
    // While inactive, the report waits for the main-thread callback.
    processorOf (*plugin).setLatencySamples (123);
    EXPECT_EQ (host.latencyChanges, 1);
    host.runMainThreadCallback (plugin->get());
    EXPECT_EQ (host.latencyChanges, 2);
    EXPECT_EQ (latency->get (plugin->get()), 123u);

    // Activation brings back the look-ahead and says so.
    ASSERT_TRUE (plugin->activate (44100.0, 64));
    // Activation replaces 123 with its own value and reports it again, without a second restart.
    EXPECT_EQ (latency->get (plugin->get()), 66u);
    EXPECT_EQ (host.latencyChanges, 3);
    EXPECT_EQ (host.restartRequests, 1);
}

TEST (ClapWrapper, TrackNameAndColourReachTheProcessor)
{
    TestHost host;
    TrackAwareProcessor* processor = nullptr;
    // The factory keeps a raw pointer to the processor it hands to the wrapper.
    auto plugin = wrap (host, [&]
    {
        auto p = std::make_unique<TrackAwareProcessor>();
        processor = p.get();
        return p;
    });

    ASSERT_NE (processor, nullptr);
    // The wrapper passes on the host's track info once on creation.
    EXPECT_EQ (processor->updates, 1);
    EXPECT_EQ (processor->track.name, "Snare Top");
    EXPECT_EQ (processor->track.colour, juce::Colour::fromRGBA (200, 40, 30, 255));

    host.trackName = "Snare Bottom";
    // clap_color_t is ordered alpha, red, green, blue, so { 128, 10, 20, 30 } becomes RGBA (10,
    // 20, 30, 128).
    host.trackColour = { 128, 10, 20, 30 };
    plugin->extension<clap_plugin_track_info_t> (CLAP_EXT_TRACK_INFO)->changed (plugin->get());
    EXPECT_EQ (processor->updates, 2);
    EXPECT_EQ (processor->track.name, "Snare Bottom");
    EXPECT_EQ (processor->track.colour, juce::Colour::fromRGBA (10, 20, 30, 128));
}

TEST (ClapWrapper, OfflineRenderingMakesTheProcessorNonRealtime)
{
    TestHost host;
    auto plugin = wrap (host);
    const auto* render = plugin->extension<clap_plugin_render_t> (CLAP_EXT_RENDER);

    EXPECT_FALSE (processorOf (*plugin).isNonRealtime());
    // Offline rendering turns non-realtime on; realtime turns it off again.
    ASSERT_TRUE (render->set (plugin->get(), CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (processorOf (*plugin).isNonRealtime());
    ASSERT_TRUE (render->set (plugin->get(), CLAP_RENDER_REALTIME));
    EXPECT_FALSE (processorOf (*plugin).isNonRealtime());
}

#endif
