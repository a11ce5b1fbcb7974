#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A desktop window that exists only inside this process: it needs no display, and the mouse
// events a test gives it go through JUCE's own mouse handling as a user's do: the main mouse
// source finds the component under the pointer by hit testing, sends enter and exit as the
// pointer moves between components, and delivers presses and releases to whatever is on top.
// isMouseOver() then answers as it would on a screen.
//
// Without a display JUCE's cursor calls do nothing; the window has no native handle.
class HeadlessWindow : public juce::Component
{
public:
    // Holds `content` at its current size, at the window's origin.
    explicit HeadlessWindow (juce::Component& content)
    {
        setBounds (content.getLocalBounds());
        content.setTopLeftPosition (0, 0);
        addAndMakeVisible (content);
        setVisible (true);
        addToDesktop (0);
    }

    ~HeadlessWindow() override
    {
        moveMouseTo ({ -100.0f, -100.0f });
        removeFromDesktop();
        removeAllChildren();
    }

    // The pointer moves to a point in the window (outside it when the point is).
    void moveMouseTo (juce::Point<float> position) { send (position, juce::ModifierKeys()); }

    // A left click at a point in the window: moved there, pressed and released.
    void clickAt (juce::Point<float> position)
    {
        moveMouseTo (position);
        send (position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        send (position, juce::ModifierKeys());
    }

private:
    class Peer : public juce::ComponentPeer
    {
    public:
        Peer (juce::Component& owner, int flags) : juce::ComponentPeer (owner, flags) {}

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        using juce::ComponentPeer::localToGlobal;
        using juce::ComponentPeer::globalToLocal;
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return true; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return true; }
        void grabFocus() override {}
        void repaint (const juce::Rectangle<int>&) override {}
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    private:
        juce::Rectangle<int> bounds;
    };

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new Peer (*this, styleFlags); }

    void send (juce::Point<float> position, juce::ModifierKeys buttons)
    {
        // Events far enough apart in time that no two clicks make a double click.
        eventTime += 1000;
        juce::ModifierKeys::currentModifiers = buttons;

        if (auto* peer = getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    eventTime);
    }

    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
