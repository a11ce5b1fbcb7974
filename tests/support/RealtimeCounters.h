#pragma once

// Counts heap allocations and mutex locks made by the calling thread while a
// RealtimeCounters::Scope is alive. Used to prove that audio callbacks neither
// allocate nor lock.
class RealtimeCounters
{
public:
    struct Counts
    {
        long allocations = 0;
        long locks = 0;
    };

    class Scope
    {
    public:
        Scope();
        ~Scope();
        Counts counts() const;

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

    // True where the allocation and locking functions can be interposed (glibc).
    static bool isSupported() noexcept;

    // Called by the interposed allocation and locking functions.
    static void noteAllocation() noexcept;
    static void noteLock() noexcept;
};
