// Writes what VornProcessor, driven directly the way JUCE's own wrappers drive it, makes of a
// scenario, so that the CLAP host test can compare the plug-in with it:
//
//   VornClapReference audio <rate> <channels> <seed> <frames> <output file>
//       the processed snare signal, channel after channel, as raw 32-bit floats
//   VornClapReference state <value> <output file>
//       the processor's saved state with the parameter at <value>

#include "ClapScenario.h"
#include "processor/VornProcessor.h"
#include "support/SnareSignal.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
void setParameter (VornProcessor& processor, double value)
{
    auto& parameter = *processor.apvts.getParameter ("vorn");
    parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) value));
}

bool writeFile (const std::string& path, const void* data, size_t size)
{
    std::ofstream file (path, std::ios::binary);
    file.write (static_cast<const char*> (data), (std::streamsize) size);
    return file.good();
}

int writeAudio (double rate, int channels, uint64_t seed, int64_t frames, const std::string& path)
{
    VornProcessor processor;

    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());

        if (! processor.setBusesLayout (mono))
            return 1;
    }

    constexpr int maxBlock = 4096;
    processor.setRateAndBufferSizeDetails (rate, maxBlock);
    processor.prepareToPlay (rate, maxBlock);

    auto input = SnareSignal (rate, channels).make ((int) frames);
    std::vector<float> output ((size_t) (channels * frames));
    juce::AudioBuffer<float> buffer (channels, maxBlock);
    juce::MidiBuffer midi;
    int64_t position = 0;

    for (const auto& block : ClapScenario::makeBlocks (seed, frames))
    {
        for (const auto& change : block.changes)
            setParameter (processor, change.value);

        buffer.setSize (channels, (int) block.frames, false, false, true);

        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + position, (int) block.frames);

        processor.processBlock (buffer, midi);

        for (int c = 0; c < channels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + block.frames,
                       output.data() + c * frames + position);

        position += block.frames;
    }

    return writeFile (path, output.data(), output.size() * sizeof (float)) ? 0 : 1;
}

int writeState (double value, const std::string& path)
{
    VornProcessor processor;
    setParameter (processor, value);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return writeFile (path, state.getData(), state.getSize()) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const std::string mode = argc > 1 ? argv[1] : "";

    if (mode == "audio" && argc == 7)
        return writeAudio (std::atof (argv[2]), std::atoi (argv[3]), std::strtoull (argv[4], nullptr, 10),
                           std::atoll (argv[5]), argv[6]);

    if (mode == "state" && argc == 4)
        return writeState (std::atof (argv[2]), argv[3]);

    std::fprintf (stderr, "usage: %s audio <rate> <channels> <seed> <frames> <file> | state <value> <file>\n", argv[0]);
    return 2;
}
