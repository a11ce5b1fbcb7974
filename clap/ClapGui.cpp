#include "ClapGui.h"

#include "ClapMessageLoop.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// How often JUCE's messages run while the editor is open (the host may choose another period).
constexpr uint32_t messageTimerMilliseconds = 10;

uint32_t toPixelCount (double value) noexcept
{
    return (uint32_t) juce::jlimit (1.0, 1.0e6, std::round (value));
}
} // namespace

//==============================================================================
// Holds the editor at the top left and takes the size of the editor as scaled; this is the
// component that goes into the host's window.
class ClapGui::Window : public juce::Component
{
public:
    Window (juce::AudioProcessor& p, juce::AudioProcessorEditor& e, std::function<void()> onEditorResize)
        : processor (p), editor (&e), editorResized (std::move (onEditorResize))
    {
        setOpaque (true);
        addAndMakeVisible (editor.get());
        editor->setTopLeftPosition (0, 0);
        fitToEditor();
    }

    ~Window() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        processor.editorBeingDeleted (editor.get());
        editor = nullptr;
    }

    juce::AudioProcessorEditor& getEditor() noexcept { return *editor; }

    // Sets the editor's size in its own units (and with it the window's), without telling the host.
    void setEditorSize (juce::Point<int> size)
    {
        const juce::ScopedValueSetter<bool> fromHost (resizingFromHost, true);
        editor->setSize (size.x, size.y);
        fitToEditor();
    }

    void setEditorScale (float scale)
    {
        const juce::ScopedValueSetter<bool> fromHost (resizingFromHost, true);
        const auto size = editor->getBounds();
        editor->setScaleFactor (scale);
        editor->setBounds (size.withPosition (0, 0));
        fitToEditor();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child != editor.get() || resizingFromHost)
            return;

        // The editor changed its own size: the window follows and the host is asked to.
        fitToEditor();
        editorResized();
    }

private:
    void fitToEditor()
    {
        const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
        setSize (juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()));

        // The repaint a resize asks for is mapped onto the native window's size before the
        // change, so the part a window grew by would stay unpainted (black) until something
        // else repaints it: paint the whole window at its new size, now.
        repaint();

        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void()> editorResized;
    bool resizingFromHost = false;
};

//==============================================================================
ClapGui::ClapGui (juce::AudioProcessor& p, const clap_host_t& h, const clap_host_gui_t* hg,
                  const clap_host_timer_support_t* ht)
    : processor (p), host (h), hostGui (hg), hostTimers (ht)
{
}

ClapGui::~ClapGui()
{
    destroy();
}

const char* ClapGui::windowApi() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    return CLAP_WINDOW_API_X11;
   #elif JUCE_WINDOWS
    return CLAP_WINDOW_API_WIN32;
   #else
    return nullptr; // macOS (cocoa) embedding is not written yet
   #endif
}

bool ClapGui::needsHostTimer() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    return true;  // the host owns the main loop: JUCE's messages run from the host's timer
   #else
    return false; // JUCE's messages arrive through the host's own Win32 message loop
   #endif
}

bool ClapGui::isApiSupported (const char* api, bool isFloating) const
{
    return api != nullptr && windowApi() != nullptr && std::strcmp (api, windowApi()) == 0 && ! isFloating
        && processor.hasEditor();
}

bool ClapGui::hostRunsTimers() const noexcept
{
    return hostTimers != nullptr && hostTimers->register_timer != nullptr && hostTimers->unregister_timer != nullptr;
}

bool ClapGui::getPreferredApi (const char** api, bool* isFloating) const
{
    if (api == nullptr || isFloating == nullptr || windowApi() == nullptr)
        return false;

    *api = windowApi();
    *isFloating = false;
    return true;
}

bool ClapGui::create (const char* api, bool isFloating)
{
    // Without the host's timer, where one is needed, JUCE's messages would never run and the
    // editor would stay blank.
    if (window != nullptr || ! isApiSupported (api, isFloating) || (needsHostTimer() && ! hostRunsTimers()))
        return false;

    auto* editor = processor.createEditorIfNeeded();

    if (editor == nullptr)
        return false;

    if (needsHostTimer() && ! hostTimers->register_timer (&host, messageTimerMilliseconds, &timerId))
    {
        processor.editorBeingDeleted (editor);
        delete editor;
        timerId = CLAP_INVALID_ID;
        return false;
    }

    window = std::make_unique<Window> (processor, *editor, [this] { editorResizedItself(); });
    applyEditorScale();
    return true;
}

void ClapGui::destroy()
{
    if (window == nullptr)
        return;

    window = nullptr;

    if (timerId != CLAP_INVALID_ID)
        hostTimers->unregister_timer (&host, timerId);

    timerId = CLAP_INVALID_ID;
}

void ClapGui::onTimer (clap_id id)
{
    if (window != nullptr && id == timerId)
        ClapMessageLoop::dispatchPending();
}

