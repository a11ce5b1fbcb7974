/*
 * Checks the plug-in's CLAP entry point and plug-in object as a host would drive them: the
 * descriptor and extensions, activation and latency reports, audio, port configurations, saved
 * states, parameter text, flush, and two instances running at once. Helpers in the anonymous
 * namespace build per-channel buffers, run a separate reference program through std::system into a
 * temporary file, and play a seeded block scenario through a PluginInstance. Audio and state from
 * the plug-in must match that program's output bit for bit. Each test builds its own ClapModule,
 * TestHost and PluginInstance. Audio is only processed after activate, and a port configuration is
 * only selected while the plug-in is inactive.
 */
#include "ClapScenario.h"
#include "ClapTestHost.h"
#include "common/ForeignStates.h"
#include "support/SnareSignal.h"

#include <gtest/gtest.h>

#ifdef _WIN32
 #include <process.h>
 // Maps the POSIX name onto the Windows call, so temporaryFile can put the process id into file
 // names on both platforms.
 #define getpid _getpid
#else
 #include <unistd.h>
#endif

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>

namespace
{
// Channels of audio with the pointer table the CLAP buffers want.
struct Channels
{
    // Makes numChannels channels of frames zero samples each, used as output buffers.
    Channels (int numChannels, int64_t frames) : data ((size_t) numChannels, std::vector<float> ((size_t) frames)) {}

    // Takes prepared sample data, such as a SnareSignal, with one inner vector per channel.
    explicit Channels (std::vector<std::vector<float>> d) : data (std::move (d)) {}

    // Rebuilds the pointer table so that entry c points offset frames into channel c. The returned
    // table is the member vector, so it changes on the next call to at on the same object.
    float* const* at (int64_t offset)
    {
        // Emptied first so the table holds exactly one pointer per channel, whatever the previous
        // call left.
        pointers.clear();

        for (auto& channel : data)
            pointers.push_back (channel.data() + offset);

        return pointers.data();
    }

    // The channel count handed to the plug-in alongside the table from at.
    uint32_t count() const { return (uint32_t) data.size(); }

    std::vector<std::vector<float>> data;
    // Scratch table filled by at. It is kept as a member so the pointer it returns outlives the
    // call.
    std::vector<float*> pointers;
};

// Builds a path in the system temp directory from the process id and a per-process counter.
// Parallel test processes and repeated calls in one process therefore never ask for the same name.
std::string temporaryFile (const std::string& name)
{
    static int counter = 0;
    return (std::filesystem::temp_directory_path()
            / ("vorn-clap-" + std::to_string (getpid()) + "-" + std::to_string (++counter) + "-" + name))
        .string();
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector, which
// the comparing tests then report as a size mismatch.
std::vector<uint8_t> readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

// Runs the helper that drives VornProcessor directly and returns what it wrote.
std::vector<uint8_t> runReference (const std::string& arguments)
{
    // A fresh output file for each run of the reference program, removed again below.
    const auto path = temporaryFile ("reference");
#ifdef _WIN32
    // cmd.exe takes the outer pair of quotes off the whole line.
    const auto program = std::filesystem::path (VORN_CLAP_REFERENCE).make_preferred().string();
    const auto command = "\"\"" + program + "\" " + arguments + " \"" + path + "\"\"";
#else
    // Single quotes keep spaces in the program path and the output path intact for the POSIX
    // shell.
    const auto command = std::string ("'") + VORN_CLAP_REFERENCE + "' " + arguments + " '" + path + "'";
#endif
    // A nonzero exit status is recorded as a test failure, but the bytes are still read and
    // returned, so the caller's size or content check fails as well.
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
    auto bytes = readFile (path);
    // Deleted once read, so no test leaves files in the temp directory.
    std::filesystem::remove (path);
    return bytes;
}

// Asks the reference program for audio from the same rate, channel count, seed and length as
// pluginAudio. The reply's bytes are reinterpreted as floats.
std::vector<float> referenceAudio (double rate, int channels, uint64_t seed, int64_t frames)
{
    std::ostringstream arguments;
    // Seventeen significant digits let a rate like 47999.5 reach the program as exactly the same
    // double, so both sides compute the same thing.
    arguments << "audio " << std::setprecision (17) << rate << ' ' << channels << ' ' << seed << ' ' << frames;
    const auto bytes = runReference (arguments.str());
    // Integer division drops any trailing bytes that do not fill a whole float; for example, 10
    // bytes give 2 samples.
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
    return samples;
}

// The exact state bytes the reference program writes for this parameter value. Tests compare
// saveState against it byte for byte.
std::vector<uint8_t> referenceState (double value)
{
    std::ostringstream arguments;
    arguments << "state " << std::setprecision (17) << value;
    return runReference (arguments.str());
}

// The scenario played through the plug-in; returns the output channel after channel.
// Selects the port configuration with that many channels in and out.
bool selectPortsConfig (const PluginInstance& plugin, uint32_t channels)
{
    const auto* configs = plugin.extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);

    for (uint32_t i = 0; configs != nullptr && i < configs->count (plugin.get()); ++i)
    {
        clap_audio_ports_config_t config {};

        if (configs->get (plugin.get(), i, &config) && config.main_input_channel_count == channels
            && config.main_output_channel_count == channels)
            return configs->select (plugin.get(), config.id);
    }

    return false;
}

// With portsConfigChannels given, that port configuration is selected before activation.
std::vector<float> pluginAudio (double rate, int inChannels, int outChannels, bool inPlace, uint64_t seed,
                                int64_t frames, uint32_t portsConfigChannels = 0)
{
    // A fresh module, host and instance for every call, so no run inherits parameter or filter
    // state from another.
    ClapModule module;
    TestHost host;
    PluginInstance plugin (module, host);

    // Zero keeps the default configuration. Selection has to happen here, before activate, because
    // select is refused while active.
    if (portsConfigChannels != 0)
        EXPECT_TRUE (selectPortsConfig (plugin, portsConfigChannels));

    EXPECT_TRUE (plugin.activate (rate, 4096));

    const auto id = plugin.parameterId();
    // The input is kept twice: one copy is fed to the plug-in and the untouched copy checks
    // afterwards that the plug-in never wrote into it.
    Channels input (SnareSignal (rate, inChannels).make ((int) frames));
    const auto untouchedInput = input.data;
    Channels output (outChannels, frames);

    // In place, output starts as a copy of the input, and below both the in and out tables come
    // from output. The plug-in then reads and writes the same buffers while input.data stays
    // untouched.
    if (inPlace)
        output.data = input.data;

    int64_t position = 0;

    // The scenario splits frames into blocks carrying parameter changes; position advances by each
    // block's length so the tables point at that block's frames.
    for (const auto& block : ClapScenario::makeBlocks (seed, frames))
    {
        InputEvents events;

        // Each change becomes a parameter value event at its sample offset within the block, on
        // the plug-in's only parameter.
        for (const auto& change : block.changes)
            events.addParameterValue (change.time, id, change.value);

        auto* in = inPlace ? output.at (position) : input.at (position);
        auto* out = output.at (position);
        EXPECT_EQ (plugin.process (in, (uint32_t) inChannels, out, (uint32_t) outChannels, block.frames, events),
                   CLAP_PROCESS_CONTINUE);
        position += block.frames;
    }

    EXPECT_EQ (input.data, untouchedInput) << "the plug-in wrote into its input";

    std::vector<float> result;

    // Concatenates the channels: all of channel 0's frames, then all of channel 1's. The
    // mono-into-stereo test depends on this layout.
    for (const auto& channel : output.data)
        result.insert (result.end(), channel.begin(), channel.end());

    return result;
}

// Returns the index of the first float whose bits differ, or -1 if all are identical. Because
// memcmp is used, -0.0 against 0.0 counts as a difference. Vectors of different size report index
// 0.
int64_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;

    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (int64_t) i;

