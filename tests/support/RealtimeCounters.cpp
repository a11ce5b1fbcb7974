/*
 * On glibc, replaces the C allocation functions, the two mutex-locking entry points and the global
 * operator new and delete so that each call first reports to noteAllocation or noteLock and then
 * forwards to glibc's internal allocator or the next pthread definition. The counters are
 * thread_local, so a Scope sees only calls made on the thread that created it. Elsewhere
 * isSupported returns false, nothing is interposed and the counts stay zero.
 */
#include "RealtimeCounters.h"

#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
 #include <dlfcn.h>
 #include <pthread.h>
#endif

namespace
{
// Per-thread, so allocations and locks on other threads never reach a Scope on the audio thread.
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long locks = 0;
} // namespace

RealtimeCounters::Scope::Scope()
{
    // Each new Scope restarts both counts on this thread, and the destruction of any Scope turns
    // counting off.
    allocations = 0;
    locks = 0;
    counting = true;
}

RealtimeCounters::Scope::~Scope()
{
    counting = false;
}

RealtimeCounters::Counts RealtimeCounters::Scope::counts() const
{
    return { allocations, locks };
}

bool RealtimeCounters::isSupported() noexcept
{
#if defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

void RealtimeCounters::noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

void RealtimeCounters::noteLock() noexcept
{
    if (counting)
        ++locks;
}

#if defined(__GLIBC__)

// --- C allocation functions (JUCE's HeapBlock uses them) --------------------------

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    RealtimeCounters::noteAllocation();
    // Forwards to glibc's internal entry point rather than malloc, which would call this
    // replacement again.
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    RealtimeCounters::noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    RealtimeCounters::noteAllocation();
    // Every realloc counts as one allocation, whatever the pointer or size.
    return __libc_realloc (p, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    RealtimeCounters::noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

void* aligned_alloc (size_t alignment, size_t size)
{
    RealtimeCounters::noteAllocation();
    return __libc_memalign (alignment, size);
}

// --- Mutexes -----------------------------------------------------------------------

using MutexFunction = int (*) (pthread_mutex_t*);

static MutexFunction nextFunction (const char* name)
{
    return reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    // Resolved once, on the first lock: RTLD_NEXT finds the next definition after this one in
    // lookup order.
    static const auto next = nextFunction ("pthread_mutex_lock");
    RealtimeCounters::noteLock();
    return next (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static const auto next = nextFunction ("pthread_mutex_trylock");
    RealtimeCounters::noteLock();
    return next (m);
}
}

// --- C++ allocation (operator new goes through malloc above) -------------------------

void* operator new (size_t size)
{
    // A zero-size request becomes one byte, so each call still returns a distinct pointer; the
    // call through malloc is what gets counted.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (size_t size)
{
    return operator new (size);
}

void operator delete (void* p) noexcept
{
    // free is not interposed, so releasing memory is never counted.
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, size_t) noexcept
{
    std::free (p);
}

#endif
