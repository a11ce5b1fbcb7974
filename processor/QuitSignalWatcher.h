#pragma once

#include <functional>

// Turns SIGTERM, SIGHUP and SIGINT into a call on the message thread, so that an application
// ended by a session manager, a closed terminal or Ctrl+C quits the way its close button does
// (settings saved) instead of dying on the spot.
//
// The signal handler only writes a byte into a pipe whose other end JUCE's Linux event loop
// watches. A second signal while the first is still being handled ends the program at once,
// as the signal would without this watcher, so that a hung application can still be stopped.
// One watcher at a time; it must be created on the message thread, after JUCE's own
// initialisation (which installs a handler of its own for SIGINT).
class QuitSignalWatcher
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitSignal);
    ~QuitSignalWatcher();

    QuitSignalWatcher (const QuitSignalWatcher&) = delete;
    QuitSignalWatcher& operator= (const QuitSignalWatcher&) = delete;

    bool isWatching() const noexcept { return watching; }

private:
    void readPipe();

    std::function<void()> onQuit;
    bool watching = false;
};
