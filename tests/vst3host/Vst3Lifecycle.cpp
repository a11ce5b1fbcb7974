/*
 * Drives a loaded plug-in straight through its VST3 component and audio processor interfaces, with
 * no JUCE host in between, and checks two call orders. The first instance processes a snare before
 * setActive and must stay silent, then must sound once activated and processing. Then two fresh
 * instances each take two seconds of loud hits and are restarted, one by setProcessing false and
 * true and one by a full deactivation and activation. Their following output must match bit for
 * bit. Results are counted in the file-wide failures counter that expect updates.
 */
#include "Vst3Lifecycle.h"
#include "HostedPlugin.h"

#include "../support/SnareSignal.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstring>
#include <iostream>

namespace
{
using namespace Steinberg;

// Sample rate used for setup and for every snare signal; 48000 samples is one second.
constexpr double rate = 48000.0;
// Samples per process call; also the maxSamplesPerBlock announced in setupProcessing.
constexpr int blockSize = 480;

// One loaded instance, reached through its component and audio processor interfaces.
struct DirectPlugin
{
    // Sets up processing and activates both stereo buses but never calls setActive, so each caller
    // decides when the component becomes active.
    explicit DirectPlugin (const juce::File& bundle)
    {
        juce::String error;
        hosted = HostedPlugin::load (bundle, error);

        if (hosted == nullptr)
        {
            std::cerr << "cannot load: " << error << std::endl;
            return;
        }

        // The JUCE hosted instance exposes the VST3 component as its platform-specific data.
        component = static_cast<Vst::IComponent*> (hosted->getInstance().getPlatformSpecificData());

        // queryInterface takes a reference on the processor, which the destructor gives back.
        if (component != nullptr)
            component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

        // Without an audio processor the instance is left unconfigured and loaded() reports false.
        if (processor != nullptr)
        {
            Vst::ProcessSetup setup {};
            setup.processMode = Vst::kRealtime;
            setup.symbolicSampleSize = Vst::kSample32;
            setup.maxSamplesPerBlock = blockSize;
            setup.sampleRate = rate;
            processor->setupProcessing (setup);
            component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
            component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        }
    }

    // Runs before the members are destroyed, so the processor reference is released while hosted
    // still holds the instance.
    ~DirectPlugin()
    {
        if (processor != nullptr)
            processor->release();
    }

    bool loaded() const { return processor != nullptr; }

    // Processes the planar stereo audio in blocks, in place.
    void process (std::vector<std::vector<float>>& audio)
    {
        // Needs exactly two channels of equal length; the last block may be shorter, e.g. 1000
        // samples give 480, 480 and 40.
        for (size_t at = 0; at < audio[0].size(); at += blockSize)
        {
            float* channels[2] = { audio[0].data() + at, audio[1].data() + at };
            Vst::AudioBusBuffers in {}, out {};
            in.numChannels = out.numChannels = 2;
            // Input and output share the same channel pointers, so the plug-in writes over the
            // audio it reads.
            in.channelBuffers32 = out.channelBuffers32 = channels;

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = (int32) std::min<size_t> (blockSize, audio[0].size() - at);
            data.numInputs = data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            processor->process (data);
        }
    }

    std::unique_ptr<HostedPlugin> hosted;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
};

// Planar stereo snare hits at the file's rate with the given peak level.
std::vector<std::vector<float>> snare (int numSamples, float peak)
{
    return SnareSignal (rate, 2, peak).make (numSamples);
}

int failures = 0;

void expect (bool condition, const char* what)
{
    std::cout << (condition ? "ok   " : "FAIL ") << what << std::endl;
    failures += condition ? 0 : 1;
}

// The output after two seconds of loud hits and then either a stop and restart of processing
// or a deactivation and activation.
std::vector<std::vector<float>> afterRestart (const juce::File& bundle, bool viaProcessing)
{
    // A fresh instance per call, so neither restart path sees state left by the other.
    DirectPlugin plugin (bundle);

    if (! plugin.loaded())
        return {};

    // Activation comes before setProcessing (true), the usual host order.
    plugin.component->setActive (true);
    plugin.processor->setProcessing (true);
    auto loud = snare ((int) (2 * rate), 1.0f);
    plugin.process (loud);

    // Both paths end with processing on again, so only the way of getting there differs.
    if (viaProcessing)
    {
        plugin.processor->setProcessing (false);
        plugin.processor->setProcessing (true);
    }
    else
    {
        plugin.processor->setProcessing (false);
        plugin.component->setActive (false);
        plugin.component->setActive (true);
        plugin.processor->setProcessing (true);
    }

    // A quieter second of hits after the restart; this is the output that gets compared.
    auto after = snare ((int) rate, 0.5f);
    plugin.process (after);
    plugin.processor->setProcessing (false);
    plugin.component->setActive (false);
    return after;
}
} // namespace

// The first instance lives in its own scope and is released before afterRestart loads two more.
int runVst3LifecycleChecks (const juce::File& bundle)
{
    {
        DirectPlugin plugin (bundle);
        expect (plugin.loaded(), "the component offers an audio processor");

        if (! plugin.loaded())
            return failures;

        // Processing before activation: the plug-in was never prepared.
        auto audio = snare (4 * blockSize, 1.0f);
        // Neither setActive nor setProcessing has been called yet.
        plugin.process (audio);
        bool silent = true;

        // Silence means every sample of both channels is exactly zero, not just quiet.
        for (const auto& channel : audio)
            for (const float x : channel)
                silent = silent && x == 0.0f;

        expect (silent, "processing before activation gives silence");

        // And the instance works normally once activated.
        plugin.component->setActive (true);
        plugin.processor->setProcessing (true);
        auto later = snare ((int) rate, 0.5f);
        plugin.process (later);
        float peak = 0.0f;

        for (const float x : later[0])
            peak = std::max (peak, std::abs (x));

        // Only the left channel is read; the input peak is 0.5, so 0.05 allows for heavy
        // reduction.
        expect (peak > 0.05f, "activated afterwards, it processes");
        plugin.processor->setProcessing (false);
        plugin.component->setActive (false);
    }

    const auto restarted = afterRestart (bundle, true);
    const auto reactivated = afterRestart (bundle, false);
    // An empty result means loading failed, which counts as a mismatch; memcmp demands
    // bit-identical samples on both channels.
    const bool same = ! restarted.empty() && restarted.size() == reactivated.size()
                      && std::memcmp (restarted[0].data(), reactivated[0].data(), restarted[0].size() * sizeof (float)) == 0
                      && std::memcmp (restarted[1].data(), reactivated[1].data(), restarted[1].size() * sizeof (float)) == 0;
    expect (same, "a stop and restart of processing sounds like a deactivation and activation");

    std::cout << (failures == 0 ? "all lifecycle checks passed" : "some lifecycle checks failed") << std::endl;
    return failures;
}
