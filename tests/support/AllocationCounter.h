#pragma once

#include <cstdint>

namespace sprael::test
{
/** Counts heap allocations made on the calling thread while a guard is alive.

    The test binary replaces the global operator new/delete (AllocationCounter.cpp), so every
    allocation through new, new[], std containers or juce::HeapBlock's C++ paths is seen.
    Guards nest; each one reports what happened since it was created. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /** Allocations on this thread since the guard was created. */
    std::int64_t count() const;

    /** Total allocations ever counted on this thread (for diagnostics). */
    static std::int64_t threadTotal();

private:
    std::int64_t start = 0;
};
} // namespace sprael::test
