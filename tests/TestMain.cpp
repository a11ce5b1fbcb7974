#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

   #if JUCE_LINUX || JUCE_BSD
    if (std::getenv ("VORN_TEST_WINDOWS") != nullptr)
    {
        // The tests that open windows run on a bare virtual display (no window manager), where X
        // reports unknown atoms: JUCE takes them as warnings only in what it believes is an
        // application of its own.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    }
    else
    {
        // The other tests draw into images and need no display. With none named JUCE would
        // connect to whatever X server runs at :0 on the machine; a name that names no display
        // keeps every run the same, with or without one.
        setenv ("DISPLAY", "none", 1);
    }
   #endif

    // Components, timers and parameter attachments need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
