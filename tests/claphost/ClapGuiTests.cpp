// The editor embedded in a window of our own on a real X server (run under xvfb-run).

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

namespace
{
// Counts X errors other than the tolerated BadAtom case; SetUp resets it, and each test expects it
// to be zero at its end.
int xErrors = 0;

// Installed with XSetErrorHandler, so it runs for every asynchronous X error on any connection in
// the process; Xlib ignores the value it returns.
int recordXError (Display* display, XErrorEvent* event)
{
    // On a bare X server with no desktop, JUCE reads and writes window-manager properties whose
    // atoms nobody has made yet (atom 0); every desktop makes them. Any other error is a fault.
    if (event->error_code == BadAtom && event->resourceid == None)
        return 0;

    char text[256] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    // Reports the failure at once through gtest, and also bumps the counter that the final check
    // of each test reads.
    ADD_FAILURE() << "X error: " << text << " (request " << (int) event->request_code << ", resource " << event->resourceid << ")";
    ++xErrors;
    return 0;
}

// The host's window that the editor goes into, on the host's own X connection.
class ParentWindow
{
public:
    // When no display can be opened, display stays null, no window is made, and isOpen reports
    // false.
    ParentWindow (unsigned width, unsigned height)
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        // Border width 0 and background pixel 0; the painting test treats any pixel the editor
        // leaves unpainted as black.
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
        XMapWindow (display, window);
        // XSync makes the server create and map the window before its id is handed to the plug-in.
        XSync (display, False);
    }

    // Nothing was created when the display failed to open, so there is nothing to destroy.
    ~ParentWindow()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    // Packs the X window id into CLAP's window struct for set_parent.
    clap_window_t clapWindow() const
    {
        clap_window_t w {};
        w.api = CLAP_WINDOW_API_X11;
        w.x11 = window;
        return w;
    }

    std::vector<Window> children() const
    {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        std::vector<Window> result;

        // XQueryTree returns zero on failure, which leaves the result empty; on success the list
        // it allocated must be released with XFree.
        if (XQueryTree (display, window, &root, &parent, &list, &count) != 0)
        {
            result.assign (list, list + count);
            XFree (list);
        }

        return result;
    }

    // The one child window's size and whether it is shown, or nothing when there is not exactly one.
    std::optional<std::tuple<int, int, bool>> child() const
    {
        const auto list = children();

        // With no child, or more than one, the result is empty, so a leftover or duplicate editor
        // window never matches childIs.
        if (list.size() != 1)
            return {};

        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, list.front(), &attributes) == 0)
            return {};

        // IsViewable needs the child and all its ancestors mapped, so it also depends on the
        // parent being mapped, which the constructor did.
        return std::make_tuple (attributes.width, attributes.height, attributes.map_state == IsViewable);
    }

    // The window's pixels (children included) as 0xRRGGBB, row after row.
    std::vector<uint32_t> pixels (int width, int height) const
    {
        std::vector<uint32_t> result;
        // XSync first so that drawing requests still queued are finished before the image is
        // taken.
        XSync (display, False);
        // Reading the parent window with ZPixmap includes whatever its mapped children show inside
        // its area.
        auto* image = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);

        if (image == nullptr)
            return result;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                result.push_back ((uint32_t) XGetPixel (image, x, y) & 0xffffffu);

        // XGetImage allocates the image; XDestroyImage frees it together with its data.
        XDestroyImage (image);
        return result;
    }

private:
    Display* display = nullptr;
    Window window = 0;
};

// Writes pixels as a PPM picture, to look at.
void writePicture (const std::string& path, const std::vector<uint32_t>& pixels, int width, int height)
{
    if (FILE* file = std::fopen (path.c_str(), "wb"))
    {
        // Binary PPM header: magic, size, and a maximum channel value of 255; three bytes per
        // pixel follow.
        std::fprintf (file, "P6\n%d %d\n255\n", width, height);

        for (int i = 0; i < width * height; ++i)
        {
            // Red, green and blue are taken from bits 16, 8 and 0 of each 0xRRGGBB pixel.
            const unsigned char rgb[] { (unsigned char) (pixels[(size_t) i] >> 16), (unsigned char) (pixels[(size_t) i] >> 8),
                                        (unsigned char) pixels[(size_t) i] };
            std::fwrite (rgb, 1, 3, file);
        }

        std::fclose (file);
    }
}

