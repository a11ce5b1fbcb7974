// The standalone application's entry point on Linux. The application, its window and its audio
// settings are JUCE's own; this adds two things a Linux desktop expects of it:
// - SIGTERM (session managers), SIGHUP (a closed terminal) and SIGINT quit the way the close
//   button does, so the plug-in state and the audio settings are saved;
// - where a JACK server runs and no audio settings were saved yet, JACK is the device type used
//   (and saved, so the choice stays on the next start);
// - settings that cannot be saved at quit (a read-only file or folder) are reported on standard
//   error and the exit status is 1, however the application was ended.

#include "QuitSignalWatcher.h"
#include "SettingsSaveCheck.h"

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
std::unique_ptr<SettingsSaveCheck> settingsCheck;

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

void checkSettingsSavesAtQuit()
{
    auto* holder = juce::StandalonePluginHolder::getInstance();
    auto* settings = holder != nullptr ? dynamic_cast<juce::PropertiesFile*> (holder->settings.get()) : nullptr;

    if (settings == nullptr)
        return;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
    {
        if (auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
        {
            settingsCheck = std::make_unique<SettingsSaveCheck> (*window, *settings);
            return;
        }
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

    // Run once the application's window and audio devices are set up.
    juce::MessageManager::callAsync (useJackOnFirstStart);
    juce::MessageManager::callAsync (checkSettingsSavesAtQuit);
    return app;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    const auto result = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    settingsCheck = nullptr;
    quitSignals = nullptr;
    return result;
}