    return -1;
}

// Largest absolute sample, 0 for an empty vector. Tests use it to prove a signal is not silent.
float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;

    for (auto s : samples)
        peak = std::max (peak, std::abs (s));

    return peak;
}

// The processor's state form with any text: magic number, length, text and a zero byte.
std::vector<uint8_t> binaryXml (const std::string& text)
{
    std::vector<uint8_t> bytes;
    // Writes v low byte first; for example, a length of 5 becomes 05 00 00 00.
    const auto putInt = [&bytes] (uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((uint8_t) (v >> (8 * i)));
    };

    putInt (0x21324356);
    // The length counts only the text; the zero byte appended after it is not included.
    putInt ((uint32_t) text.size());
    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.push_back (0);
    return bytes;
}

std::string textOf (const PluginInstance& plugin, double value, uint32_t size = 64)
{
    // Prefilled with '#' so the check below catches a conversion that leaves the buffer without a
    // terminator.
    std::vector<char> text (size, '#');
    const auto* params = plugin.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    EXPECT_TRUE (params->value_to_text (plugin.get(), plugin.parameterId(), value, text.data(), size)) << value;
    EXPECT_NE (std::find (text.begin(), text.end(), '\0'), text.end()) << "text not terminated";
    // Reads up to the first zero. The check above ensures one lies inside the buffer.
    return text.data();
}

int64_t expectedLatency (double rate)
{
    // 1.5 ms rounded to whole frames: 44100 gives 66.15, which rounds to 66; 48000 gives exactly
    // 72; 47999.5 gives 71.99925, which rounds to 72.
    return std::llround (rate * 0.0015);
}
} // namespace

//==============================================================================
TEST (ClapModule, EntryFactoryAndDescriptor)
{
    ClapModule module;
    ASSERT_NE (module.entry, nullptr);
    ASSERT_NE (module.factory, nullptr);
    // An unknown factory id must give null rather than the plug-in factory.
    EXPECT_EQ (module.entry->get_factory ("clap.no-such-factory"), nullptr);

    const auto& v = module.entry->clap_version;
    // Folds the version into one number, so a change in any part changes the sum.
    EXPECT_EQ (v.major * 10000 + v.minor * 100 + v.revision, 10207u);

    ASSERT_EQ (module.factory->get_plugin_count (module.factory), 1u);
    // Index 1 is one past the single plug-in and must give null.
    EXPECT_EQ (module.factory->get_plugin_descriptor (module.factory, 1), nullptr);

    const auto* d = module.factory->get_plugin_descriptor (module.factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->clap_version.major * 10000 + d->clap_version.minor * 100 + d->clap_version.revision, 10207u);
    EXPECT_STREQ (d->id, "com.quillfernaudio.vorn");
    EXPECT_STREQ (d->name, "Vorn");
    EXPECT_STREQ (d->vendor, "Quillfern Audio");
    EXPECT_STREQ (d->version, "0.1.0");
    EXPECT_STREQ (d->description, "One knob on the snare top mic: flattens the stick, lifts the wires and the room.");

    std::vector<std::string> features;

    // The feature list ends with a null entry. The first test also copes with a null list, which
    // leaves features empty and fails the assertion below.
    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);

    ASSERT_FALSE (features.empty());
    // The first feature must name the effect category.
    EXPECT_EQ (features.front(), "audio-effect");

    TestHost host;
    // Both an unknown id and a null id are refused without creating anything.
    EXPECT_EQ (module.factory->create_plugin (module.factory, host.get(), "com.quillfernaudio.other"), nullptr);
    EXPECT_EQ (module.factory->create_plugin (module.factory, host.get(), nullptr), nullptr);
}