// Lets the plug-in run (its timers and main-thread calls) until the condition holds, for up to 5 s.
bool runUntil (TestHost& host, const clap_plugin_t* plugin, const std::function<bool()>& condition)
{
    // The condition is polled every 10 ms, with the host's timers and main-thread callback run
    // before each check, for up to 5 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (std::chrono::steady_clock::now() < deadline)
    {
        host.runTimers (plugin);
        host.runMainThreadCallback (plugin);

        if (condition())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // One last check after the deadline, so a condition met during the final sleep still counts.
    return condition();
}

bool childIs (const ParentWindow& parent, uint32_t width, uint32_t height, bool shown)
{
    const auto child = parent.child();
    // Width, height and the shown state must all match; the unsigned sizes are cast to int to
    // compare with the X attributes.
    return child.has_value() && *child == std::make_tuple ((int) width, (int) height, shown);
}

class ClapGui : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without DISPLAY there is no X server to connect to, so the test is skipped rather than
        // failed.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X server (the test runs under xvfb-run)";

        // The handler and the counter are set up per test, so errors from an earlier test do not
        // carry over.
        XSetErrorHandler (recordXError);
        xErrors = 0;
    }
};
} // namespace

TEST_F (ClapGui, EmbedsResizesScalesHidesAndDestroys)
{
    ClapModule module;
    TestHost host;
    PluginInstance plugin (module, host);
    const auto* p = plugin.get();
    const auto* gui = plugin.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    EXPECT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
    // Only embedded X11 is accepted: a floating window, another API and a null API name are all
    // refused.
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE (gui->is_api_supported (p, nullptr, false));

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (p, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    ParentWindow parent (1600, 1200);
    ASSERT_TRUE (parent.isOpen());

    // The order CLAP gives for an embedded window: create, set_scale, can_resize, get_size, set_parent, show.
    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    // A second create while an editor exists fails.
    EXPECT_FALSE (gui->create (p, CLAP_WINDOW_API_X11, false));
    // Creating the editor registers exactly one timer with the host.
    EXPECT_EQ (host.timers.size(), 1u);

    EXPECT_TRUE (gui->set_scale (p, 1.0));
    // Scales of zero and NaN are refused.
    EXPECT_FALSE (gui->set_scale (p, 0.0));
    EXPECT_FALSE (gui->set_scale (p, std::nan ("")));
    EXPECT_TRUE (gui->can_resize (p));

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (p, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally);
    EXPECT_TRUE (hints.can_resize_vertically);

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_GE (width, 100u);
    EXPECT_GE (height, 30u);

    const auto window = parent.clapWindow();
    ASSERT_TRUE (gui->set_parent (p, &window));
    ASSERT_TRUE (gui->show (p));
    // The child window appears asynchronously, so the host's timers are run until exactly one
    // shown child of the reported size exists.
    ASSERT_TRUE (runUntil (host, p, [&] { return childIs (parent, width, height, true); }))
        << "expected one shown child window of " << width << " x " << height;

    // A size from the host: adjusted first, then set.
    uint32_t newWidth = width + 123, newHeight = height + 77;
    ASSERT_TRUE (gui->adjust_size (p, &newWidth, &newHeight));
    uint32_t again = newWidth, againHeight = newHeight;
    // Adjusting an already adjusted size must leave it unchanged.
    ASSERT_TRUE (gui->adjust_size (p, &again, &againHeight));
    EXPECT_EQ (again, newWidth);
    EXPECT_EQ (againHeight, newHeight);

    ASSERT_TRUE (gui->set_size (p, newWidth, newHeight));
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, newWidth);
    EXPECT_EQ (height, newHeight);
    EXPECT_TRUE (runUntil (host, p, [&] { return childIs (parent, width, height, true); }));

    // A size below the editor's smallest one is refused and changes nothing.
    uint32_t smallest = 1, smallestHeight = 1;
    // Adjusting 1 x 1 yields the smallest size the editor accepts; set_size(1, 1) is checked only
    // when that minimum is above 2 in either dimension.
    ASSERT_TRUE (gui->adjust_size (p, &smallest, &smallestHeight));

    if (smallest > 2 || smallestHeight > 2)
    {
        EXPECT_FALSE (gui->set_size (p, 1, 1));
        uint32_t w = 0, h = 0;
        gui->get_size (p, &w, &h);
        EXPECT_EQ (w, width);
        EXPECT_EQ (h, height);
    }

    // At twice the scale the editor keeps its own size and covers twice the pixels; the host is asked to follow.
    const auto resizeRequests = host.resizeRequests.load();
    ASSERT_TRUE (gui->set_scale (p, 2.0));
    uint32_t scaledWidth = 0, scaledHeight = 0;
    ASSERT_TRUE (gui->get_size (p, &scaledWidth, &scaledHeight));
    EXPECT_NEAR ((double) scaledWidth, 2.0 * width, 2.0);
    EXPECT_NEAR ((double) scaledHeight, 2.0 * height, 2.0);
    EXPECT_GT (host.resizeRequests.load(), resizeRequests);
    EXPECT_EQ (host.lastResizeWidth, scaledWidth);
    EXPECT_EQ (host.lastResizeHeight, scaledHeight);
    EXPECT_TRUE (runUntil (host, p, [&] { return childIs (parent, scaledWidth, scaledHeight, true); }));

    ASSERT_TRUE (gui->set_scale (p, 1.0));
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    // Back at scale 1, the width is half the scaled one within a pixel, allowing for rounding.
    EXPECT_NEAR ((double) width, scaledWidth / 2.0, 1.0);

    EXPECT_TRUE (gui->hide (p));
    // After hide, one child of the same size must remain but no longer be viewable.
    EXPECT_TRUE (runUntil (host, p, [&] { return childIs (parent, width, height, false); }));
    EXPECT_TRUE (gui->show (p));
    EXPECT_TRUE (runUntil (host, p, [&] { return childIs (parent, width, height, true); }));

    gui->destroy (p);
    // Destroy unregisters the timer and removes the child window, and get_size fails until the
    // editor is created again.
    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (runUntil (host, p, [&] { return parent.children().empty(); }));
    EXPECT_FALSE (gui->get_size (p, &width, &height));

    // The editor can be made again after that.
    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->set_parent (p, &window));
    EXPECT_TRUE (runUntil (host, p, [&] { return parent.child().has_value(); }));
    gui->destroy (p);
    EXPECT_EQ (xErrors, 0);
}

