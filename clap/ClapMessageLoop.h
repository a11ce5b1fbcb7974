#pragma once

// JUCE's message loop inside a host's process. On Linux the host owns the main loop, so the
// plug-in runs JUCE's pending messages and window-system events from the host's timer.
struct ClapMessageLoop
{
    // [main-thread] Dispatches what is pending and returns; never waits.
    static void dispatchPending();
};
