// Writes the input Ardour plays and checks what Ardour exported against VornProcessor driven
// directly on the same input:
//
//   VornArdourCheck signal <rate> <frames> <file.wav>
//       the stereo snare signal as a 32-bit float WAV
//   VornArdourCheck render <export.wav> <rate> <frames> <amount> <latency>
//       the export equals the processor at <amount>, lined up with the input; <latency> is the
//       latency Ardour reported for the plug-in and must be the processor's
//   VornArdourCheck same <first.wav> <second.wav>
//       two exports of the same session are equal
//   VornArdourCheck automation <export.wav> <rate> <frames> <lane>
//       an export with the amount automated along <lane> ("seconds:amount,seconds:amount,...",
//       straight lines between the points) follows the lane, and equals the processor at the
//       lane's amount on its flat stretches
//
// Each check prints its figures and exits 0 only when everything holds.

#include "processor/VornProcessor.h"
#include "support/SnareSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

// Error RMS relative to the signal's RMS: the most an export may differ from the processor.
constexpr double maximumErrorDb = -120.0;

// How far an automated export may stray from the processor moved along the same lane at block
// boundaries of its own, not Ardour's.
constexpr double maximumLaneErrorDb = -40.0;

// Hits come every half second (SnareSignal).
constexpr double hitSpacingSeconds = 0.5;

struct Audio
{
    double rate = 0.0;
    Channels channels;

    int64_t frames() const { return channels.empty() ? 0 : (int64_t) channels.front().size(); }
};

bool fail (const std::string& message)
{
    std::printf ("FAIL %s\n", message.c_str());
    return false;
}

int failed (const std::string& message)
{
    fail (message);
    return 1;
}

bool writeWav (const juce::File& file, const Channels& channels, double rate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels.size(), 32, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    std::vector<const float*> pointers;

    for (const auto& channel : channels)
        pointers.push_back (channel.data());

    return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels.front().size());
}

// Reads a stereo 32-bit float WAV; anything else (missing, empty, integer samples) fails.
bool readExport (const std::string& path, Audio& audio)
{
    const juce::File file (path);

    if (! file.existsAsFile())
        return fail ("no export at " + path);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return fail (path + " is not a WAV file");

    if (! reader->usesFloatingPointData || reader->bitsPerSample != 32)
        return fail (path + " holds " + std::to_string (reader->bitsPerSample) + "-bit integer samples, not 32-bit float");

    if (reader->numChannels != 2 || reader->lengthInSamples <= 0)
        return fail (path + " has " + std::to_string (reader->numChannels) + " channels and "
                     + std::to_string (reader->lengthInSamples) + " frames");

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true))
        return fail ("cannot read " + path);

    audio.rate = reader->sampleRate;
    audio.channels.assign (2, {});

    for (int c = 0; c < 2; ++c)
        audio.channels[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    return true;
}

double amountAt (const std::vector<std::pair<double, double>>& lane, double seconds)
{
    if (seconds <= lane.front().first)
        return lane.front().second;

    for (size_t i = 1; i < lane.size(); ++i)
    {
        if (seconds <= lane[i].first)
        {
            const auto& [t0, a0] = lane[i - 1];
            const auto& [t1, a1] = lane[i];
            return a0 + (a1 - a0) * (seconds - t0) / (t1 - t0);
        }
    }

    return lane.back().second;
}

