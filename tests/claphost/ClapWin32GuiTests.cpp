// The editor embedded in a Win32 window of the host's, as a Windows CLAP host shows it (run under
// Wine in the Windows tests). The host runs its own message loop, as every Windows host does, and
// reads what is on screen from its window's pixels; nothing here asks the editor to repaint.

#include "ClapTestHost.h"
#include "common/Win32WindowPixels.h"
#include "support/SnareSignal.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A picture as 0xRRGGBB, row after row.
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    bool isValid() const { return width > 0 && height > 0 && pixels.size() == (size_t) (width * height); }
    uint32_t at (int x, int y) const { return pixels[(size_t) (y * width + x)]; }
};

struct Area
{
    int x, y, width, height;
};

// An area of the 560 x 420 design at a scale.
Area scaled (Area a, double scale)
{
    return { (int) std::floor (a.x * scale), (int) std::floor (a.y * scale),
             (int) std::ceil (a.width * scale), (int) std::ceil (a.height * scale) };
}

// The scene's layout (art.json) in design pixels.
constexpr Area stickArea { 224, 35, 199, 201 };
constexpr Area bellArea { 156, 307, 69, 69 };

bool channelsNear (uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > tolerance)
            return false;

    return true;
}

// Pixels of the area that differ by more than the tolerance in any channel.
int countDifferent (const Picture& a, const Picture& b, Area area, int tolerance = 24)
{
    int count = 0;

    for (int y = area.y; y < area.y + area.height && y < a.height && y < b.height; ++y)
        for (int x = area.x; x < area.x + area.width && x < a.width && x < b.width; ++x)
            count += channelsNear (a.at (x, y), b.at (x, y), tolerance) ? 0 : 1;

    return count;
}

std::string screenshotFolder()
{
    const char* folder = std::getenv ("VORN_SCREENSHOT_DIR");
    return folder != nullptr ? std::string (folder) + "\\" : std::string();
}

void writePicture (const Picture& picture, const std::string& name)
{
    if (FILE* file = std::fopen ((screenshotFolder() + name).c_str(), "wb"))
    {
        std::fprintf (file, "P6\n%d %d\n255\n", picture.width, picture.height);

        for (const auto pixel : picture.pixels)
        {
            const unsigned char rgb[] { (unsigned char) (pixel >> 16), (unsigned char) (pixel >> 8), (unsigned char) pixel };
            std::fwrite (rgb, 1, 3, file);
        }

        std::fclose (file);
    }
}

// A binary PPM picture (as VornEditorReference writes the editor's own rendering).
Picture readPicture (const std::string& path)
{
    Picture picture;
    FILE* file = std::fopen (path.c_str(), "rb");

    if (file == nullptr)
        return picture;

    int width = 0, height = 0, maximum = 0;

    if (std::fscanf (file, "P6 %d %d %d", &width, &height, &maximum) == 3 && maximum == 255 && std::fgetc (file) != EOF)
    {
        std::vector<unsigned char> bytes ((size_t) (width * height * 3));

        if (std::fread (bytes.data(), 1, bytes.size(), file) == bytes.size())
        {
            picture.width = width;
            picture.height = height;

            for (size_t i = 0; i < bytes.size(); i += 3)
                picture.pixels.push_back ((uint32_t) bytes[i] << 16 | (uint32_t) bytes[i + 1] << 8 | bytes[i + 2]);
        }
    }

    std::fclose (file);
    return picture;
}

// The editor's own rendering at rest, at scale 1 or 2, made by the Windows build's VornEditorReference.
Picture referencePicture (int scale)
{
    const char* folder = std::getenv ("VORN_EDITOR_REFERENCE_DIR");

    if (folder == nullptr)
        return {};

    return readPicture (std::string (folder) + "\\editor-at-rest-" + std::to_string (scale) + "x.ppm");
}

