#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <cstdlib>
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

   #if JUCE_LINUX || JUCE_BSD
    // These tests draw into images and need no display. With none named JUCE would connect to
    // whatever X server runs at :0 on the machine; a name that names no display keeps every
    // run the same, with or without one.
    setenv ("DISPLAY", "none", 1);
   #endif

    // Components, timers and parameter attachments need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