// VornProcessor as a host drives it: a new instance, the amount set before it plays and again
// before every block of 1024 frames to amountAt (seconds at the block's end: as Ardour does, the
// block hears the value its automation reaches by the block's last frame). The output is
// lined up with the input (the look-ahead removed), so that frame n of the result belongs to
// frame n of the input.
template <typename AmountAt>
Channels process (double rate, int64_t frames, AmountAt amountAt, int* latencyOut = nullptr)
{
    VornProcessor processor;
    auto& parameter = *processor.apvts.getParameter ("vorn");
    const auto setAmount = [&parameter] (double amount)
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) amount));
    };

    setAmount (amountAt (0.0));

    constexpr int blockSize = 1024;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    const int latency = processor.getLatencySamples();

    if (latencyOut != nullptr)
        *latencyOut = latency;

    auto input = SnareSignal (rate, 2).make ((int) frames);

    for (auto& channel : input)
        channel.resize ((size_t) (frames + latency), 0.0f);

    Channels output (2, std::vector<float> ((size_t) frames));
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int64_t position = 0; position < frames + latency; position += blockSize)
    {
        const int n = (int) std::min<int64_t> (blockSize, frames + latency - position);
        buffer.setSize (2, n, false, false, true);
        setAmount (amountAt ((double) (position + n) / rate));

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + position, n);

        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                if (const int64_t aligned = position + i - latency; aligned >= 0)
                    output[(size_t) c][(size_t) aligned] = buffer.getSample (c, i);
    }

    return output;
}

Channels processAtAmount (double rate, int64_t frames, double amount, int* latencyOut = nullptr)
{
    return process (rate, frames, [amount] (double) { return amount; }, latencyOut);
}

struct Difference
{
    double errorDb = 0.0;     // error RMS relative to the reference's RMS
    double referenceDb = 0.0; // the reference's RMS in dBFS
    double peakError = 0.0;
};

Difference compare (const Channels& actual, const Channels& reference, int64_t from, int64_t to)
{
    double errorEnergy = 0.0, referenceEnergy = 0.0, peakError = 0.0;

    for (size_t c = 0; c < reference.size(); ++c)
    {
        for (int64_t i = from; i < to; ++i)
        {
            const double a = actual[c][(size_t) i], r = reference[c][(size_t) i];
            errorEnergy += (a - r) * (a - r);
            referenceEnergy += r * r;
            peakError = std::max (peakError, std::abs (a - r));
        }
    }

    const double count = (double) reference.size() * (double) std::max<int64_t> (1, to - from);
    Difference d;
    d.errorDb = errorEnergy > 0.0 ? 10.0 * std::log10 (errorEnergy / std::max (referenceEnergy, 1e-300)) : -400.0;
    d.referenceDb = 10.0 * std::log10 (std::max (referenceEnergy / count, 1e-300));
    d.peakError = peakError;
    return d;
}

// An export that is silent, not finite or of the wrong size never passes.
bool checkPlayable (const Audio& audio, double rate, int64_t frames, const std::string& what)
{
    if (audio.rate != rate)
        return fail (what + " is at " + std::to_string (audio.rate) + " Hz, expected " + std::to_string (rate));

    if (audio.frames() != frames)
        return fail (what + " has " + std::to_string (audio.frames()) + " frames, expected " + std::to_string (frames));

    double energy = 0.0;

    for (const auto& channel : audio.channels)
    {
        for (const auto x : channel)
        {
            if (! std::isfinite (x))
                return fail (what + " holds a sample that is not finite");

            energy += (double) x * x;
        }
    }

    const double rmsDb = 10.0 * std::log10 (std::max (energy / (2.0 * (double) frames), 1e-300));

    if (rmsDb < -40.0)
        return fail (what + " is silent (RMS " + std::to_string (rmsDb) + " dBFS)");

    return true;
}

int writeSignal (double rate, int64_t frames, const std::string& path)
{
    return writeWav (juce::File (path), SnareSignal (rate, 2).make ((int) frames), rate) ? 0 : 1;
}

