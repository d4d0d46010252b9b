#pragma once
// The reference count of sounds and sources. The owner's thread and the
// engine's update thread both grab and drop them, so the count is atomic.

#include <atomic>
#include <utility>

namespace sonavert {

template <typename T>
class CVirtualUnknown final : public T
{
public:
    template <typename... TArgs>
    explicit CVirtualUnknown(TArgs&&... args) : T(std::forward<TArgs>(args)...)
    {
    }

    void grab() override { count.fetch_add(1, std::memory_order_relaxed); }

    bool drop() override
    {
        // acq_rel: the deleting thread sees every write made before the
        // other threads' drops.
        if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
            return true;
        }
        return false;
    }

    int referenceCount() const { return count.load(std::memory_order_relaxed); }

private:
    std::atomic<int> count{1};
};

} // namespace sonavert