TEST (ClapPlugin, OffersItsExtensions)
{
    ClapModule module;
    TestHost host;
    PluginInstance plugin (module, host);
    const auto* p = plugin.get();

    const auto* audioPorts = plugin.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (audioPorts, nullptr);

    // Each direction must have exactly one stereo main port with id 0 that takes only 32-bit
    // audio; index 1 is out of range.
    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (audioPorts->count (p, isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (audioPorts->get (p, 0, isInput, &info));
        EXPECT_EQ (info.id, 0u);
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS, 0u);
        EXPECT_EQ (info.in_place_pair, 0u);
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
        EXPECT_FALSE (audioPorts->get (p, 1, isInput, &info));
    }

    const auto* notePorts = plugin.extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
    ASSERT_NE (notePorts, nullptr);
    EXPECT_EQ (notePorts->count (p, true), 0u);
    EXPECT_EQ (notePorts->count (p, false), 0u);

    const auto* params = plugin.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    ASSERT_EQ (params->count (p), 1u);
    clap_param_info_t info {};
    ASSERT_TRUE (params->get_info (p, 0, &info));
    clap_param_info_t none {};
    // There is only one parameter, so index 1 must fail.
    EXPECT_FALSE (params->get_info (p, 1, &none));
    EXPECT_STREQ (info.name, "Vorn");
    EXPECT_STREQ (info.module, "");
    EXPECT_EQ (info.min_value, 0.0);
    EXPECT_EQ (info.max_value, 100.0);
    EXPECT_EQ (info.default_value, 30.0);
    EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
    EXPECT_EQ (info.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_HIDDEN), 0u);
    EXPECT_NE (info.id, CLAP_INVALID_ID);
    EXPECT_EQ (plugin.parameterValue(), 30.0);

    double value = 0.0;
    // An id that is not the parameter's must be refused.
    EXPECT_FALSE (params->get_value (p, info.id + 1, &value));

    // The id is the same in every instance (hosts store it in their projects).
    PluginInstance other (module, host);
    EXPECT_EQ (other.parameterId(), info.id);

    const auto* latency = plugin.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);
    // Before activation the latency is 0; activate sets the rate-dependent value that the next
    // test checks.
    EXPECT_EQ (latency->get (p), 0u);

    const auto* tail = plugin.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    ASSERT_NE (tail, nullptr);
    // No tail is reported after the input stops.
    EXPECT_EQ (tail->get (p), 0u);

    const auto* render = plugin.extension<clap_plugin_render_t> (CLAP_EXT_RENDER);
    ASSERT_NE (render, nullptr);
    EXPECT_FALSE (render->has_hard_realtime_requirement (p));
    EXPECT_TRUE (render->set (p, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (render->set (p, CLAP_RENDER_REALTIME));
    // 7 is not one of the render modes, so set must refuse it.
    EXPECT_FALSE (render->set (p, 7));

    // The track's name and colour are asked for at init and again when the host says they changed.
    const auto* trackInfo = plugin.extension<clap_plugin_track_info_t> (CLAP_EXT_TRACK_INFO);
    ASSERT_NE (trackInfo, nullptr);
    // The compatibility id must lead to the very same struct.
    EXPECT_EQ (plugin.extension<clap_plugin_track_info_t> (CLAP_EXT_TRACK_INFO_COMPAT), trackInfo);
    // Both instances share this host, so the count covers the earlier instance as well as this
    // one.
    EXPECT_EQ (host.trackInfoQueries, 2); // one per instance
    trackInfo->changed (p);
    EXPECT_EQ (host.trackInfoQueries, 3);

    EXPECT_NE (plugin.extension<clap_plugin_state_t> (CLAP_EXT_STATE), nullptr);
    EXPECT_NE (plugin.extension<clap_plugin_gui_t> (CLAP_EXT_GUI), nullptr);
#ifdef _WIN32
    // JUCE's messages arrive through the host's own message loop: no timer is asked for.
    EXPECT_EQ (plugin.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT), nullptr);
#else
    EXPECT_NE (plugin.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT), nullptr);
#endif
    EXPECT_EQ (plugin.extension<void> ("clap.no-such-extension"), nullptr);
    // Thread-check is a host-side extension, so the plug-in must not offer it.
    EXPECT_EQ (plugin.extension<void> (CLAP_EXT_THREAD_CHECK), nullptr);
}

