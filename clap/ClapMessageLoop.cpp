#include "ClapMessageLoop.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// JUCE's own single step of its Linux event loop (defined in juce_events).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

void ClapMessageLoop::dispatchPending()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return;

    if (! messageManager->isThisTheMessageThread())
        messageManager->setCurrentThreadAsMessageThread();

    // Bounded, so that messages which keep posting new ones cannot hold the host's thread.
    for (int round = 0; round < 64; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
   #endif
}
