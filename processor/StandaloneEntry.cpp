// The standalone application's entry point on Linux. The application, its window and its audio
// settings are JUCE's own; this adds two things a Linux desktop expects of it:
// - SIGTERM (session managers), SIGHUP (a closed terminal) and SIGINT quit the way the close
//   button does, so the plug-in state and the audio settings are saved;
// - where a JACK server runs and no audio settings were saved yet, JACK is the device type used
//   (and saved, so the choice stays on the next start).

#include "QuitSignalWatcher.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

// JUCE's standalone application, defined by its wrapper.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
const juce::String jackTypeName ("JACK");

std::unique_ptr<QuitSignalWatcher> quitSignals;

bool jackServerIsRunning (juce::AudioDeviceManager& devices)
{
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == jackTypeName)
            return ! type->getDeviceNames (false).isEmpty() || ! type->getDeviceNames (true).isEmpty();

    return false;
}

void useJackOnFirstStart()
{
    auto* holder = juce::StandalonePluginHolder::getInstance();

    if (holder == nullptr || holder->settings.get() == nullptr || holder->settings->containsKey ("audioSetup"))
        return;

    auto& devices = holder->deviceManager;

    if (! jackServerIsRunning (devices))
        return;

    // Opened as the user's own choice, so that the settings keep it.
    if (devices.getCurrentAudioDeviceType() != jackTypeName)
    {
        devices.setCurrentAudioDeviceType (jackTypeName, true);
    }
    else
    {
        const auto setup = devices.getAudioDeviceSetup();
        devices.closeAudioDevice();
        devices.setAudioDeviceSetup (setup, true);
    }
}

void quitAsTheCloseButtonDoes()
{
    // JUCE's standalone application saves the plug-in state here before it quits.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

juce::JUCEApplicationBase* createApplication()
{
    // JUCE is initialised by now (its SIGINT handler is installed and replaced here).
    auto* app = juce_CreateApplication();
    quitSignals = std::make_unique<QuitSignalWatcher> (quitAsTheCloseButtonDoes);

    // Runs once the application's window and audio devices are set up.
    juce::MessageManager::callAsync (useJackOnFirstStart);
    return app;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    const auto result = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    quitSignals = nullptr;
    return result;
}