TEST (ClapPlugin, ActivatesAtEveryRateAndReportsItsLatency)
{
    ClapModule module;

    // Includes a fractional rate to exercise rounding in the latency and in the processing.
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 47999.5 })
    {
        SCOPED_TRACE (rate);
        TestHost host;
        PluginInstance plugin (module, host);
        const auto* latency = plugin.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);

        ASSERT_TRUE (plugin.activate (rate, 4096));
        EXPECT_EQ ((int64_t) latency->get (plugin.get()), expectedLatency (rate));
        EXPECT_EQ (host.latencyChanges, 1) << "the host must hear of the new latency during activation";
        EXPECT_EQ (host.restartRequests, 0);

        Channels input (SnareSignal (rate, 2).make (8192));
        Channels output (2, 8192);
        int64_t position = 0;

        // Uneven blocks from 1 to the 4096 maximum; together they make 7646 frames, which fits
        // within the 8192-frame buffers.
        for (const uint32_t frames : { 1u, 4096u, 37u, 512u, 3000u })
        {
            EXPECT_EQ (plugin.process (input.at (position), 2, output.at (position), 2, frames), CLAP_PROCESS_CONTINUE);
            position += frames;
        }

        // Any NaN or infinity in any channel stops the test at once.
        for (const auto& channel : output.data)
            for (auto s : channel)
                ASSERT_TRUE (std::isfinite (s));

        // A real signal must come through, so a silent output cannot pass for a correct one.
        EXPECT_GT (peakOf (output.data[0]), 0.01f);

        // The same rate again changes nothing; another one tells the host again.
        plugin.deactivate();
        // Deactivate comes first because activate is called only on an inactive plug-in.
        ASSERT_TRUE (plugin.activate (rate, 256));
        EXPECT_EQ (host.latencyChanges, 1);
        plugin.deactivate();
        ASSERT_TRUE (plugin.activate (rate * 2.0, 256));
        EXPECT_EQ ((int64_t) latency->get (plugin.get()), expectedLatency (rate * 2.0));
        // A new rate produces a new latency and exactly one more notification to the host.
        EXPECT_EQ (host.latencyChanges, 2);
    }
}