int checkRender (const std::string& path, double rate, int64_t frames, double amount, int hostLatency)
{
    Audio exported;

    if (! readExport (path, exported) || ! checkPlayable (exported, rate, frames, path))
        return 1;

    int latency = 0;
    const auto reference = processAtAmount (rate, frames, amount, &latency);
    const auto d = compare (exported.channels, reference, 0, frames);

    std::printf ("amount %g at %g Hz: latency %d (processor %d), error %.1f dB (peak %.3g) on a signal of %.1f dBFS RMS\n",
                 amount, rate, hostLatency, latency, d.errorDb, d.peakError, d.referenceDb);

    if (hostLatency != latency)
        return failed ("the host saw a latency of " + std::to_string (hostLatency) + ", the processor reports "
                     + std::to_string (latency));

    if (d.errorDb > maximumErrorDb)
        return failed ("the export differs from the processor by " + std::to_string (d.errorDb) + " dB");

    return 0;
}

int checkSame (const std::string& firstPath, const std::string& secondPath)
{
    Audio first, second;

    if (! readExport (firstPath, first) || ! readExport (secondPath, second)
        || ! checkPlayable (first, first.rate, first.frames(), firstPath)
        || ! checkPlayable (second, first.rate, first.frames(), secondPath))
        return 1;

    const auto d = compare (second.channels, first.channels, 0, first.frames());
    std::printf ("second export against the first: error %.1f dB (peak %.3g)\n", d.errorDb, d.peakError);

    if (d.errorDb > maximumErrorDb)
        return failed ("the exports differ by " + std::to_string (d.errorDb) + " dB");

    return 0;
}

bool parseLane (const std::string& text, std::vector<std::pair<double, double>>& lane)
{
    for (const auto& point : juce::StringArray::fromTokens (juce::String (text), ",", ""))
    {
        const auto seconds = point.upToFirstOccurrenceOf (":", false, false);
        const auto amount = point.fromFirstOccurrenceOf (":", false, false);

        if (seconds.isEmpty() || amount.isEmpty())
            return false;

        if (! lane.empty() && seconds.getDoubleValue() <= lane.back().first)
            return false;

        lane.emplace_back (seconds.getDoubleValue(), amount.getDoubleValue());
    }

    return lane.size() >= 2;
}

// Peak over RMS of one hit, both channels, in dB.
double crestDb (const Channels& audio, int64_t from, int64_t to)
{
    double peak = 0.0, energy = 0.0;

    for (const auto& channel : audio)
    {
        for (int64_t i = from; i < to; ++i)
        {
            peak = std::max (peak, (double) std::abs (channel[(size_t) i]));
            energy += (double) channel[(size_t) i] * channel[(size_t) i];
        }
    }

    return 20.0 * std::log10 (peak / std::sqrt (energy / (2.0 * (double) (to - from))));
}

