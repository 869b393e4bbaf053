/*
 * Replaces the global operator new and delete with versions built on malloc and free, and counts
 * allocations while an AllocationCounter is alive. Every form of new goes through allocate, which
 * adds to one shared total. A counter notes the total when it is built and count() returns the
 * growth since, so counters may overlap without resetting each other.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Both are constant-initialised, so they are ready even when a static object elsewhere allocates
// before main.
std::atomic<std::int64_t> allocations{0};
std::atomic<int> counters{0};

void* allocate(std::size_t size, std::size_t alignment)
{
    if (counters.load(std::memory_order_relaxed) > 0)
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing forms would take for a failure.
    if (size == 0)
        size = 1;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else {
        // Rounds the size up to a multiple of the alignment for aligned_alloc: 100 bytes at 64
        // become 128.
        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        p = std::aligned_alloc(alignment, rounded);
    }
    return p;
}

} // namespace

namespace prismara::test {

AllocationCounter::AllocationCounter()
    : start_(allocations.load())
{
    counters.fetch_add(1);
}

AllocationCounter::~AllocationCounter()
{
    counters.fetch_sub(1);
}

std::int64_t AllocationCounter::count() const
{
    return allocations.load() - start_;
}

} // namespace prismara::test

void* operator new(std::size_t size)
{
    if (void* p = allocate(size, 0))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = allocate(size, 0))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocate(size, static_cast<std::size_t>(alignment)))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocate(size, static_cast<std::size_t>(alignment)))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, 0);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, 0);
}

// free takes back memory from both malloc and aligned_alloc, so all forms of delete can ignore
// size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