TEST (ClapPlugin, SoundsLikeTheProcessorDrivenDirectly)
{
    struct Case
    {
        double rate;
        int channels;
        bool inPlace;
        uint64_t seed;
    };

    // The cases vary the rate, the channel count and in-place processing, each with its own
    // parameter scenario seed.
    for (const auto& c : { Case { 44100.0, 2, false, 1 }, Case { 48000.0, 1, false, 2 }, Case { 96000.0, 2, true, 3 },
                           Case { 22050.0, 2, false, 4 }, Case { 47999.5, 1, true, 5 }, Case { 192000.0, 2, false, 6 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.channels << " channels"
                                         << (c.inPlace ? ", in place" : ""));
        // One and a half seconds, truncated; for example, 47999.5 * 1.5 = 71999.25 gives 71999
        // frames.
        const auto frames = (int64_t) (c.rate * 1.5);
        const auto expected = referenceAudio (c.rate, c.channels, c.seed, frames);
        const auto actual = pluginAudio (c.rate, c.channels, c.channels, c.inPlace, c.seed, frames);

        // The reference must have produced exactly channels * frames floats; otherwise the
        // comparison below means nothing.
        ASSERT_EQ (expected.size(), (size_t) (c.channels * frames));
        EXPECT_GT (peakOf (expected), 0.01f);
        const auto at = firstDifference (actual, expected);
        EXPECT_EQ (at, -1) << "first difference at sample " << at << " of " << expected.size();
    }
}

// CLAP's reset, called on the audio thread between blocks, starts the processing again exactly
// as deactivating and activating at the same rate does: the output after either is the same
// to the bit, and none of the old audio waits in the look-ahead line.
TEST (ClapPlugin, ResetSoundsLikeReactivating)
{
    const double rate = 48000.0;
    const uint32_t block = 480;
    // Two seconds of loud signal to fill the plug-in's internal state, then one second to play
    // after the restart.
    const auto loud = SnareSignal (rate, 2, 1.0f).make ((int) (2 * rate));
    const auto after = SnareSignal (rate, 2).make ((int) rate);

    // Both runs are identical except for how processing restarts, so any difference in the output
    // comes from that step alone.
    const auto run = [&] (bool viaReset)
    {
        ClapModule module;
        TestHost host;
        PluginInstance plugin (module, host);
        // Set before activation so both runs start from the same amount without any parameter
        // events.
        plugin.setParameterWhileInactive (70.0);
        EXPECT_TRUE (plugin.activate (rate, block));

        const auto play = [&] (const std::vector<std::vector<float>>& audio)
        {
            Channels input (audio), output (2, (int64_t) audio[0].size());

            // 480-frame blocks divide both lengths exactly: 96000 frames make 200 blocks and 48000
            // frames make 100.
            for (int64_t at = 0; at < (int64_t) audio[0].size(); at += block)
                EXPECT_EQ (plugin.process (input.at (at), 2, output.at (at), 2, block), CLAP_PROCESS_CONTINUE);

            return output.data;
        };

        play (loud);

        if (viaReset)
        {
            // Called between blocks while active, which is where a host may call reset.
            plugin->reset (plugin.get());
        }
        else
        {
            plugin.deactivate();
            EXPECT_TRUE (plugin.activate (rate, block));
        }

        return play (after);
    };

    const auto reset = run (true);
    const auto reactivated = run (false);
    EXPECT_GT (peakOf (reactivated[0]), 0.01f);

    for (int c = 0; c < 2; ++c)
    {
        const auto at = firstDifference (reset[(size_t) c], reactivated[(size_t) c]);
        EXPECT_EQ (at, -1) << "channel " << c << ": first difference at sample " << at;
    }

    // At 48000 Hz the first 72 frames after a reset must be zero; any loud audio left in the
    // look-ahead would show up here.
    for (int i = 0; i < (int) expectedLatency (rate); ++i)
        ASSERT_EQ (reset[0][(size_t) i], 0.0f) << i;
}

TEST (ClapPlugin, MonoInputIntoStereoOutputIsTheMonoResultTwice)
{
    const double rate = 44100.0;
    const int64_t frames = 60000;
    const auto mono = referenceAudio (rate, 1, 11, frames);
    // One input channel into two output channels, with the same seed as the mono reference.
    const auto stereo = pluginAudio (rate, 1, 2, false, 11, frames);

    ASSERT_EQ (stereo.size(), 2 * mono.size());
    // Stereo output holds channel 0's frames first, then channel 1's; each half must equal the
    // mono result.
    EXPECT_EQ (firstDifference (std::vector<float> (stereo.begin(), stereo.begin() + frames), mono), -1);
    EXPECT_EQ (firstDifference (std::vector<float> (stereo.begin() + frames, stereo.end()), mono), -1);
}

TEST (ClapPlugin, OffersMonoAndStereoPortConfigurationsWhileDeactivated)
{
    ClapModule module;
    TestHost host;
    PluginInstance plugin (module, host);
    const auto* p = plugin.get();

    const auto* configs = plugin.extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto* configInfo = plugin.extension<clap_plugin_audio_ports_config_info_t> (CLAP_EXT_AUDIO_PORTS_CONFIG_INFO);
    const auto* audioPorts = plugin.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (configs, nullptr);
    ASSERT_NE (configInfo, nullptr);
    EXPECT_EQ (plugin.extension<clap_plugin_audio_ports_config_info_t> (CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT), configInfo);

    // Stereo first (the default), then mono; the same layout in and out.
    ASSERT_EQ (configs->count (p), 2u);
    // Maps a channel count to the configuration id the plug-in reports for it, for the selections
    // below.
    std::map<uint32_t, clap_id> idForChannels;

    for (uint32_t i = 0; i < 2; ++i)
    {
        clap_audio_ports_config_t config {};
        ASSERT_TRUE (configs->get (p, i, &config));
        // Index 0 is stereo and index 1 is mono, matching the order stated above.
        const uint32_t channels = i == 0 ? 2 : 1;
        EXPECT_STREQ (config.name, channels == 2 ? "Stereo" : "Mono");
        EXPECT_EQ (config.input_port_count, 1u);
        EXPECT_EQ (config.output_port_count, 1u);
        EXPECT_TRUE (config.has_main_input && config.has_main_output);
        EXPECT_EQ (config.main_input_channel_count, channels);
        EXPECT_EQ (config.main_output_channel_count, channels);
        EXPECT_STREQ (config.main_input_port_type, channels == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO);
        EXPECT_STREQ (config.main_output_port_type, config.main_input_port_type);
        EXPECT_NE (config.id, CLAP_INVALID_ID);
        idForChannels[channels] = config.id;

        clap_audio_port_info_t port {};
        // The per-configuration port info must agree with the configuration's channel count and
        // have only port 0.
        ASSERT_TRUE (configInfo->get (p, config.id, 0, true, &port));
        EXPECT_EQ (port.channel_count, channels);
        EXPECT_FALSE (configInfo->get (p, config.id, 1, true, &port));
    }

    clap_audio_ports_config_t none {};
    EXPECT_FALSE (configs->get (p, 2, &none));
    EXPECT_NE (idForChannels[1], idForChannels[2]);
    // Before any selection the current configuration is the stereo one.
    EXPECT_EQ (configInfo->current_config (p), idForChannels[2]);
    // An id the plug-in never offered must be refused.
    EXPECT_FALSE (configs->select (p, 7777));

    const auto portChannels = [&] (bool isInput)
    {
        clap_audio_port_info_t info {};
        EXPECT_TRUE (audioPorts->get (p, 0, isInput, &info));
        // A null port type becomes an empty string so the comparison does not dereference null.
        return std::make_pair (info.channel_count, std::string (info.port_type != nullptr ? info.port_type : ""));
    };

    ASSERT_TRUE (configs->select (p, idForChannels[1]));
    EXPECT_EQ (configInfo->current_config (p), idForChannels[1]);
    EXPECT_EQ (portChannels (true), std::make_pair (1u, std::string (CLAP_PORT_MONO)));
    EXPECT_EQ (portChannels (false), std::make_pair (1u, std::string (CLAP_PORT_MONO)));

    // Not while active: the ports stay as they are.
    ASSERT_TRUE (plugin.activate (48000.0, 512));
    // Refused while active, and the mono layout stays.
    EXPECT_FALSE (configs->select (p, idForChannels[2]));
    EXPECT_EQ (portChannels (false).first, 1u);
    plugin.deactivate();

    ASSERT_TRUE (configs->select (p, idForChannels[2]));
    EXPECT_EQ (portChannels (true), std::make_pair (2u, std::string (CLAP_PORT_STEREO)));
    EXPECT_EQ (portChannels (false), std::make_pair (2u, std::string (CLAP_PORT_STEREO)));
}

TEST (ClapPlugin, MonoConfigurationSoundsLikeTheMonoProcessor)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto frames = (int64_t) (rate * 1.5);
        const auto expected = referenceAudio (rate, 1, 21, frames);
        // The final 1 selects the mono configuration before activation, unlike the
        // mono-into-stereo test, which kept the stereo ports.
        const auto actual = pluginAudio (rate, 1, 1, false, 21, frames, 1);

        ASSERT_EQ (expected.size(), (size_t) frames);
        EXPECT_GT (peakOf (expected), 0.01f);
        EXPECT_EQ (firstDifference (actual, expected), -1);
    }
}

