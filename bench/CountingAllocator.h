#pragma once
// What the frame benches share to report the heap allocations of a steady
// frame: global operator new and delete replaced by ones that count. It
// defines the replacements, so include it from the one source file of a
// bench program only.

#include <atomic>
#include <cstdlib>
#include <new>

namespace ulx::bench {

inline std::atomic<long long> allocations{0};

// Out of line, so the compiler does not pair the free with a new expression.
[[gnu::noinline]] inline void releaseBlock(void* p) noexcept
{
    std::free(p);
}

} // namespace ulx::bench

void* operator new(std::size_t size)
{
    ulx::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    ulx::bench::releaseBlock(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    ulx::bench::releaseBlock(p);
}
