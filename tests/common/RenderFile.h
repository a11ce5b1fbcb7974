#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What one run of the render plan at one sample rate produced in a host: the
// latency the host learned, and the input and output samples (planar channels).
struct RenderRecord
{
    double sampleRate = 0.0;
    int latencySamples = -1;
    std::vector<std::vector<float>> input;
    std::vector<std::vector<float>> output;
};

// A little-endian file of render records, written by the plug-in host and read
// by the tests that compare it with the processor's own output.
class RenderFile
{
public:
    static bool write (const juce::File& file, const std::vector<RenderRecord>& records)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return false;

        out.writeInt (magic);
        out.writeInt ((int) records.size());

        for (const auto& record : records)
        {
            out.writeDouble (record.sampleRate);
            out.writeInt (record.latencySamples);
            writeChannels (out, record.input);
            writeChannels (out, record.output);
        }

        out.flush();
        return out.getStatus().wasOk();
    }

    // Returns false for a missing, foreign or truncated file.
    static bool read (const juce::File& file, std::vector<RenderRecord>& records)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk() || in.readInt() != magic)
            return false;

        const int count = in.readInt();

        if (count < 0 || count > 64)
            return false;

        records.assign ((size_t) count, {});

        for (auto& record : records)
        {
            record.sampleRate = in.readDouble();
            record.latencySamples = in.readInt();

            if (! readChannels (in, record.input) || ! readChannels (in, record.output))
                return false;
        }

        return true;
    }

private:
    static constexpr int magic = 0x444e5256; // "VRND"

    static void writeChannels (juce::OutputStream& out, const std::vector<std::vector<float>>& channels)
    {
        out.writeInt ((int) channels.size());
        out.writeInt (channels.empty() ? 0 : (int) channels.front().size());

        for (const auto& channel : channels)
            for (const auto x : channel)
                out.writeFloat (x);
    }

    static bool readChannels (juce::InputStream& in, std::vector<std::vector<float>>& channels)
    {
        const int numChannels = in.readInt();
        const int numSamples = in.readInt();

        if (numChannels < 0 || numChannels > 8 || numSamples < 0
            || (juce::int64) numChannels * numSamples * 4 > in.getNumBytesRemaining())
            return false;

        channels.assign ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

        for (auto& channel : channels)
            for (auto& x : channel)
                x = in.readFloat();

        return true;
    }
};
