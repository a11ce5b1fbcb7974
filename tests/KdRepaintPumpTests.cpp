#include "KdTestSupport.h"

#include "kd/EditorBase.h"
#include "kd/RepaintPump.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
// Real windows need a display: always there on Windows (and under Wine); on Linux the tests
// run on a virtual display of their own (ctest's KdRepaintPump.Windows) and skip elsewhere.
bool canOpenWindows()
{
   #if JUCE_WINDOWS
    return true;
   #else
    return std::getenv ("DISPLAY") != nullptr && std::getenv ("VORN_TEST_WINDOWS") != nullptr;
   #endif
}

#define SKIP_WITHOUT_WINDOWS() \
    if (! canOpenWindows()) \
        GTEST_SKIP() << "opens windows: runs on a display of its own (ctest -R KdRepaintPump)"

// A window of its own that counts its paints.
struct CountingWindow : public juce::Component
{
    explicit CountingWindow (bool opaque = true)
    {
        setOpaque (opaque);
        setBounds (40, 40, 200, 150);
        addToDesktop (0);
        setVisible (true);
    }

    ~CountingWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkslategrey);
    }

    int paints = 0;
};

void runMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// No message runs meanwhile: neither the platform's vertical blanks nor the pump's timer.
void waitWithoutMessages (double milliseconds)
{
    std::this_thread::sleep_for (std::chrono::microseconds ((long long) (milliseconds * 1000.0)));
}

// The window has been shown and has painted whatever showing it asked for.
void settle (CountingWindow& window)
{
    for (int i = 0; i < 50 && window.paints == 0; ++i)
        runMessages (20);

    runMessages (200);
}
} // namespace

TEST (RepaintPump, PaintsWhatIsPendingInAWindowThatHadNoVerticalBlank)
{
    SKIP_WITHOUT_WINDOWS();
    CountingWindow window;
    settle (window);
    ASSERT_GT (window.paints, 0);

    // Created now, the pump has seen no vertical blank of the window; no message runs from here on.
    kd::RepaintPump pump;
    window.paints = 0;
    window.repaint();
    EXPECT_EQ (window.paints, 0) << "a repaint only asks; it paints on the next vertical blank";

    EXPECT_EQ (pump.tick(), 1);
    EXPECT_EQ (window.paints, 1);
    EXPECT_TRUE (pump.isPumping());
    EXPECT_EQ (pump.numWindowsFollowed(), 1);

    // Nothing pending: a step paints nothing new.
    pump.tick();
    EXPECT_EQ (window.paints, 1);
}

#if JUCE_LINUX || JUCE_BSD
// JUCE's Linux windows send vertical blanks from a timer at the display's rate, which lets the
// pump's two states be seen with real windows here. (Under Wine none arrive: the Windows tests
// there show the pump at work.)
TEST (RepaintPump, LeavesAWindowAloneWhileItsVerticalBlanksArriveAndTakesOverWhenTheyStop)
{
    SKIP_WITHOUT_WINDOWS();
    CountingWindow window;
    settle (window);

    kd::RepaintPump pump;
    runMessages (400); // the window's vertical blanks and the pump's own timer
    EXPECT_EQ (pump.numWindowsFollowed(), 1);
    EXPECT_FALSE (pump.isPumping());

    // A repaint between two vertical blanks is the window's own business, not the pump's.
    window.paints = 0;
    window.repaint();
    EXPECT_EQ (pump.tick(), 0);
    EXPECT_EQ (window.paints, 0);
    EXPECT_FALSE (pump.isPumping());

    // The messages stop, and with them the vertical blanks: after a quiet while the pump paints.
    waitWithoutMessages (kd::RepaintPump::quietMilliseconds + 50.0);
    EXPECT_EQ (pump.tick(), 1);
    EXPECT_EQ (window.paints, 1);
    EXPECT_TRUE (pump.isPumping());

    // As soon as vertical blanks arrive again it stops.
    runMessages (200);
    EXPECT_FALSE (pump.isPumping());
    window.repaint();
    const auto paints = window.paints;
    EXPECT_EQ (pump.tick(), 0);
    EXPECT_EQ (window.paints, paints);
}
#endif

TEST (RepaintPump, FollowsWindowsAsTheyOpenAndForgetsThemWhenTheyClose)
{
    SKIP_WITHOUT_WINDOWS();
    auto first = std::make_unique<CountingWindow>();
    kd::RepaintPump pump;
    pump.tick();
    EXPECT_EQ (pump.numWindowsFollowed(), 1);

    // A window that opens later (a menu, a dialog) is followed from the next step on.
    CountingWindow second;
    settle (second);
    second.paints = 0;
    second.repaint();
    waitWithoutMessages (kd::RepaintPump::quietMilliseconds + 50.0);
    pump.tick();
    EXPECT_EQ (pump.numWindowsFollowed(), 2);
    EXPECT_EQ (second.paints, 1);

    first = nullptr;
    pump.tick();
    EXPECT_EQ (pump.numWindowsFollowed(), 1);
}

TEST (RepaintPump, PaintsWindowsThatAreNotOpaqueAtAFewFramesASecond)
{
    SKIP_WITHOUT_WINDOWS();
    // On Windows such a window (a drop shadow) is painted whole each time it is asked to, pending or
    // not; elsewhere only what is pending is painted.
    CountingWindow window (false);
    settle (window);

    kd::RepaintPump pump;
    window.paints = 0;

    for (int i = 0; i < 24; ++i)
    {
        window.repaint();
        pump.tick();
    }

    EXPECT_GE (window.paints, 1);
    EXPECT_LE (window.paints, 2);
    EXPECT_TRUE (pump.isPumping());
}

TEST (RepaintPump, GoesWithoutATraceWhileItsWindowsStay)
{
    SKIP_WITHOUT_WINDOWS();
    CountingWindow window;
    settle (window);

    {
        kd::RepaintPump pump;
        pump.tick();
        ASSERT_EQ (pump.numWindowsFollowed(), 1);
    }

    // The window no longer calls the pump that is gone (a dangling listener would crash here),
    // and it still repaints as its platform has it do.
    window.paints = 0;
    window.repaint();
    kd::RepaintPump other;
    EXPECT_EQ (other.tick(), 1);
    runMessages (100);
    EXPECT_GE (window.paints, 1);
}

TEST (RepaintPump, EditorsShareOnePumpWhereThePlatformNeedsIt)
{
    kdtest::TestProcessor processor;
    std::weak_ptr<kd::RepaintPump> seen;

    {
        kd::EditorBase a (processor, 560, 420);
        kd::EditorBase b (processor, 560, 420);

       #if JUCE_WINDOWS
        ASSERT_NE (a.repaintPump, nullptr);
        EXPECT_EQ (a.repaintPump, b.repaintPump);
        EXPECT_EQ (a.repaintPump, kd::RepaintPump::getShared());
       #else
        EXPECT_EQ (a.repaintPump, nullptr);
        EXPECT_EQ (b.repaintPump, nullptr);
        EXPECT_EQ (kd::RepaintPump::getShared(), nullptr);
       #endif
        seen = a.repaintPump;
    }

    // Gone with the last editor, timer and all.
    EXPECT_TRUE (seen.expired());
}
