#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Watches the standalone application's main window and, as it goes at quit (after JUCE's
// window and plug-in holder have put their last values into the settings), saves the
// settings once more and reports a failure: a line on standard error and exit status 1.
// JUCE's own saves ignore failures, so an unwritable settings file or folder would
// otherwise lose the session's changes without a word.
class SettingsSaveCheck : private juce::ComponentListener
{
public:
    SettingsSaveCheck (juce::Component& mainWindow, juce::PropertiesFile& settingsToSave);
    ~SettingsSaveCheck() override;

    SettingsSaveCheck (const SettingsSaveCheck&) = delete;
    SettingsSaveCheck& operator= (const SettingsSaveCheck&) = delete;

private:
    void componentBeingDeleted (juce::Component& window) override;

    juce::Component* watched;
    juce::PropertiesFile& settings;
};
