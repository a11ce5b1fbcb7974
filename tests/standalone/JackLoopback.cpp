// A JACK client of the tests: plays a snare signal into the standalone application's JACK inputs,
// records its JACK outputs in the same cycles, and checks that what came back is what
// VornProcessor itself makes of that signal at the server's rate and period.
//
//   VornJackLoopback <client of the application, e.g. Vorn>
// (the server is the one JACK_DEFAULT_SERVER names)

#include "processor/VornProcessor.h"
#include "support/SnareSignal.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Both directions of the loopback carry this many channels, matching the application's in_1/in_2
// and out_1/out_2 ports.
constexpr int channels = 2;

// State shared by main and the JACK process thread. main fills played and sizes recorded before
// activation and sets start only once every port is connected. The callback moves position and
// sets done. main reads recorded only after done is set and the client is deactivated.
struct Loop
{
    std::vector<std::vector<float>> played, recorded;
    std::atomic<bool> start { false }, done { false };
    size_t position = 0; // only the process callback moves it, once start is set
    jack_port_t* outs[channels] {};
    jack_port_t* ins[channels] {};
};

// Plays and records the same index range in one cycle, so recorded[i] is what arrived while
// played[i] left. The application's round trip therefore shows up as a lag between the two.
int process (jack_nframes_t frames, void* arg)
{
    auto& loop = *static_cast<Loop*> (arg);
    const auto length = loop.played[0].size();
    const bool running = loop.start.load();
    // Until start is set, start equals length, so every index is past the end: the outputs carry
    // silence and nothing is recorded.
    const auto start = running ? loop.position : length;

    for (int c = 0; c < channels; ++c)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (loop.outs[c], frames));
        const auto* in = static_cast<const float*> (jack_port_get_buffer (loop.ins[c], frames));

        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const auto at = start + i;
            out[i] = at < length ? loop.played[(size_t) c][at] : 0.0f;

            if (at < length)
                loop.recorded[(size_t) c][at] = in[i];
        }
    }

    if (running)
    {
        // Clamped so the last cycle ends exactly at length. Example: 48 kHz gives 12000 + 144000 +
        // 24000 = 180000 samples; with a period of 256 the 704th cycle plays 32 samples and then
        // zeros.
        loop.position = std::min (length, start + frames);
        loop.done = loop.position == length;
    }

    return 0;
}

// VornProcessor run directly on the played signal, in blocks of the server's period.
std::vector<std::vector<float>> reference (const std::vector<std::vector<float>>& input, double rate, int period)
{
    // A fresh processor at the server's rate and period, so its blocks split the signal exactly as
    // the JACK cycles did.
    VornProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, period);
    processor.prepareToPlay (rate, period);

    const auto length = (int) input[0].size();
    std::vector<std::vector<float>> output (input);
    juce::AudioBuffer<float> buffer (channels, period);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += period)
    {
        const auto n = std::min (period, length - start);
        // The last block may be shorter than the period. avoidReallocating keeps the buffer's
        // memory, and the content is overwritten right after.
        buffer.setSize (channels, n, false, false, true);

        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);

        processor.processBlock (buffer, midi);

        for (int c = 0; c < channels; ++c)
            std::copy_n (buffer.getReadPointer (c), n, output[(size_t) c].data() + start);
    }

    return output;
}

// Largest absolute difference over both channels between recorded shifted back by lag and
// expected, over the length - lag samples that overlap.
float largestDifference (const std::vector<std::vector<float>>& recorded, const std::vector<std::vector<float>>& expected,
                         size_t lag, size_t length)
{
    float worst = 0.0f;

    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i + lag < length; ++i)
            worst = std::max (worst, std::abs (recorded[(size_t) c][i + lag] - expected[(size_t) c][i]));

    return worst;
}

float peak (const std::vector<std::vector<float>>& data)
{
    float result = 0.0f;

    for (const auto& channel : data)
        for (const auto sample : channel)
            result = std::max (result, std::abs (sample));

    return result;
}
} // namespace

