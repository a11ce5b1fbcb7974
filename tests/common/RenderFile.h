/*
 * Saves a list of render records as one flat little-endian byte image and loads it back. write
 * builds the whole image in memory before touching the file: a magic word, the record count, then
 * for each record the sample rate's raw 64 bits, the latency, and the input and output channel
 * blocks. read loads the file in one go and walks it with Reader, which checks the bytes left
 * before every field. A bad magic, an out-of-range count or a short file makes read return false,
 * possibly leaving records resized and partly filled.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// What one run of the render plan at one sample rate produced in a host: the
// latency the host learned, and the input and output samples (planar channels).
struct RenderRecord
{
    double sampleRate = 0.0;
    // -1 stands for a latency the host never reported, and it round-trips like any other value.
    int latencySamples = -1;
    std::vector<std::vector<float>> input;
    std::vector<std::vector<float>> output;
};

// A little-endian file of render records, written by the plug-in host and the engine check and
// read by the tests that compare it with the processor's own output. Plain C++, so that programs
// without JUCE read and write it too.
class RenderFile
{
public:
    static bool write (const std::string& path, const std::vector<RenderRecord>& records)
    {
        std::vector<unsigned char> bytes;
        putInt (bytes, magic);
        putInt (bytes, (int) records.size());

        for (const auto& record : records)
        {
            std::uint64_t rateBits;
            // Copying the raw bits keeps the rate exact, so 44100.0 reads back identical rather
            // than as a decimal approximation.
            std::memcpy (&rateBits, &record.sampleRate, sizeof rateBits);
            putBits (bytes, rateBits, 8);
            putInt (bytes, record.latencySamples);
            putChannels (bytes, record.input);
            putChannels (bytes, record.output);
        }

        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
        out.close();
        return ! out.fail();
    }

    // Returns false for a missing, foreign or truncated file.
    static bool read (const std::string& path, std::vector<RenderRecord>& records)
    {
        std::ifstream in (path, std::ios::binary);

        if (! in)
            return false;

        const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        Reader r { bytes };
        int found = 0, count = 0;

        // Record counts above 64 are refused before records is resized, so a corrupt count cannot
        // trigger a huge allocation.
        if (! r.getInt (found) || found != magic || ! r.getInt (count) || count < 0 || count > 64)
            return false;

        records.assign ((size_t) count, {});

        for (auto& record : records)
        {
            std::uint64_t rateBits = 0;

            if (! r.getBits (rateBits, 8) || ! r.getInt (record.latencySamples)
                || ! r.getChannels (record.input) || ! r.getChannels (record.output))
                return false;

            std::memcpy (&record.sampleRate, &rateBits, sizeof rateBits);
        }

        return true;
    }

private:
    static constexpr int magic = 0x444e5256; // "VRND"

    static void putBits (std::vector<unsigned char>& bytes, std::uint64_t bits, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes.push_back ((unsigned char) (bits >> (8 * i)));
    }

    static void putInt (std::vector<unsigned char>& bytes, int x) { putBits (bytes, (std::uint32_t) x, 4); }

    static void putChannels (std::vector<unsigned char>& bytes, const std::vector<std::vector<float>>& channels)
    {
        putInt (bytes, (int) channels.size());
        // Only the front channel's length is stored, so the reader expects every channel in the
        // block to have that same length.
        putInt (bytes, channels.empty() ? 0 : (int) channels.front().size());

        for (const auto& channel : channels)
            for (const auto x : channel)
            {
                std::uint32_t bits;
                std::memcpy (&bits, &x, sizeof bits);
                putBits (bytes, bits, 4);
            }
    }

    struct Reader
    {
        const std::vector<unsigned char>& bytes;
        size_t position = 0;

        bool getBits (std::uint64_t& bits, int count)
        {
            // position never passes bytes.size(), so this unsigned subtraction cannot wrap.
            if (bytes.size() - position < (size_t) count)
                return false;

            bits = 0;

            for (int i = 0; i < count; ++i)
                bits |= (std::uint64_t) bytes[position++] << (8 * i);

            return true;
        }

        bool getInt (int& x)
        {
            std::uint64_t bits = 0;

            if (! getBits (bits, 4))
                return false;

            // The uint32 step restores negative values: -1 is written as four 0xFF bytes and reads
            // back as -1.
            x = (int) (std::uint32_t) bits;
            return true;
        }

        bool getChannels (std::vector<std::vector<float>>& channels)
        {
            int numChannels = 0, numSamples = 0;

            // The size check runs before any allocation; for example, 8 channels of 1000 samples
            // need 32,000 bytes still unread.
            if (! getInt (numChannels) || ! getInt (numSamples) || numChannels < 0 || numChannels > 8 || numSamples < 0
                || (std::uint64_t) numChannels * (std::uint64_t) numSamples * 4 > bytes.size() - position)
                return false;

            channels.assign ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

            for (auto& channel : channels)
                for (auto& x : channel)
                {
                    std::uint64_t bits = 0;
                    // The result is not checked because the size test above has already guaranteed
                    // enough bytes for every sample.
                    getBits (bits, 4);
                    const auto word = (std::uint32_t) bits;
                    std::memcpy (&x, &word, sizeof x);
                }

            return true;
        }
    };
};
