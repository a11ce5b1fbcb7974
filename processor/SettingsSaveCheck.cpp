/*
 * Listens to one window. When that window is being deleted, it detaches itself and saves the
 * properties file. If the save fails, it prints a line on standard error and sets exit status 1.
 */
#include "SettingsSaveCheck.h"

#include <cstdio>

SettingsSaveCheck::SettingsSaveCheck (juce::Component& mainWindow, juce::PropertiesFile& settingsToSave)
    : watched (&mainWindow), settings (settingsToSave)
{
    watched->addComponentListener (this);
}

SettingsSaveCheck::~SettingsSaveCheck()
{
    if (watched != nullptr)
        watched->removeComponentListener (this);
}

void SettingsSaveCheck::componentBeingDeleted (juce::Component& window)
{
    window.removeComponentListener (this);
    // Cleared so the destructor does not try to remove the listener a second time.
    watched = nullptr;

    // JUCE saves again after this (and fails again): this save is the one that is checked.
    if (settings.saveIfNeeded())
        return;

    auto* app = juce::JUCEApplicationBase::getInstance();
    const auto name = app != nullptr ? app->getApplicationName() : juce::String ("Vorn");
    std::fprintf (stderr, "%s: could not save the settings to %s; the changes of this session are lost\n",
                  name.toRawUTF8(), settings.getFile().getFullPathName().toRawUTF8());
    std::fflush (stderr);

    // Without an application instance, the failure is only printed.
    if (app != nullptr)
        app->setApplicationReturnValue (1);
}