//==============================================================================
// The host's own top-level window that the editor goes into.
class HostWindow
{
public:
    HostWindow (int width, int height)
    {
        static const auto windowClass = []
        {
            WNDCLASSW wc {};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW (nullptr);
            wc.hbrBackground = (HBRUSH) GetStockObject (BLACK_BRUSH);
            wc.lpszClassName = L"VornTestHostWindow";
            return RegisterClassW (&wc);
        }();

        hwnd = CreateWindowExW (0, reinterpret_cast<LPCWSTR> ((ULONG_PTR) windowClass), L"Vorn test host", WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE,
                                left, top, width, height, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    }

    ~HostWindow()
    {
        if (hwnd != nullptr)
            DestroyWindow (hwnd);
    }

    HWND get() const noexcept { return hwnd; }

    clap_window_t clapWindow() const
    {
        clap_window_t w {};
        w.api = CLAP_WINDOW_API_WIN32;
        w.win32 = hwnd;
        return w;
    }

    // Where the host wants it; a window manager may place it elsewhere and hold back a size that
    // leaves the screen, so the place is asked for again with every size.
    void resize (uint32_t width, uint32_t height)
    {
        SetWindowPos (hwnd, nullptr, left, top, (int) width, (int) height, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    bool hasSize (uint32_t width, uint32_t height) const
    {
        RECT r {};
        GetClientRect (hwnd, &r);
        return r.right - r.left == (LONG) width && r.bottom - r.top == (LONG) height;
    }

    // The top left of the window's content on the screen.
    POINT screenOrigin() const
    {
        POINT origin { 0, 0 };
        ClientToScreen (hwnd, &origin);
        return origin;
    }

    std::vector<HWND> children() const
    {
        std::vector<HWND> list;
        EnumChildWindows (hwnd, [] (HWND child, LPARAM data)
        {
            reinterpret_cast<std::vector<HWND>*> (data)->push_back (child);
            return TRUE;
        }, (LPARAM) &list);
        return list;
    }

    // The window's pixels as they are now (child windows included), read without painting anything.
    Picture capture (int width, int height) const
    {
        Picture picture;
        picture.pixels = readWindowPixels (hwnd, width, height);

        if (! picture.pixels.empty())
        {
            picture.width = width;
            picture.height = height;
        }

        return picture;
    }

    static constexpr int left = 20, top = 20;

private:
    HWND hwnd = nullptr;
};

// The size of a window's client area.
std::pair<int, int> clientSize (HWND window)
{
    RECT r {};
    GetClientRect (window, &r);
    return { r.right - r.left, r.bottom - r.top };
}

// Runs the host's message loop (and the plug-in's main-thread requests) for a while; returns how
// many messages went to windows other than the host's own.
int runMessageLoop (TestHost& host, const clap_plugin_t* plugin, int milliseconds, HWND hostWindow = nullptr)
{
    const auto end = GetTickCount64() + (ULONGLONG) milliseconds;
    int dispatched = 0;

    do
    {
        MSG message;

        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
            dispatched += message.hwnd != hostWindow ? 1 : 0;
        }

        host.runMainThreadCallback (plugin);
        MsgWaitForMultipleObjects (0, nullptr, FALSE, 2, QS_ALLINPUT);
    } while (GetTickCount64() < end);

    return dispatched;
}

int threadsOfThisProcess()
{
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPTHREAD, 0);

    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;

    THREADENTRY32 entry {};
    entry.dwSize = sizeof (entry);

    for (auto more = Thread32First (snapshot, &entry); more; more = Thread32Next (snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;

    CloseHandle (snapshot);
    return count;
}

// Top-level windows of this process, hidden ones included.
int topLevelWindowsOfThisProcess()
{
    int count = 0;
    EnumWindows ([] (HWND window, LPARAM data)
    {
        DWORD process = 0;
        GetWindowThreadProcessId (window, &process);
        *reinterpret_cast<int*> (data) += process == GetCurrentProcessId() ? 1 : 0;
        return TRUE;
    }, (LPARAM) &count);
    return count;
}

// The mouse, as a user moves it (screen pixels).
void moveMouseTo (int x, int y)
{
    INPUT input {};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv (x, 65535, GetSystemMetrics (SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv (y, 65535, GetSystemMetrics (SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput (1, &input, sizeof (input));
}

void pressMouse (bool down)
{
    INPUT input {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput (1, &input, sizeof (input));
}

// The scene, not the plain face: the stick's head and the ring's canvas at a design scale.
void expectScene (const Picture& picture, double scale, const std::string& what)
{
    const auto head = picture.at ((int) (370 * scale), (int) (100 * scale));
    const auto canvas = picture.at ((int) (300 * scale), (int) (190 * scale));
    EXPECT_TRUE (channelsNear (head, 0xe3c08a, 24) && channelsNear (canvas, 0xf6eddd, 24))
        << what << ": the scene is not shown (stick head " << std::hex << head << ", canvas " << canvas << ")";
}

int countBlack (const Picture& picture)
{
    return (int) std::count (picture.pixels.begin(), picture.pixels.end(), 0u);
}

class ClapWin32Gui : public testing::Test
{
protected:
    // Lets the host's loop run until the condition holds, for up to 5 s.
    bool runUntil (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 250; ++i)
        {
            if (condition())
                return true;

            runMessageLoop (host, plugin.get(), 20);
        }

        return condition();
    }

    // The one child window of the host window, its size and whether it shows.
    bool childIs (const HostWindow& parent, uint32_t width, uint32_t height, bool shown)
    {
        const auto children = parent.children();
        return children.size() == 1 && GetParent (children[0]) == parent.get()
               && (GetWindowLongW (children[0], GWL_STYLE) & WS_CHILD) != 0
               && clientSize (children[0]) == std::make_pair ((int) width, (int) height)
               && (IsWindowVisible (children[0]) != FALSE) == shown;
    }

    ClapModule module;
    TestHost host;
    PluginInstance plugin { module, host };
    const clap_plugin_gui_t* gui = plugin.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
};
} // namespace

TEST_F (ClapWin32Gui, EmbedsScalesAnimatesAndResizesInAWin32Window)
{
    const auto* p = plugin.get();
    ASSERT_NE (gui, nullptr);

    EXPECT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_WIN32, true)) << "floating windows are not offered";
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (p, nullptr, false));

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (p, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_WIN32);
    EXPECT_FALSE (floating);

    // The order CLAP gives for an embedded window: create, set_scale, can_resize, get_size, set_parent, show.
    HostWindow parent (560, 420);
    ASSERT_NE (parent.get(), nullptr);
    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE (gui->create (p, CLAP_WINDOW_API_WIN32, false));
    EXPECT_EQ (host.timersRegistered, 0) << "no host timer on Windows";

    // Scales it cannot use are refused and change nothing.
    for (const double bad : { 0.0, -1.0, std::nan (""), HUGE_VAL, 1.0e9 })
        EXPECT_FALSE (gui->set_scale (p, bad)) << bad;

    EXPECT_TRUE (gui->set_scale (p, 1.0));
    EXPECT_TRUE (gui->can_resize (p));

    // The editor resizes freely (its design is letterboxed): no aspect ratio to keep.
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (p, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally);
    EXPECT_TRUE (hints.can_resize_vertically);
    EXPECT_FALSE (hints.preserve_aspect_ratio);

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, 560u);
    EXPECT_EQ (height, 420u);

    const auto window = parent.clapWindow();
    ASSERT_TRUE (gui->set_parent (p, &window));
    ASSERT_TRUE (gui->show (p));
    ASSERT_TRUE (runUntil ([&] { return childIs (parent, 560, 420, true); }))
        << "expected the editor's window as the one child of the host's, 560 x 420";

    // At rest the window shows what the editor renders at scale 1, from the 1x art.
    runMessageLoop (host, p, 500);
    const auto atRest = parent.capture (560, 420);
    ASSERT_TRUE (atRest.isValid());
    writePicture (atRest, "clap-win32-560x420.ppm");
    expectScene (atRest, 1.0, "560 x 420");
    const auto reference1x = referencePicture (1);
    ASSERT_TRUE (reference1x.isValid()) << "no reference rendering (VORN_EDITOR_REFERENCE_DIR)";
    EXPECT_LT (countDifferent (atRest, reference1x, { 0, 0, 560, 420 }), 560 * 420 / 200)
        << "the window differs from the editor's own rendering at scale 1";

    // At scale 2 the editor covers twice the pixels, draws the 2x art, and asks the host to follow.
    const auto requestsBefore = host.resizeRequests.load();
    ASSERT_TRUE (gui->set_scale (p, 2.0));
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, 1120u);
    EXPECT_EQ (height, 840u);
    EXPECT_GT (host.resizeRequests.load(), requestsBefore);
    EXPECT_EQ (host.lastResizeWidth, 1120u);
    EXPECT_EQ (host.lastResizeHeight, 840u);
    parent.resize (1120, 840);
    ASSERT_TRUE (runUntil ([&] { return parent.hasSize (1120, 840) && childIs (parent, 1120, 840, true); }));
    runMessageLoop (host, p, 500);

    const auto atScale2 = parent.capture (1120, 840);
    ASSERT_TRUE (atScale2.isValid());
    writePicture (atScale2, "clap-win32-1120x840-scale2.ppm");
    expectScene (atScale2, 2.0, "1120 x 840 at scale 2");
    const auto reference2x = referencePicture (2);
    ASSERT_TRUE (reference2x.isValid());
    const auto differentAt2x = countDifferent (atScale2, reference2x, { 0, 0, 1120, 840 });
    EXPECT_LT (differentAt2x, 1120 * 840 / 200) << "the window differs from the editor's own rendering at scale 2";
    std::printf ("scale 1: %d of %d pixels differ from the editor's own rendering; scale 2: %d of %d\n",
                 countDifferent (atRest, reference1x, { 0, 0, 560, 420 }), 560 * 420, differentAt2x, 1120 * 840);

    ASSERT_TRUE (gui->set_scale (p, 1.0));
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, 560u);
    EXPECT_EQ (host.lastResizeWidth, 560u);
    EXPECT_EQ (host.lastResizeHeight, 420u);
    parent.resize (560, 420);
    ASSERT_TRUE (runUntil ([&] { return parent.hasSize (560, 420) && childIs (parent, 560, 420, true); }));
    runMessageLoop (host, p, 300);
    const auto before = parent.capture (560, 420);

