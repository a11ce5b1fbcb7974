#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

   #if JUCE_LINUX || JUCE_BSD
    // The tests that open windows run on a bare virtual display (no window manager), where X
    // reports unknown atoms: JUCE takes them as warnings only in what it believes is an
    // application of its own.
    if (std::getenv ("VORN_TEST_WINDOWS") != nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
   #endif

    // Components, timers and parameter attachments need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
