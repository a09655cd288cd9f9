// Without a sanitizer, operator new and the malloc family are replaced and pass on to glibc's own
// allocator. A sanitizer owns the allocator, and replacing malloc would blind it; there the
// sanitizer's allocation hook, which sees every allocation, does the counting instead.

#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC signals its sanitizers with these macros; Clang signals them only through __has_feature,
// which the nested #if below tests only where the compiler defines it.
#define FLYVANE_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FLYVANE_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace
{
// Set only on a thread that holds a ScopedAllocationCounting, so allocations on every other thread
// pass uncounted; thread_local keeps one thread's flag and tally apart from another's.
thread_local bool armed = false;
// Running total for this thread that is never reset; a counter reads it as the difference from the
// value it captured at construction.
thread_local long allocations = 0;

void noteAllocation()
{
    if (armed)
        ++allocations;
}
} // namespace

namespace flyvane::test
{
// The total is captured before arming, so this object's own construction adds nothing to its
// count.
ScopedAllocationCounting::ScopedAllocationCounting() : start(allocations)
{
    armed = true;
}

ScopedAllocationCounting::~ScopedAllocationCounting()
{
    // This disarms the whole thread, so counting stops here even while another counter on the same
    // thread is still alive.
    armed = false;
}

long ScopedAllocationCounting::count() const
{
    return allocations - start;
}
} // namespace flyvane::test

#ifdef FLYVANE_SANITIZER_ALLOCATOR
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));

namespace
{
void onMalloc(const volatile void*, size_t)
{
    noteAllocation();
}

void onFree(const volatile void*) {}

// Initialising a namespace-scope constant with this call installs the hooks during static
// initialisation, before main runs and before any counter exists.
const auto hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
} // namespace
#else
// The double-underscore libc entry points are glibc's own allocator, called directly so that these
// replacements forward without re-entering themselves.
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);
    void __libc_free(void*);

    void* malloc(size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }

    // Every realloc counts as one allocation, whether it grows, shrinks or acts as malloc on a
    // null pointer.
    void* realloc(void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc(pointer, size);
    }

    void* memalign(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign(alignment, size);
        // Failure comes back as a return code, with a null pointer left in *result.
        return *result != nullptr ? 0 : ENOMEM;
    }

    // Releasing memory adds nothing to the tally, which counts allocations only.
    void free(void* pointer)
    {
        __libc_free(pointer);
    }
}

namespace
{
void* allocate(size_t size)
{
    noteAllocation();

    // A zero-byte request is raised to one byte, so operator new still returns a distinct non-null
    // pointer where malloc(0) could return null and look like exhaustion.
    if (auto* p = __libc_malloc(size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned(size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (auto* p = __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new(size_t size)
{
    return allocate(size);
}
void* operator new[](size_t size)
{
    return allocate(size);
}
// The nothrow forms return null on failure instead of throwing bad_alloc.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* p) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    __libc_free(p);
}
// Aligned blocks come from memalign, which glibc's free releases like any other block, so every
// delete form ends in the same call.
void operator delete(void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}
#endif