    // Host automation turns the bell; the window shows it on its own.
    plugin.setParameterWhileInactive (100.0);
    runMessageLoop (host, p, 800);
    const auto turned = parent.capture (560, 420);
    writePicture (turned, "clap-win32-bell-turned.ppm");
    const auto bellPixels = countDifferent (before, turned, bellArea);
    EXPECT_GT (bellPixels, 300) << "the bell did not turn on screen";

    // A snare plays: the stick punches on every hit, seen in the window's pixels.
    ASSERT_TRUE (plugin.activate (48000.0, 256));
    SnareSignal snare (48000.0);
    std::vector<float> left (256), right (256);
    float* channels[] { left.data(), right.data() };
    std::vector<Picture> shots;
    const auto start = GetTickCount64();

    while (shots.size() < 12)
    {
        snare.render (channels, 256);
        plugin.process (channels, 2, channels, 2, 256);
        runMessageLoop (host, p, 5);

        if (GetTickCount64() - start >= 300 + 110 * shots.size())
            shots.push_back (parent.capture (560, 420));
    }

    plugin.deactivate();
    int mostStickPixels = 0;

    for (size_t i = 0; i < shots.size(); ++i)
        for (size_t j = i + 1; j < shots.size(); ++j)
            mostStickPixels = std::max (mostStickPixels, countDifferent (shots[i], shots[j], stickArea));

