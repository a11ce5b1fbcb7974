#include "HostedPlugin.h"
#include "Vst3Checks.h"
#include "Vst3Lifecycle.h"

#include "../common/RenderFile.h"
#include "../common/RenderPlan.h"
#include "../support/SnareSignal.h"

#include <iostream>

namespace
{
// Runs the render plan at each rate on one instance (prepared again for each rate,
// as a host does when its rate changes) and writes what came out.
int render (const juce::File& bundle, const juce::File& outputFile)
{
    juce::String error;
    auto plugin = HostedPlugin::load (bundle, error);

    if (plugin == nullptr)
    {
        std::cerr << "cannot load " << bundle.getFullPathName() << ": " << error << std::endl;
        return 1;
    }

    std::vector<RenderRecord> records;

    for (const auto rate : RenderPlan::sampleRates)
    {
        plugin->prepare (rate, RenderPlan::maximumBlockSize);

        RenderRecord record;
        record.sampleRate = rate;
        record.latencySamples = plugin->getInstance().getLatencySamples();
        record.input = SnareSignal::generate (rate, RenderPlan::lengthInSamples (rate));
        record.output = record.input;

        int start = 0;

        for (const auto& step : RenderPlan::forSampleRate (rate))
        {
            if (step.setsAmount)
                plugin->setAmount (step.amount);

            plugin->setBypassed (step.bypassed);
            plugin->process (record.output, start, step.numSamples);
            start += step.numSamples;
        }

        records.push_back (std::move (record));
    }

    if (! RenderFile::write (outputFile.getFullPathName().toStdString(), records))
    {
        std::cerr << "cannot write " << outputFile.getFullPathName() << std::endl;
        return 1;
    }

    return 0;
}

int usage()
{
    std::cerr << "usage: VornVst3Host check <Vorn.vst3>\n"
                 "       VornVst3Host editor <Vorn.vst3>   (needs a display)\n"
                 "       VornVst3Host editor-pictures <Vorn.vst3> <folder>   (Windows, needs a display)\n"
                 "       VornVst3Host lifecycle <Vorn.vst3>\n"
                 "       VornVst3Host render <Vorn.vst3> <output file>" << std::endl;
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() < 2)
        return usage();

    // Windows on a display with no window manager: JUCE then takes X errors (such as an
    // unknown atom) as warnings only when it thinks it runs an application of its own.
    if (args[0].startsWith ("editor"))
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // The hosted plug-in's wrapper talks to this program through the message loop.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

    if (args[0] == "check")
        return Vst3Checks (bundle).run() == 0 ? 0 : 1;

    if (args[0] == "editor")
        return Vst3Checks (bundle).runEditorChecks() == 0 ? 0 : 1;

    if (args[0] == "editor-pictures" && args.size() == 3)
        return Vst3Checks (bundle).runEditorPictureChecks (juce::File::getCurrentWorkingDirectory().getChildFile (args[2])) == 0 ? 0 : 1;

    if (args[0] == "lifecycle")
        return runVst3LifecycleChecks (bundle) == 0 ? 0 : 1;

    if (args[0] == "render" && args.size() == 3)
        return render (bundle, juce::File::getCurrentWorkingDirectory().getChildFile (args[2]));

    return usage();
}
