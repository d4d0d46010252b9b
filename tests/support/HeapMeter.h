#pragma once
// Counts the bytes allocated while it runs, through the address
// sanitizer's allocation hooks, so a test can show that the memory a loader
// takes follows the bytes a file holds rather than the counts it claims.
// Without the address sanitizer nothing is counted and available() is false.

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface (g++ ships no header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                        void (*freeHook)(const volatile void*));
#define ULX_HEAP_METER 1
#endif

namespace ulx::test {

class HeapMeter
{
public:
    HeapMeter()
    {
        installed();
        total().store(0);
        counting().store(true);
    }
    ~HeapMeter() { counting().store(false); }
    HeapMeter(const HeapMeter&) = delete;
    HeapMeter& operator=(const HeapMeter&) = delete;

    static bool available() { return installed(); }
    // Bytes allocated since construction, frees not subtracted.
    size_t allocated() const { return total().load(); }

private:
    static std::atomic<size_t>& total()
    {
        static std::atomic<size_t> bytes{0};
        return bytes;
    }
    static std::atomic<bool>& counting()
    {
        static std::atomic<bool> on{false};
        return on;
    }
#if ULX_HEAP_METER
    static void onMalloc(const volatile void*, size_t size)
    {
        if (counting().load(std::memory_order_relaxed))
            total().fetch_add(size, std::memory_order_relaxed);
    }
    static void onFree(const volatile void*) {}
    static bool installed()
    {
        static const bool done = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        return done;
    }
#else
    static bool installed() { return false; }
#endif
};

} // namespace ulx::test