    writePicture (shots.front(), "clap-win32-playing-first.ppm");
    writePicture (shots.back(), "clap-win32-playing-last.ppm");
    EXPECT_GT (mostStickPixels, 500) << "the stick did not move on screen while the snare played";
    std::printf ("the bell turned: %d pixels of its area changed; the stick moved: up to %d pixels of its area "
                 "differ between %d screenshots taken while the snare played\n",
                 bellPixels, mostStickPixels, (int) shots.size());

    // A size from the host: adjusted first, then set; the window shows the scene at that size.
    uint32_t newWidth = 700, newHeight = 525;
    ASSERT_TRUE (gui->adjust_size (p, &newWidth, &newHeight));
    EXPECT_EQ (newWidth, 700u);
    EXPECT_EQ (newHeight, 525u);
    parent.resize (700, 525);
    ASSERT_TRUE (gui->set_size (p, 700, 525));
    ASSERT_TRUE (runUntil ([&] { return parent.hasSize (700, 525) && childIs (parent, 700, 525, true); }));
    runMessageLoop (host, p, 400);
    const auto resized = parent.capture (700, 525);
    writePicture (resized, "clap-win32-700x525.ppm");
    expectScene (resized, 1.25, "700 x 525");
    EXPECT_EQ (countBlack (resized), 0) << "part of the resized window is left unpainted";

    // The editor resized by its own corner, as a user drags it: the host is asked to follow.
    const auto requestsBeforeDrag = host.resizeRequests.load();
    const auto origin = parent.screenOrigin();
    const int cornerX = origin.x + 700 - 6, cornerY = origin.y + 525 - 6;
    moveMouseTo (cornerX, cornerY);
    runMessageLoop (host, p, 100);
    pressMouse (true);
    runMessageLoop (host, p, 50);

