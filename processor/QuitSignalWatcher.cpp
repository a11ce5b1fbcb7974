/*
 * On Linux and BSD, the handlers for three quit signals write a byte into a non-blocking pipe. The
 * event loop watches the pipe's read end, drains it on the message thread and calls onQuit. The
 * pipe and the flag live at file level, so only one watcher can own them. On other platforms the
 * class only stores the callback.
 */
#include "QuitSignalWatcher.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <atomic>
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>

namespace
{
constexpr int watchedSignals[] { SIGTERM, SIGHUP, SIGINT };

int signalPipe[2] { -1, -1 };
std::atomic<bool> quitRequested { false };

extern "C" void onWatchedSignal (int signalNumber)
{
    // A signal that comes again before the quit finished: do what it would have done anyway.
    if (quitRequested.exchange (true))
    {
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
        return;
    }

    // write may change errno under the code the signal interrupted, so errno is put back.
    const auto savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (signalPipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitSignal)
    : onQuit (std::move (onQuitSignal))
{
    // When a pipe is already open or pipe2 fails, nothing is installed and watching stays false.
    if (signalPipe[0] >= 0 || ::pipe2 (signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    // Cleared before the handlers go in, so the first signal starts a quit rather than the default
    // action.
    quitRequested = false;
    juce::LinuxEventLoop::registerFdCallback (signalPipe[0], [this] (int) { readPipe(); });

    struct sigaction action {};
    action.sa_handler = onWatchedSignal;
    sigemptyset (&action.sa_mask);
    // SA_RESTART lets system calls that the handler interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;

    for (const auto signalNumber : watchedSignals)
        sigaction (signalNumber, &action, nullptr);

    watching = true;
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (! watching)
        return;

    // Default handling returns before the pipe closes, so no handler writes to a closed
    // descriptor.
    for (const auto signalNumber : watchedSignals)
        std::signal (signalNumber, SIG_DFL);

    juce::LinuxEventLoop::unregisterFdCallback (signalPipe[0]);
    ::close (signalPipe[0]);
    ::close (signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void QuitSignalWatcher::readPipe()
{
    char bytes[16];
    bool signalled = false;

    // Reading goes on until the non-blocking pipe is empty, so several queued bytes lead to one
    // onQuit call.
    while (::read (signalPipe[0], bytes, sizeof (bytes)) > 0)
        signalled = true;

    if (signalled && onQuit != nullptr)
        onQuit();
}

#else

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitSignal)
    : onQuit (std::move (onQuitSignal))
{
}

QuitSignalWatcher::~QuitSignalWatcher() = default;

void QuitSignalWatcher::readPipe()
{
}

#endif
