# Reads the core of a crashed Ardour run in gdb and says whether Vorn's code took part:
#
#   VORN_SO=/path/to/Vorn.so VORN_SO_RANGES="START-END ..." \
#       gdb -batch -nx -x vorn-frames-in-core.py EXECUTABLE CORE
#
# Every thread is unwound; a frame is Vorn's when its code address lies in a mapping of the
# bundle's Vorn.so (taken from the core's own list of mapped files, so it holds even when the
# file is gone or has no symbols) or, outside every object mapped at the crash, in a range where
# Vorn.so was mapped earlier in the process (VORN_SO_RANGES, hex, from the dynamic linker's record
# of the run: code called there after Ardour unloaded it would be Vorn's). Vorn's frames count on every thread, with one exception:
# JUCE's own threads in the plug-in (its message thread and timer thread) live in Vorn.so from
# load to unload and spend their time waiting for work. A thread other than the crashed one
# whose newest frame in Vorn.so is one of JUCE's waits (Thread::sleep, WaitableEvent::wait, or
# the message thread's look at its queue, dispatchNextMessageOnSystemQueue) with nothing newer
# than the C library (the sleep, condition wait or poll itself, in the kernel or on its way in or
# out) is running no code of Vorn's; it is shown as parked. The last line is the verdict:
#
#   VERDICT vorn      some thread other than a parked one has a frame in Vorn.so
#   VERDICT ardour    every thread unwound to its end and none has a frame in Vorn.so
#   VERDICT unknown   the core could not be read, or a thread's stack could not be followed to
#                     its first frame in a known object (what is not seen could be Vorn's)

import os
import re

import gdb

MAX_FRAMES = 2000
TOP_FRAMES_SHOWN = 12
CLEAN_ENDS = (gdb.FRAME_UNWIND_NO_REASON, gdb.FRAME_UNWIND_OUTERMOST)

JUCE_WAITS = ("juce::Thread::sleep(", "juce::WaitableEvent::wait(", "juce::dispatchNextMessageOnSystemQueue(")
C_LIBRARY = re.compile(r"/libc\.so\.6$")


class Frame:
    def __init__(self, frame, path, vorn):
        self.pc = frame.pc()
        self.name = frame.name() or "??"
        self.path = path
        self.vorn = vorn

    def __str__(self):
        where = os.path.basename(self.path) if self.path else "no object"
        return "0x%x %s (%s)%s" % (self.pc, self.name, where, "   <-- Vorn" if self.vorn else "")


def verdict(word, reason):
    print("VERDICT %s %s" % (word, reason))


def object_ranges():
    """(start, end, path) of every file the core maps, from the core's own note, then of every
    section gdb loaded from an object file (this adds the vDSO, which maps no file)."""
    found = []
    for line in gdb.execute("info proc mappings", to_string=True).splitlines():
        fields = line.split()
        if len(fields) >= 5 and re.fullmatch(r"0x[0-9a-f]+", fields[0]):
            found.append((int(fields[0], 16), int(fields[1], 16), " ".join(fields[4:])))
    for line in gdb.execute("info files", to_string=True).splitlines():
        section = re.match(r"\s*(0x[0-9a-f]+) - (0x[0-9a-f]+) is \S+ in (.+)$", line)
        if section:
            found.append((int(section.group(1), 16), int(section.group(2), 16), section.group(3)))
    return found


def former_vorn_ranges(vorn_so):
    found = []
    for text in os.environ.get("VORN_SO_RANGES", "").split():
        start, end = text.split("-")
        found.append((int(start, 16), int(end, 16), vorn_so + " (unloaded)"))
    return found


def object_at(ranges, address):
    for start, end, path in ranges:
        if start <= address < end:
            return path
    return None