TEST (ClapPlugin, DamagedStatesAreRejectedAndSavesWriteTheUsualForm)
{
    ClapModule module;
    TestHost host;
    PluginInstance plugin (module, host);
    plugin.setParameterWhileInactive (12.3);
    const auto before = plugin.saveState();

    // A valid parameter followed by 30000 unclosed elements; without the depth, the text would
    // load.
    std::string deep = R"(<STATE><PARAM id="vorn" value="10"/>)";

    for (int i = 0; i < 30000; ++i)
        deep += "<a>";

    deep += "</STATE>";
    std::vector<std::string> damaged;

    // Values that begin like numbers but do not parse as one, plus nan; each is wrapped in an
    // otherwise valid state.
    for (const char* junk : { ".", "-", "+", "e", "1e", "62.5.5", "1-2", "nan" })
        damaged.push_back (std::string (R"(<STATE><PARAM id="vorn" value=")") + junk + R"("/></STATE>)");

    damaged.push_back (deep); // last: JUCE's parser would run out of stack on it

    for (const auto& text : damaged)
    {
        SCOPED_TRACE (text.substr (0, 60));
        EXPECT_FALSE (plugin.loadState (binaryXml (text), 4096));
        // After a refused load, the next save is unchanged byte for byte, so nothing was partly
        // applied.
        EXPECT_EQ (plugin.saveState(), before);
    }

    // Since no load succeeded, the host was never asked to rescan parameter values.
    EXPECT_EQ (host.rescans, 0);

    // A number in another decimal form, under a lower-case root, loads and is saved as usual.
    ASSERT_TRUE (plugin.loadState (binaryXml (R"(<state><PARAM id="vorn" value="+5.5e1"/></state>)")));
    EXPECT_EQ (plugin.parameterValue(), 55.0);
    // The unusual spelling +5.5e1 loads as 55, and the next save is exactly the reference form for
    // 55.
    EXPECT_EQ (plugin.saveState(), referenceState (55.0));
}

TEST (ClapPlugin, StateRoundTripIsByteIdentical)
{
    ClapModule module;
    TestHost host;
    PluginInstance first (module, host);

    first.setParameterWhileInactive (72.5);
    const auto saved = first.saveState();
    EXPECT_EQ (saved, referenceState (72.5)) << "the saved state must be exactly the processor's";

    TestHost otherHost;
    PluginInstance second (module, otherHost);
    // The second instance has its own host, so the rescan count below belongs to this load alone.
    ASSERT_TRUE (second.loadState (saved, 3));
    EXPECT_EQ (second.parameterValue(), 72.5);
    EXPECT_EQ (second.saveState(), saved);
    EXPECT_EQ (otherHost.rescans, 1);
    // A successful load must ask the host to rescan values, since the parameter changed outside
    // automation.
    EXPECT_NE (otherHost.lastRescanFlags & CLAP_PARAM_RESCAN_VALUES, 0u);

    // A value the host automated during processing is in the next saved state.
    ASSERT_TRUE (first.activate (44100.0, 512));
    Channels audio (2, 512);
    InputEvents events;
    // The change arrives 100 frames into the 512-frame block.
    events.addParameterValue (100, first.parameterId(), 41.3);
    first.process (audio.at (0), 2, audio.at (0), 2, 512, events);
    // The value changed on the audio thread, so the plug-in asks the host once for a main-thread
    // callback.
    EXPECT_EQ (host.callbackRequests, 1);

    const auto automated = first.saveState();
    EXPECT_EQ (automated, referenceState (41.3));
    ASSERT_TRUE (second.loadState (automated));
    // Compared within a tolerance rather than exactly, unlike the 72.5 round trip above.
    EXPECT_NEAR (second.parameterValue(), 41.3, 1.0e-5);
}

TEST (ClapPlugin, EmptyAndForeignStatesAreRejectedAndChangeNothing)
{
    ClapModule module;
    TestHost host;
    PluginInstance plugin (module, host);
    plugin.setParameterWhileInactive (12.3);
    const auto before = plugin.saveState();
    const auto valueBefore = plugin.parameterValue();

    // Covers an empty blob, a wrong root element, a non-numeric value, an unclosed root, and a
    // header with a huge declared length and no text after it.
    std::vector<std::vector<uint8_t>> foreign { {},
                                                binaryXml ("<OTHER><PARAM id=\"vorn\" value=\"80\"/></OTHER>"),
                                                binaryXml ("<STATE><PARAM id=\"vorn\" value=\"eighty\"/></STATE>"),
                                                binaryXml ("<STATE><PARAM id=\"vorn\" value=\"80\"/>"),
                                                { 0x56, 0x43, 0x32, 0x21, 0xff, 0xff, 0xff, 0x7f } };

    // A fixed seed keeps the random blobs the same on every run.
    std::mt19937 random (1234);

    // Sizes run from a single byte to 1 MiB; 65537 is one byte over a power of two.
    for (const size_t size : { 1u, 8u, 9u, 100u, 4096u, 65537u, 1u << 20 })
    {
        std::vector<uint8_t> blob (size);

        for (auto& b : blob)
            b = (uint8_t) random();

        foreign.push_back (blob);

        // Also with the right magic number in front.
        if (size >= 8)
        {
            // The same four bytes binaryXml writes first, so these blobs pass the first check and
            // fail later.
            std::memcpy (blob.data(), "\x56\x43\x32\x21", 4);
            foreign.push_back (blob);
        }
    }

    for (const auto& state : foreign)
    {
        SCOPED_TRACE (state.size());
        EXPECT_FALSE (plugin.loadState (state, 4096));
        EXPECT_EQ (plugin.parameterValue(), valueBefore);
    }

    // A good state with a read error on the way is not taken either.
    plugin.setParameterWhileInactive (99.0);
    const auto good = plugin.saveState();
    plugin.setParameterWhileInactive (12.3);
    // A good state is fed with an injected read error and must still be refused, leaving the 12.3
    // in place.
    EXPECT_FALSE (plugin.loadState (good, 10, 2));

    EXPECT_EQ (plugin.parameterValue(), valueBefore);
    EXPECT_EQ (plugin.saveState(), before);
    // None of the refused loads may trigger a rescan.
    EXPECT_EQ (host.rescans, 0);

    // And the plug-in still works.
    ASSERT_TRUE (plugin.activate (48000.0, 1024));
    Channels audio (SnareSignal (48000.0, 2).make (1024));
    EXPECT_EQ (plugin.process (audio.at (0), 2, audio.at (0), 2, 1024), CLAP_PROCESS_CONTINUE);
    EXPECT_GT (peakOf (audio.data[1]), 0.0f);
}

TEST (ClapPlugin, StatesWithForeignContentLoadAndEverySaveLoadsAgain)
{
    // The host hands back states holding more than the plug-in wrote. Each loads with its
    // amount; the next save is what a save of that amount always is, and it loads again in
    // another instance, whatever that one held and loaded before.
    ClapModule module;
    TestHost host, otherHost;
    PluginInstance plugin (module, host), other (module, otherHost);
    other.setParameterWhileInactive (3.0);

    // Each row pairs a state text that carries foreign content with the amount it must load as.
    for (const auto& row : foreignStates())
    {
        SCOPED_TRACE (row.what);
        // Reset to 12.3 first so a load that left the value alone cannot match the row's amount by
        // accident.
        plugin.setParameterWhileInactive (12.3);
        ASSERT_TRUE (plugin.loadState (binaryXml (row.text), 4096));
        ASSERT_EQ (plugin.parameterValue(), row.amount);

        const auto saved = plugin.saveState();
        // Setting the same amount directly must give the same bytes, so nothing foreign from the
        // loaded text survives into the save.
        plugin.setParameterWhileInactive (row.amount);
        EXPECT_EQ (saved, plugin.saveState()) << "only what the plug-in owns is saved (" << saved.size() << " bytes)";

        // The other instance holds whatever the previous row left, and it must still load this
        // save and reproduce it exactly.
        ASSERT_TRUE (other.loadState (saved, 4096)) << "the saved state loads again";
        EXPECT_EQ (other.parameterValue(), row.amount);
        EXPECT_EQ (other.saveState(), saved);
    }
}

TEST (ClapPlugin, ParameterTextRoundTrip)
{
    ClapModule module;
    TestHost host;
    PluginInstance plugin (module, host);
    const auto* params = plugin.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    const auto id = plugin.parameterId();

    // Values are shown as whole numbers. In these cases a half goes to the even neighbour: 30.5
    // gives "30" and 31.5 gives "32".
    const std::pair<double, const char*> known[] = { { 30.0, "30" }, { 29.95, "30" }, { 30.5, "30" }, { 31.5, "32" },
                                                     { 99.9, "100" }, { 0.4, "0" }, { 0.0, "0" }, { 100.0, "100" } };

    for (const auto& [value, text] : known)
        EXPECT_EQ (textOf (plugin, value), text) << value;

    // Every tenth from 0 to 100: the text must parse back to within half a step, and the parsed
    // value must print as the same text.
    for (int tenths = 0; tenths <= 1000; ++tenths)
    {
        const auto value = tenths / 10.0;
        const auto text = textOf (plugin, value);
        double back = -1.0;
        ASSERT_TRUE (params->text_to_value (plugin.get(), id, text.c_str(), &back)) << text;
        EXPECT_LE (std::abs (back - value), 0.5 + 1.0e-4) << value;
        EXPECT_EQ (textOf (plugin, back), text);
    }

    double value = -1.0;
    // Spaces around the number are accepted.
    EXPECT_TRUE (params->text_to_value (plugin.get(), id, " 64.5 ", &value));
    EXPECT_NEAR (value, 64.5, 1.0e-5);

    // Empty text, blank text and words must all be refused.
    for (const char* bad : { "", "   ", "loud" })
        EXPECT_FALSE (params->text_to_value (plugin.get(), id, bad, &value)) << bad;

    char small[2] = { '#', '#' };
    // "100" does not fit in two bytes. The call still succeeds, truncating and putting the
    // terminator in the last byte.
    EXPECT_TRUE (params->value_to_text (plugin.get(), id, 100.0, small, sizeof (small)));
    EXPECT_EQ (small[1], '\0');

    // NaN is refused, and an unknown id is refused in both directions.
    EXPECT_FALSE (params->value_to_text (plugin.get(), id, std::nan (""), small, sizeof (small)));
    EXPECT_FALSE (params->value_to_text (plugin.get(), id + 1, 50.0, small, sizeof (small)));
    EXPECT_FALSE (params->text_to_value (plugin.get(), id + 1, "50", &value));
}

TEST (ClapPlugin, FlushSetsParametersWithoutProcessing)
{
    ClapModule module;
    TestHost host;
    PluginInstance plugin (module, host);
    const auto* params = plugin.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    // Inactive: the host calls flush on the main thread.
    InputEvents events;
    events.addParameterValue (0, plugin.parameterId(), 64.0);
    // An event for an id the plug-in does not have must leave the parameter alone.
    events.addParameterValue (0, plugin.parameterId() + 1, 5.0); // not ours: ignored
    OutputEvents output;
    params->flush (plugin.get(), events.get(), output.get());
    EXPECT_EQ (plugin.parameterValue(), 64.0);
    // Flush writes nothing to the output queue here.
    EXPECT_TRUE (output.events.empty());
    EXPECT_EQ (plugin.saveState(), referenceState (64.0));

    // Active but not processing: the host calls flush on the audio thread.
    ASSERT_TRUE (plugin.activate (44100.0, 512));
    InputEvents more;
    more.addParameterValue (0, plugin.parameterId(), 12.5);
    // Two events at the same time; the later one in the queue decides the value.
    more.addParameterValue (0, plugin.parameterId(), 7.0);
    params->flush (plugin.get(), more.get(), output.get());
    EXPECT_EQ (plugin.parameterValue(), 7.0);
    EXPECT_GE (host.callbackRequests, 1);
    // The main-thread callback runs before the save, and the save must then hold 7.0.
    host.runMainThreadCallback (plugin.get());
    EXPECT_EQ (plugin.saveState(), referenceState (7.0));
    EXPECT_TRUE (output.events.empty());
}

TEST (ClapPlugin, TwoInstancesAtOnce)
{
    ClapModule module;

    struct Setup
    {
        double rate;
        double amount;
    };

    const Setup setups[] = { { 44100.0, 85.0 }, { 96000.0, 10.0 } };
    const int64_t frames = 40000;

    // Sets the amount with an event at the start of the first block only, then processes 40 blocks
    // of 1000 frames in place.
    const auto run = [&] (PluginInstance& plugin, const Setup& setup)
    {
        Channels audio (SnareSignal (setup.rate, 2).make ((int) frames));
        InputEvents first, none;
        first.addParameterValue (0, plugin.parameterId(), setup.amount);

        for (int64_t position = 0; position < frames; position += 1000)
            plugin.process (audio.at (position), 2, audio.at (position), 2, 1000, position == 0 ? first : none);

        return audio.data;
    };

    // Each instance alone first, then both at once on two audio threads.
    std::vector<std::vector<float>> alone[2];

    for (int i = 0; i < 2; ++i)
    {
        TestHost host;
        PluginInstance plugin (module, host);
        ASSERT_TRUE (plugin.activate (setups[i].rate, 1000));
        alone[i] = run (plugin, setups[i]);
    }

    // The setups differ in rate and amount, so the outputs differ. Otherwise mixed-up instances
    // would still produce matching results below.
    ASSERT_NE (alone[0], alone[1]);

    TestHost hostA, hostB;
    // Held by pointer so this instance can be destroyed while the other one lives on.
    auto a = std::make_unique<PluginInstance> (module, hostA);
    PluginInstance b (module, hostB);
    ASSERT_TRUE (a->activate (setups[0].rate, 1000));
    ASSERT_TRUE (b.activate (setups[1].rate, 1000));

    std::vector<std::vector<float>> together[2];
    // Each thread drives one instance. If the instances shared any state, the results below would
    // differ from the solo runs.
    std::thread threadA ([&] { together[0] = run (*a, setups[0]); });
    std::thread threadB ([&] { together[1] = run (b, setups[1]); });
    threadA.join();
    threadB.join();

    // Running at the same time must not change a single sample of either output.
    EXPECT_EQ (together[0], alone[0]);
    EXPECT_EQ (together[1], alone[1]);

    // One goes away; the other carries on.
    a = nullptr;
    Channels audio (SnareSignal (96000.0, 2).make (4096));
    EXPECT_EQ (b.process (audio.at (0), 2, audio.at (0), 2, 4096), CLAP_PROCESS_CONTINUE);
    // The remaining instance still processes, and it keeps the amount its own event set.
    EXPECT_EQ (b.parameterValue(), 10.0);
}