int checkAutomation (const std::string& path, double rate, int64_t frames, const std::string& laneText)
{
    std::vector<std::pair<double, double>> lane;

    if (! parseLane (laneText, lane))
        return failed ("cannot read the lane \"" + laneText + "\"");

    Audio exported;

    if (! readExport (path, exported) || ! checkPlayable (exported, rate, frames, path))
        return 1;

    int failures = 0;

    // The flat stretches: where the lane stays at one amount, the export is the processor at that
    // amount. A stretch that follows a ramp is compared from 0.1 s on, when the last value of the
    // ramp has reached the plug-in (once per block), the amount's own 20 ms ramp has ended and the
    // limiter has released what it held before; one that precedes a ramp stops 50 ms early.
    for (size_t i = 0; i + 1 < lane.size(); ++i)
    {
        if (lane[i].second != lane[i + 1].second)
            continue;

        const double start = i == 0 ? 0.0 : lane[i].first + 0.1;
        const double end = i + 2 == lane.size() ? (double) frames / rate : lane[i + 1].first - 0.05;
        const auto from = (int64_t) std::llround (start * rate);
        const auto to = std::min (frames, (int64_t) std::llround (end * rate));

        if (to - from < (int64_t) (hitSpacingSeconds * rate))
        {
            std::printf ("FAIL the flat stretch from %g s to %g s is shorter than a hit\n", start, end);
            ++failures;
            continue;
        }

        const auto reference = processAtAmount (rate, frames, lane[i].second);
        const auto d = compare (exported.channels, reference, from, to);
        std::printf ("flat at %g from %.2f s to %.2f s: error %.1f dB (peak %.3g)\n",
                     lane[i].second, start, end, d.errorDb, d.peakError);

        if (d.errorDb > maximumErrorDb)
        {
            std::printf ("FAIL the flat stretch differs from the processor at %g by %.1f dB\n", lane[i].second, d.errorDb);
            ++failures;
        }
    }

    // Along the whole lane, the export follows the processor with the amount moved block by block
    // as the lane goes: not to the last bit (Ardour's blocks start elsewhere and it may hand over
    // more than one value per block), but far closer than to the processor held at either end.
    const auto alongLane = process (rate, frames, [&lane] (double seconds) { return amountAt (lane, seconds); });
    const auto followDb = compare (exported.channels, alongLane, 0, frames).errorDb;
    const auto lowDb = compare (exported.channels, processAtAmount (rate, frames, lane.front().second), 0, frames).errorDb;
    const auto highDb = compare (exported.channels, processAtAmount (rate, frames, lane.back().second), 0, frames).errorDb;
    std::printf ("whole lane: error %.1f dB against the processor moved along the lane, %.1f dB held at %g, %.1f dB held at %g\n",
                 followDb, lowDb, lane.front().second, highDb, lane.back().second);

    if (followDb > maximumLaneErrorDb || followDb > std::min (lowDb, highDb) - 20.0)
    {
        std::printf ("FAIL the export does not follow the lane\n");
        ++failures;
    }

    // Every hit: the crest factor falls as the amount rises, as in the processor moved along the lane.
    const auto hitLength = (int64_t) std::llround (hitSpacingSeconds * rate);
    double lowAmountCrest = 0.0, highAmountCrest = 0.0;

    for (int64_t from = 0; from + hitLength <= frames; from += hitLength)
    {
        const double amount = amountAt (lane, (double) from / rate);
        const double crest = crestDb (exported.channels, from, from + hitLength);
        const double expected = crestDb (alongLane, from, from + hitLength);
        std::printf ("hit at %.1f s, amount %5.1f: crest %.2f dB, processor along the lane %.2f dB\n",
                     (double) from / rate, amount, crest, expected);

        if (std::abs (crest - expected) > 0.1)
        {
            std::printf ("FAIL the hit's crest is %.2f dB, the processor's %.2f dB\n", crest, expected);
            ++failures;
        }

        if (amount == lane.front().second)
            lowAmountCrest = crest;

        if (amount == lane.back().second)
            highAmountCrest = crest;
    }

    if (lane.front().second < lane.back().second && ! (lowAmountCrest > highAmountCrest + 3.0))
    {
        std::printf ("FAIL the crest at the low amount (%.2f dB) is not well above the one at the high amount (%.2f dB)\n",
                     lowAmountCrest, highAmountCrest);
        ++failures;
    }

    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const std::string mode = argc > 1 ? argv[1] : "";

    if (mode == "signal" && argc == 5)
        return writeSignal (std::atof (argv[2]), std::atoll (argv[3]), argv[4]);

    if (mode == "render" && argc == 7)
        return checkRender (argv[2], std::atof (argv[3]), std::atoll (argv[4]), std::atof (argv[5]), std::atoi (argv[6]));

    if (mode == "same" && argc == 4)
        return checkSame (argv[2], argv[3]);

    if (mode == "automation" && argc == 6)
        return checkAutomation (argv[2], std::atof (argv[3]), std::atoll (argv[4]), argv[5]);

    std::fprintf (stderr,
                  "usage: %s signal <rate> <frames> <file.wav>\n"
                  "       %s render <export.wav> <rate> <frames> <amount> <latency>\n"
                  "       %s same <first.wav> <second.wav>\n"
                  "       %s automation <export.wav> <rate> <frames> <seconds:amount,...>\n",
                  argv[0], argv[0], argv[0], argv[0]);
    return 2;
}
