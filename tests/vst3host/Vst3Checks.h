#pragma once

#include "HostedPlugin.h"

// Checks the built Vorn.vst3 as a VST3 host sees it: what its scan reports, its
// parameters and their texts, the latency it reports at common rates, its saved
// state and the wrapper's "Bypass" parameter; and, on a display, its editor. Prints
// one line per check.
class Vst3Checks
{
public:
    explicit Vst3Checks (juce::File bundleToCheck);

    // Runs every check that needs no display; returns the number that failed.
    int run();

    // Opens and closes the editor in windows of its own; returns the number that failed.
    int runEditorChecks();

    // Opens the editor while a snare plays and reads what its window shows, several times: the
    // stick must be seen moving (Windows only, where windows can be read); pictures go to folder.
    int runEditorPictureChecks (const juce::File& folder);

private:
    void checkThePictureFollowsTheSound (const juce::File& folder);
    void checkEditorOpensAndClosesRepeatedly();
    void checkTwoEditorsAtOnce();
    int summary();

    void checkDescription();
    void checkParameters (HostedPlugin& plugin);
    void checkLatency (HostedPlugin& plugin);
    void checkStateRoundTrip();
    void checkDamagedStatesChangeNothing();
    void checkForeignContentIsDroppedAndSavesLoadAgain();
    void checkLowerCaseRootIsSavedAsSTATE();
    void checkNaNKeepsTheLastValidAmount();
    void checkBypass();

    // Two instances of the plug-in and their "Vorn" parameters (null unless both loaded).
    struct TwoInstances
    {
        std::unique_ptr<HostedPlugin> plugin, other;
        juce::AudioProcessorParameter* vorn;
        juce::AudioProcessorParameter* otherVorn;
    };

    std::unique_ptr<HostedPlugin> load();
    TwoInstances loadTwo();
    void expect (bool condition, const juce::String& what);

    juce::File bundle;
    int failures = 0;
};