int main (int argc, char* argv[])
{
    // Exit status 2 means wrong usage, 1 means any failure, and 0 means the output matched.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <client of the application>\n", argv[0]);
        return 2;
    }

    const std::string target = argv[1];
    jack_status_t status {};
    // JackNoStartServer makes the open fail when no server is running, instead of launching one.
    auto* client = jack_client_open ("VornLoopback", JackNoStartServer, &status);

    if (client == nullptr)
    {
        std::printf ("FAIL cannot reach the JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    const auto rate = (double) jack_get_sample_rate (client);
    const auto period = (int) jack_get_buffer_size (client);

    // A quarter second of silence, three seconds of hits, then silence for the output to come back.
    Loop loop;
    const auto lead = (size_t) (0.25 * rate), hits = (size_t) (3.0 * rate), tail = (size_t) (0.5 * rate);
    loop.played.assign (channels, std::vector<float> (lead + hits + tail, 0.0f));
    loop.recorded = loop.played;
    const auto snare = SnareSignal::generate (rate, (int) hits, channels);

    for (int c = 0; c < channels; ++c)
        std::copy (snare[(size_t) c].begin(), snare[(size_t) c].end(), loop.played[(size_t) c].begin() + (long) lead);

    for (int c = 0; c < channels; ++c)
    {
        const auto n = std::to_string (c + 1);
        loop.outs[c] = jack_port_register (client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop.ins[c] = jack_port_register (client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    // Nothing plays until every port is connected: the recording starts at the first cycle after that.
    jack_set_process_callback (client, process, &loop);

    if (jack_activate (client) != 0)
    {
        std::printf ("FAIL cannot activate the JACK client\n");
        jack_client_close (client);
        return 1;
    }

    bool connected = true;

    for (int c = 0; c < channels; ++c)
    {
        const auto n = std::to_string (c + 1);
        // The jack_connect call comes first in each && so every connection is still attempted
        // after one fails.
        connected = jack_connect (client, jack_port_name (loop.outs[c]), (target + ":in_" + n).c_str()) == 0 && connected;
        connected = jack_connect (client, (target + ":out_" + n).c_str(), jack_port_name (loop.ins[c])) == 0 && connected;
    }

    if (! connected)
    {
        std::printf ("FAIL cannot connect to %s:in_1/in_2 and %s:out_1/out_2\n", target.c_str(), target.c_str());
        jack_client_close (client);
        return 1;
    }

    // Gives the connections time to take effect in the graph before playback begins.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    loop.start = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    // Polls for done; the 30 s deadline stops the wait if the server no longer runs cycles.
    while (! loop.done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    jack_deactivate (client);
    jack_client_close (client);

    if (! loop.done.load())
    {
        std::printf ("FAIL the JACK server stopped running cycles\n");
        return 1;
    }

    const auto recordedPeak = peak (loop.recorded);
    std::printf ("%s what came back peaks at %.3f (played %.3f)\n", recordedPeak > 0.05f ? "ok  " : "FAIL",
                 (double) recordedPeak, (double) peak (loop.played));

    // A nearly silent recording means nothing came back, so comparing it with the reference would
    // tell nothing.
    if (recordedPeak <= 0.05f)
        return 1;

    // The output lines up with VornProcessor's own output after the few periods the graph takes.
    const auto expected = reference (loop.played, rate, period);
    const auto length = loop.played[0].size();
    size_t bestLag = 0;
    float best = largestDifference (loop.recorded, expected, 0, length);

    // Tries lags up to four periods. The strict < keeps the smallest lag when two give the same
    // difference.
    for (size_t lag = 1; lag <= (size_t) (4 * period); ++lag)
    {
        const auto difference = largestDifference (loop.recorded, expected, lag, length);

        if (difference < best)
        {
            best = difference;
            bestLag = lag;
        }
    }

    const auto unprocessed = largestDifference (loop.recorded, loop.played, bestLag, length);
    // Requires the recording to match the reference and also to differ clearly from the dry
    // signal, so a plain pass-through of the input fails.
    const bool matches = best < 1.0e-4f && unprocessed > 0.01f;
    std::printf ("%s %s's output is VornProcessor's output %zu samples later (largest difference %.2g; %.2g from the "
                 "unprocessed signal)\n",
                 matches ? "ok  " : "FAIL", target.c_str(), bestLag, (double) best, (double) unprocessed);
    return matches ? 0 : 1;
}