    for (int step = 1; step <= 10; ++step)
    {
        moveMouseTo (cornerX + 14 * step, cornerY + 10 * step);
        runMessageLoop (host, p, 30);
    }

    pressMouse (false);
    runMessageLoop (host, p, 100);
    EXPECT_GT (host.resizeRequests.load(), requestsBeforeDrag) << "dragging the editor's corner asked the host for nothing";
    EXPECT_EQ (host.lastResizeWidth, 840u);
    EXPECT_EQ (host.lastResizeHeight, 625u);
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, host.lastResizeWidth);
    EXPECT_EQ (height, host.lastResizeHeight);
    parent.resize (width, height);
    EXPECT_TRUE (runUntil ([&] { return parent.hasSize (width, height); }));
    runMessageLoop (host, p, 400);
    const auto dragged = parent.capture ((int) width, (int) height);
    writePicture (dragged, "clap-win32-dragged.ppm");
    EXPECT_TRUE (childIs (parent, width, height, true));
    EXPECT_EQ (countBlack (dragged), 0) << "part of the window left unpainted after the editor resized itself";

    // Hidden and shown again; destroyed, nothing is left in the host's window.
    EXPECT_TRUE (gui->hide (p));
    EXPECT_TRUE (runUntil ([&] { return childIs (parent, width, height, false); }));
    EXPECT_TRUE (gui->show (p));
    EXPECT_TRUE (runUntil ([&] { return childIs (parent, width, height, true); }));

    gui->destroy (p);
    EXPECT_TRUE (runUntil ([&] { return parent.children().empty(); }));
    EXPECT_FALSE (gui->get_size (p, &width, &height));
}

TEST_F (ClapWin32Gui, OpensAndClosesTwentyTimesLeavingNothingBehind)
{
    const auto* p = plugin.get();
    ASSERT_NE (gui, nullptr);
    HostWindow parent (560, 420);
    const auto window = parent.clapWindow();

    // Messages that reach windows other than the host's while nothing happens: the plug-in's
    // own background work (the parameter tree's timer), no frame timer and no repaint pump.
    runMessageLoop (host, p, 1000);
    const auto idleMessages = runMessageLoop (host, p, 500, parent.get());

    int threadsAfterFirst = 0, windowsAfterFirst = 0, shown = 0;

    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_WIN32, false)) << "round " << round;
        ASSERT_TRUE (gui->set_scale (p, 1.0));
        ASSERT_TRUE (gui->set_parent (p, &window));
        ASSERT_TRUE (gui->show (p));
        runMessageLoop (host, p, 60);

        if (childIs (parent, 560, 420, true))
        {
            const auto picture = parent.capture (560, 420);
            shown += channelsNear (picture.at (300, 190), 0xf6eddd, 24) ? 1 : 0;
        }

        gui->hide (p);
        gui->destroy (p);
        ASSERT_TRUE (runUntil ([&] { return parent.children().empty(); })) << "round " << round;
        runMessageLoop (host, p, 40);

        // The first round starts what stays for the life of the module (JUCE's timer thread).
        if (round == 0)
        {
            threadsAfterFirst = threadsOfThisProcess();
            windowsAfterFirst = topLevelWindowsOfThisProcess();
        }
    }

    EXPECT_EQ (shown, 20) << "the scene showed in only " << shown << " of 20 rounds";
    runMessageLoop (host, p, 200);
    EXPECT_EQ (threadsOfThisProcess(), threadsAfterFirst) << "threads left behind";
    EXPECT_EQ (topLevelWindowsOfThisProcess(), windowsAfterFirst) << "windows left behind";
    EXPECT_TRUE (parent.children().empty());

    // A timer left running (a frame timer at 60 Hz, the repaint pump at 10 to 60 Hz) would post
    // messages: at least 5 in half a second.
    runMessageLoop (host, p, 500);
    const auto messagesAfter = runMessageLoop (host, p, 500, parent.get());
    EXPECT_LE (messagesAfter, idleMessages + 2) << "messages in 0.5 s: " << messagesAfter << " after, " << idleMessages << " before";
    std::printf ("20 rounds: %d threads and %d top-level windows after the first and after the last; "
                 "messages in 0.5 s while idle: %d before, %d after\n",
                 threadsAfterFirst, windowsAfterFirst, idleMessages, messagesAfter);
}
