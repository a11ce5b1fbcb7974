#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The gui extension: the processor's editor embedded in a window of the host (X11 on Linux,
// win32 on Windows; floating windows are not offered).
//
// Sizes cross the interface in physical pixels. The editor keeps its own units and is scaled
// by the host's scale (set_scale), so that one editor unit is `scale` physical pixels; without
// a scale from the host the display's own scale applies.
//
// On Linux JUCE's messages and window events are dispatched from a host timer registered while
// the editor exists, so creating the editor there needs a host that offers timer-support. On
// Windows they arrive through the host's own message loop and no timer is asked for.
class ClapGui
{
public:
    ClapGui (juce::AudioProcessor& processor, const clap_host_t& host, const clap_host_gui_t* hostGui,
             const clap_host_timer_support_t* hostTimers);
    ~ClapGui();

    bool isApiSupported (const char* api, bool isFloating) const;
    bool getPreferredApi (const char** api, bool* isFloating) const;
    bool create (const char* api, bool isFloating);
    void destroy();
    bool setScale (double scale);
    bool getSize (uint32_t* width, uint32_t* height) const;
    bool canResize() const;
    bool getResizeHints (clap_gui_resize_hints_t* hints) const;
    bool adjustSize (uint32_t* width, uint32_t* height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t* window);
    bool show();
    bool hide();

    // [main-thread] From the timer-support extension.
    void onTimer (clap_id timerId);

    // The one window API offered here, or null where no embedding is written.
    static const char* windowApi() noexcept;

    // Whether JUCE's messages have to run from a host timer (timer-support) while the editor exists.
    static bool needsHostTimer() noexcept;

private:
    class Window;

    bool hostRunsTimers() const noexcept;
    double pixelsPerWindowUnit() const;
    double pixelsPerEditorUnit() const;
    juce::Point<int> constrainedEditorSize (uint32_t width, uint32_t height) const;
    juce::Point<uint32_t> toPixels (juce::Point<int> editorSize) const;
    void applyEditorScale();
    void editorResizedItself();

    juce::AudioProcessor& processor;
    const clap_host_t& host;
    const clap_host_gui_t* hostGui;
    const clap_host_timer_support_t* hostTimers;

    std::unique_ptr<Window> window;
    clap_id timerId = CLAP_INVALID_ID;
    double hostScale = 0.0; // 0 until the host sets one

    JUCE_DECLARE_NON_COPYABLE (ClapGui)
};
