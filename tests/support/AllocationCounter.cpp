/*
 * Replaces the global operator new and delete with versions built on malloc, aligned_alloc and
 * free, and counts the allocations per thread. The operator new forms lead to three helpers that
 * raise a thread-local counter before asking for memory, so failed requests count too. A guard
 * remembers the counter at its creation and reports the difference; nothing resets the counter,
 * which is what lets guards nest.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Plain thread-locals of trivial type need no dynamic initialisation, so counting works even
// for allocations made before main().
thread_local std::int64_t allocationsOnThisThread = 0;

void* allocateOrThrow (std::size_t size)
{
    ++allocationsOnThisThread;
    // malloc may return null for zero bytes, which would look like a failure, so one byte is
    // requested instead.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateNoThrow (std::size_t size) noexcept
{
    ++allocationsOnThisThread;
    return std::malloc (size == 0 ? 1 : size);
}

// Returns null on failure; the throwing aligned operators turn that into bad_alloc themselves.
void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    ++allocationsOnThisThread;
    auto align = static_cast<std::size_t> (alignment);
    if (align < sizeof (void*))
        align = sizeof (void*);
    // Rounds up to a multiple of the alignment, as C11 required for aligned_alloc: 100 bytes at
    // alignment 64 become 128, and 0 bytes become 64.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    return std::aligned_alloc (align, rounded);
}
} // namespace

namespace sprael::test
{
AllocationCounter::AllocationCounter() : start (allocationsOnThisThread) {}
AllocationCounter::~AllocationCounter() = default;

// Meaningful only on the thread that created the guard, because elsewhere it would subtract from
// another thread's counter.
std::int64_t AllocationCounter::count() const { return allocationsOnThisThread - start; }
std::int64_t AllocationCounter::threadTotal() { return allocationsOnThisThread; }
} // namespace sprael::test

// Replacements of the global allocation functions for the whole test binary.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, alignment);
}

// All forms can share free because it accepts memory from both malloc and aligned_alloc. A helper
// moved to another allocator would need its matching deletes changed as well.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
