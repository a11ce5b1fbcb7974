#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kd
{

// Keeps the windows of this module repainting where the display sends no vertical blanks.
//
// JUCE on Windows holds every repaint of a window until the next vertical blank of its
// display. Wine never delivers one, so there a window would show its first picture and
// nothing after it. The pump listens for the vertical blanks of every window of the module
// (the editor, popup menus, dialogs) and, for each window that has had none for a while,
// paints what is pending from its own timer at the display's rate. A window whose vertical
// blanks arrive is left alone from the next tick on.
class RepaintPump : private juce::Timer
{
public:
    RepaintPump();
    ~RepaintPump() override;

    // The module's one pump, shared by every editor that holds it and gone with the last
    // holder, on the platforms that need one (Windows); null elsewhere.
    static std::shared_ptr<RepaintPump> getShared();

    // One step of the timer: follows the windows opened since the last step, forgets those
    // closed, and paints the pending repaints of every window whose display has been quiet
    // (of a window that is not opaque only on every twelfth step). Returns how many windows
    // it painted.
    int tick();

    // Whether the last step found a window without vertical blanks.
    bool isPumping() const noexcept { return pumping; }

    int numWindowsFollowed() const noexcept { return (int) followers.size(); }

    // A window with no vertical blank for this long is painted by the pump.
    static constexpr double quietMilliseconds = 200.0;

    // How often the pump looks for quiet windows while every window has vertical blanks.
    static constexpr int watchMilliseconds = 100;

private:
    class Follower;

    void timerCallback() override;
    int pumpMilliseconds() const;

    std::vector<std::unique_ptr<Follower>> followers;
    bool pumping = false;
    int ticks = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RepaintPump)
    JUCE_DECLARE_NON_COPYABLE (RepaintPump)
};

} // namespace kd
