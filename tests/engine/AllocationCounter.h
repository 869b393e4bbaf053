#pragma once
// Counts the heap allocations of a stretch of code, for the checks that the
// frame path allocates nothing once it is set up. The test program replaces the
// global operator new for this (AllocationCounter.cpp); any test of this folder
// may use it.

#include <cstdint>

namespace prismara::test {

// Counts every operator new on any thread from construction to count().
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations so far.
    std::int64_t count() const;

private:
    std::int64_t start_;
};

} // namespace prismara::test