//==============================================================================
double ClapGui::pixelsPerWindowUnit() const
{
    auto& desktop = juce::Desktop::getInstance();

    if (window != nullptr)
        if (auto* peer = window->getPeer())
            return peer->getPlatformScaleFactor() * desktop.getGlobalScaleFactor();

    if (auto* display = desktop.getDisplays().getPrimaryDisplay())
        return display->scale;

    return 1.0;
}

double ClapGui::pixelsPerEditorUnit() const
{
    return hostScale > 0.0 ? hostScale : pixelsPerWindowUnit();
}

void ClapGui::applyEditorScale()
{
    if (window != nullptr)
        window->setEditorScale ((float) (pixelsPerEditorUnit() / pixelsPerWindowUnit()));
}

bool ClapGui::setScale (double scale)
{
    if (! std::isfinite (scale) || scale <= 0.0 || scale > 16.0)
        return false;

    hostScale = scale;

    if (window != nullptr)
    {
        applyEditorScale();

        if (window->isOnDesktop())
            editorResizedItself();
    }

    return true;
}

juce::Point<uint32_t> ClapGui::toPixels (juce::Point<int> editorSize) const
{
    const auto scale = pixelsPerEditorUnit();
    return { toPixelCount (editorSize.x * scale), toPixelCount (editorSize.y * scale) };
}

bool ClapGui::getSize (uint32_t* width, uint32_t* height) const
{
    if (window == nullptr || width == nullptr || height == nullptr)
        return false;

    const auto scale = pixelsPerWindowUnit();
    *width = toPixelCount (window->getWidth() * scale);
    *height = toPixelCount (window->getHeight() * scale);
    return true;
}

bool ClapGui::canResize() const
{
    return window != nullptr && window->getEditor().isResizable();
}

bool ClapGui::getResizeHints (clap_gui_resize_hints_t* hints) const
{
    if (window == nullptr || hints == nullptr)
        return false;

    const auto resizable = canResize();
    const auto* constrainer = window->getEditor().getConstrainer();
    const auto ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;

    hints->can_resize_horizontally = resizable;
    hints->can_resize_vertically = resizable;
    hints->preserve_aspect_ratio = resizable && ratio > 0.0;
    hints->aspect_ratio_width = hints->preserve_aspect_ratio ? toPixelCount (ratio * 10000.0) : 0;
    hints->aspect_ratio_height = hints->preserve_aspect_ratio ? 10000 : 0;
    return true;
}

juce::Point<int> ClapGui::constrainedEditorSize (uint32_t width, uint32_t height) const
{
    auto& editor = window->getEditor();
    const auto scale = pixelsPerEditorUnit();

    juce::Rectangle<int> bounds (0, 0, (int) juce::jlimit (1.0, 1.0e6, std::round (width / scale)),
                                 (int) juce::jlimit (1.0, 1.0e6, std::round (height / scale)));

    if (auto* constrainer = editor.getConstrainer())
        constrainer->checkBounds (bounds, editor.getLocalBounds(), {}, false, false, true, true);

    return { juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()) };
}

bool ClapGui::adjustSize (uint32_t* width, uint32_t* height) const
{
    if (! canResize() || width == nullptr || height == nullptr)
        return false;

    const auto pixels = toPixels (constrainedEditorSize (*width, *height));
    *width = pixels.x;
    *height = pixels.y;
    return true;
}

bool ClapGui::setSize (uint32_t width, uint32_t height)
{
    if (window == nullptr)
        return false;

    uint32_t currentWidth = 0, currentHeight = 0;
    getSize (&currentWidth, &currentHeight);

    if (width == currentWidth && height == currentHeight)
        return true;

    if (! canResize())
        return false;

    // A size the editor cannot take is refused (a pixel of rounding is allowed for).
    const auto editorSize = constrainedEditorSize (width, height);
    const auto pixels = toPixels (editorSize);

    if (std::abs ((int) pixels.x - (int) width) > 1 || std::abs ((int) pixels.y - (int) height) > 1)
        return false;

    window->setEditorSize (editorSize);
    return true;
}

void ClapGui::editorResizedItself()
{
    uint32_t width = 0, height = 0;

    if (hostGui != nullptr && hostGui->request_resize != nullptr && getSize (&width, &height))
        hostGui->request_resize (&host, width, height);
}

//==============================================================================
bool ClapGui::setParent (const clap_window_t* parent)
{
    if (window == nullptr || parent == nullptr || parent->api == nullptr || windowApi() == nullptr
        || std::strcmp (parent->api, windowApi()) != 0 || parent->ptr == nullptr)
        return false;

    window->addToDesktop (0, parent->ptr);
    window->setVisible (true);

    // The window's scale is known now that it has a peer on a display.
    applyEditorScale();
    return window->getPeer() != nullptr;
}

bool ClapGui::show()
{
    if (window == nullptr)
        return false;

    window->setVisible (true);
    return true;
}

bool ClapGui::hide()
{
    if (window == nullptr)
        return false;

    window->setVisible (false);
    return true;
}