def unwind(thread, ranges, is_vorn):
    """The thread's frames, newest first, and why its unwinding ended early (None when it
    reached the thread's first frame)."""
    thread.switch()
    frames = []
    frame = gdb.newest_frame()
    while frame is not None and len(frames) < MAX_FRAMES:
        # A caller's pc is the return address, which may lie just past its function's end.
        address = frame.pc()
        if frames and frame.type() == gdb.NORMAL_FRAME:
            address -= 1
        path = object_at(ranges, address)
        frames.append(Frame(frame, path, path is not None and is_vorn(path)))
        try:
            older = frame.older()
        except gdb.error as error:
            return frames, "unwinding stopped: %s" % error
        if older is None:
            reason = frame.unwind_stop_reason()
            if reason not in CLEAN_ENDS:
                return frames, "unwinding stopped: %s" % gdb.frame_stop_reason_string(reason)
        frame = older
    if frame is not None:
        return frames, "more than %d frames" % MAX_FRAMES
    return frames, None


def parked(frames):
    """Waiting in one of JUCE's waits: the newest of Vorn's frames is one of JUCE_WAITS, and
    every newer frame lies in the C library."""
    for frame in frames:
        if frame.vorn:
            return frame.name.startswith(JUCE_WAITS)
        if frame.path is None or not C_LIBRARY.search(frame.path):
            return False
    return False


def main():
    vorn_so = os.environ.get("VORN_SO", "")
    if not vorn_so:
        verdict("unknown", "VORN_SO is not set")
        return
    vorn_real = os.path.realpath(vorn_so)

    def is_vorn(path):
        path = re.sub(r" \((deleted|unloaded)\)$", "", path)
        return os.path.realpath(path) == vorn_real or path.endswith("/Vorn.vst3/Contents/x86_64-linux/Vorn.so")

    try:
        threads = sorted(gdb.selected_inferior().threads(), key=lambda t: t.num)
        crashed = gdb.selected_thread()
        ranges = object_ranges() + former_vorn_ranges(vorn_so)
    except (gdb.error, ValueError) as error:
        verdict("unknown", "the core cannot be read: %s" % error)
        return
    if not threads or crashed is None or not ranges:
        verdict("unknown", "the core holds no threads or no mapped files")
        return

    vorn_threads, parked_threads, troubles = [], [], []
    for thread in threads:
        try:
            frames, trouble = unwind(thread, ranges, is_vorn)
        except (gdb.error, RuntimeError, ValueError, OverflowError) as error:
            frames, trouble = [], "cannot unwind: %s" % error
        # A frame in no object (a call through a bad pointer, code of an object already gone) is
        # no one's to blame here, as long as the unwinding went on past it to the thread's start.
        if trouble is None and (not frames or frames[-1].path is None):
            trouble = "unwinding ended in no known object"

        in_vorn = any(frame.vorn for frame in frames)
        notes = []
        if thread == crashed:
            notes.append("the one that crashed")
        if in_vorn and thread != crashed and parked(frames):
            parked_threads.append(thread.num)
            notes.append("parked in JUCE's wait in Vorn.so")
        elif in_vorn:
            vorn_threads.append(thread.num)
            notes.append("running in Vorn.so")
        if trouble:
            troubles.append("thread %d: %s" % (thread.num, trouble))
            notes.append(trouble)

        if not notes:
            continue
        print("thread %d (LWP %d), %s:" % (thread.num, thread.ptid[1], ", ".join(notes)))
        whole = thread == crashed or (in_vorn and thread.num not in parked_threads) or trouble
        shown = frames if whole else frames[:TOP_FRAMES_SHOWN]
        for level, frame in enumerate(shown):
            print("  #%-3d %s" % (level, frame))
        if len(shown) < len(frames):
            print("  ... %d frames more" % (len(frames) - len(shown)))

    print("%d threads: %d running in Vorn.so, %d parked in it" % (len(threads), len(vorn_threads), len(parked_threads)))
    if vorn_threads:
        verdict("vorn", "frames in Vorn.so on thread(s) %s" % ", ".join(map(str, vorn_threads)))
    elif troubles:
        verdict("unknown", "; ".join(troubles))
    else:
        verdict("ardour", "no frame in Vorn.so on any of %d threads but JUCE's parked ones" % len(threads))


main()
