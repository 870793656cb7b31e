/*
 * Counts the heap allocations and lock acquisitions made by the current thread while an
 * alloc_watch::Watch exists. It defines the C allocation functions and pthread lock functions in
 * the program itself, so calls resolve here first. Each override bumps a thread-local counter when
 * armed and then forwards the call. Allocation goes to glibc's __libc_ entry points; locking goes
 * to the next definition found through dlsym. A Watch resets and arms the counters on construction
 * and disarms them on destruction.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>

extern "C" {
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
}

namespace
{
// Thread-local, so only the thread that created the Watch is counted; calls from other threads
// pass straight through.
thread_local bool armed = false;
thread_local long allocations = 0;
thread_local long locks = 0;

inline void countAllocation() noexcept
{
    if (armed)
        ++allocations;
}

inline void countLock() noexcept
{
    if (armed)
        ++locks;
}

template <typename Fn>
Fn next (const char* name) noexcept
{
    // RTLD_NEXT returns the next definition after this library in lookup order, the real function,
    // not this override.
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C" {
void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    // Each realloc counts as one allocation, whatever the old pointer and new size.
    countAllocation();
    return __libc_realloc (pointer, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    countAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

void* aligned_alloc (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // The real function is looked up once, on the first call, and kept in a function-local static.
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    countLock();
    return real (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    countLock();
    return real (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    countLock();
    return real (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    countLock();
    return real (lock);
}
}

namespace alloc_watch
{
Watch::Watch()
{
    // The counters are reset before arming, so they count only calls made during this Watch's
    // life. Nested Watches on one thread share the counters, and destroying the inner one disarms
    // both.
    allocations = 0;
    locks = 0;
    armed = true;
}

Watch::~Watch()
{
    armed = false;
}

Counts Watch::counts() const
{
    return { allocations, locks };
}
} // namespace alloc_watch