TEST_F (ClapGui, TwoEditorsAtOnce)
{
    ClapModule module;
    TestHost hostA, hostB;
    PluginInstance a (module, hostA), b (module, hostB);
    ParentWindow parentA (1200, 900), parentB (1200, 900);
    const auto windowA = parentA.clapWindow(), windowB = parentB.clapWindow();
    // The gui table from a is also called with b's plugin pointer, so the calls must dispatch on
    // the plugin argument.
    const auto* gui = a.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);

    ASSERT_TRUE (gui->create (a.get(), CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->create (b.get(), CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->set_parent (a.get(), &windowA));
    ASSERT_TRUE (gui->set_parent (b.get(), &windowB));
    // Only hostA's timers are run while both parents are polled for a child.
    EXPECT_TRUE (runUntil (hostA, a.get(), [&] { return parentA.child().has_value() && parentB.child().has_value(); }));

    gui->destroy (a.get());
    EXPECT_TRUE (runUntil (hostB, b.get(), [&] { return parentA.children().empty(); }));
    EXPECT_TRUE (parentB.child().has_value());
    // b's child is viewable without any show call on b, and destroying a did not hide it.
    EXPECT_TRUE (std::get<2> (*parentB.child()));

    gui->destroy (b.get());
    EXPECT_EQ (xErrors, 0);
}

TEST_F (ClapGui, NeedsTheHostsTimerToRunTheEditor)
{
    ClapModule module;
    // With these options, create fails even though the X11 API is still reported as supported.
    TestHost host (TestHost::Options { false, true, true });
    PluginInstance plugin (module, host);
    const auto* gui = plugin.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);

    EXPECT_TRUE (gui->is_api_supported (plugin.get(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->create (plugin.get(), CLAP_WINDOW_API_X11, false));
}

TEST_F (ClapGui, EveryResizeLeavesTheWholeWindowPainted)
{
    ClapModule module;
    TestHost host;
    PluginInstance plugin (module, host);
    const auto* p = plugin.get();
    const auto* gui = plugin.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ParentWindow parent (1600, 1200);
    ASSERT_TRUE (parent.isOpen());

    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->set_scale (p, 1.0));
    const auto window = parent.clapWindow();
    ASSERT_TRUE (gui->set_parent (p, &window));
    ASSERT_TRUE (gui->show (p));

    // The editor's design is 560 x 420 (4:3), letterboxed into the window on the editor's background
    // colour. The host's window is black: any pixel left unpainted shows as black.
    constexpr uint32_t barColour = 0x1f1d1b, black = 0x000000;
    // Design aspect 560 / 420 = 4 / 3, about 1.333.
    constexpr double designAspect = 560.0 / 420.0;

    // No audio runs: only the host's timer drives the editor, for a moment after each resize.
    const auto idle = [&] (int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

        while (std::chrono::steady_clock::now() < until)
        {
            host.runTimers (p);
            host.runMainThreadCallback (p);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };

    struct Size { uint32_t width, height; };

    // From the 4:3 size to a wider and then a narrower aspect, and back.
    for (const auto size : { Size { 800, 600 }, Size { 900, 450 }, Size { 600, 700 }, Size { 1000, 500 }, Size { 800, 600 } })
    {
        auto width = size.width, height = size.height;
        ASSERT_TRUE (gui->adjust_size (p, &width, &height));
        // Each of these sizes must pass adjust_size unchanged, or the letterbox geometry below
        // would not apply.
        ASSERT_EQ (width, size.width);
        ASSERT_EQ (height, size.height);
        ASSERT_TRUE (gui->set_size (p, width, height));
        ASSERT_TRUE (runUntil (host, p, [&] { return childIs (parent, width, height, true); }));
        idle (500);

        const auto w = (int) width, h = (int) height;
        const auto pixels = parent.pixels (w, h);
        ASSERT_EQ (pixels.size(), (size_t) (w * h));
        // One picture per size is written to the working directory, for looking at after a
        // failure.
        writePicture ("clap-resized-" + std::to_string (w) + "x" + std::to_string (h) + ".ppm", pixels, w, h);

        // The design area, fitted and centred; everything around it is bar.
        const auto designWidth = std::min ((double) w, h * designAspect), designHeight = designWidth / designAspect;
        const auto left = (w - designWidth) / 2.0, top = (h - designHeight) / 2.0;
        int blackPixels = 0, wrongBarPixels = 0;

        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const auto pixel = pixels[(size_t) (y * w + x)];
                blackPixels += pixel == black ? 1 : 0;

                // The bottom right corner holds the editor's resize grip.
                const bool inGrip = x >= w - 20 && y >= h - 20;
                const bool inBar = ! inGrip
                                   && (x < left - 1.0 || x > left + designWidth + 1.0 || y < top - 1.0 || y > top + designHeight + 1.0);
                wrongBarPixels += inBar && pixel != barColour ? 1 : 0;
            }
        }

        EXPECT_EQ (wrongBarPixels, 0) << "bars not painted at " << w << " x " << h;
        // Fewer than 1% black pixels are allowed; at 800 x 600 that means fewer than 4800.
        EXPECT_LT (blackPixels, w * h / 100) << "unpainted (black) pixels at " << w << " x " << h;
    }

    gui->destroy (p);
    EXPECT_EQ (xErrors, 0);
}
