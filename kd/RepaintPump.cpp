#include "RepaintPump.h"

#include <algorithm>
#include <optional>

namespace kd
{
namespace
{
// Windows that are not opaque are painted on every this many steps only.
constexpr int seeThroughTickDivider = 12;

// A window is named by its peer and the peer's id: a new window may reuse a closed one's address.
bool isLivePeer (const juce::ComponentPeer* peer, juce::uint32 id) noexcept
{
    return juce::ComponentPeer::isValidPeer (peer) && peer->getUniqueID() == id;
}
} // namespace

//==============================================================================
// Listens to one window's vertical blanks and remembers when the last one came.
class RepaintPump::Follower : public juce::ComponentPeer::VBlankListener
{
public:
    explicit Follower (juce::ComponentPeer& p) : peer (&p), peerId (p.getUniqueID())
    {
        p.addVBlankListener (this);
    }

    ~Follower() override
    {
        if (isAlive())
            peer->removeVBlankListener (this);
    }

    bool isAlive() const noexcept { return isLivePeer (peer, peerId); }

    bool follows (const juce::ComponentPeer& p) const noexcept { return peer == &p && peerId == p.getUniqueID(); }

    // No vertical blank yet, or none for a while.
    bool isQuiet (double nowMs) const noexcept
    {
        return ! lastVBlankMs.has_value() || nowMs - *lastVBlankMs > quietMilliseconds;
    }

    void onVBlank() override { lastVBlankMs = juce::Time::getMillisecondCounterHiRes(); }

    juce::ComponentPeer* const peer;
    const juce::uint32 peerId;

private:
    std::optional<double> lastVBlankMs;

    JUCE_DECLARE_NON_COPYABLE (Follower)
};

//==============================================================================
RepaintPump::RepaintPump()
{
    startTimer (pumpMilliseconds());
}

RepaintPump::~RepaintPump()
{
    stopTimer();
}

std::shared_ptr<RepaintPump> RepaintPump::getShared()
{
   #if JUCE_WINDOWS
    // Editors come and go on the message thread only.
    static std::weak_ptr<RepaintPump> shared;

    if (auto live = shared.lock())
        return live;

    std::shared_ptr<RepaintPump> fresh (new RepaintPump());
    shared = fresh;
    return fresh;
   #else
    // JUCE's other platforms repaint on their own.
    return nullptr;
   #endif
}

void RepaintPump::timerCallback()
{
    tick();
}

int RepaintPump::tick()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    followers.erase (std::remove_if (followers.begin(), followers.end(), [] (const auto& f) { return ! f->isAlive(); }),
                     followers.end());

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (std::none_of (followers.begin(), followers.end(), [peer] (const auto& f) { return f->follows (*peer); }))
                followers.push_back (std::make_unique<Follower> (*peer));

    // A window that is not opaque (a drop shadow, say) is painted whole whenever it is asked to
    // paint what is pending, whether anything is or not; JUCE repaints it itself when it changes
    // size. Such windows are painted at a few frames a second only.
    ticks = (ticks + 1) % seeThroughTickDivider;
    const bool paintSeeThroughWindows = ticks == 0;
    std::vector<std::pair<juce::ComponentPeer*, juce::uint32>> quiet;
    bool anyQuiet = false;

    for (const auto& f : followers)
    {
        if (! f->isQuiet (now))
            continue;

        anyQuiet = true;

        if (paintSeeThroughWindows || f->peer->getComponent().isOpaque())
            quiet.emplace_back (f->peer, f->peerId);
    }

    pumping = anyQuiet;
    const auto interval = pumping ? pumpMilliseconds() : watchMilliseconds;

    if (getTimerInterval() != interval)
        startTimer (interval);

    // Painting may deliver messages sent to a window, which can close windows or even
    // release the last hold on this pump: only the list taken above is used from here on.
    const juce::WeakReference<RepaintPump> self (this);
    int painted = 0;

    for (const auto& [peer, id] : quiet)
    {
        if (! isLivePeer (peer, id))
            continue;

        peer->performAnyPendingRepaintsNow();
        ++painted;

        if (self == nullptr)
            break;
    }

    return painted;
}

int RepaintPump::pumpMilliseconds() const
{
    double hz = 60.0;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        if (display->verticalFrequencyHz.has_value() && *display->verticalFrequencyHz >= 20.0)
            hz = *display->verticalFrequencyHz;

    return juce::jlimit (4, 50, juce::roundToInt (1000.0 / hz));
}

} // namespace kd
