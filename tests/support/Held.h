#pragma once
// Holds one reference of a counted object for a test's scope.

namespace ulx::test {

// Releases the held reference at the end of the scope (a null one is
// nothing to release); moves, never copies.
template <typename T>
class Held
{
public:
    explicit Held(T* object = nullptr) : object(object) {}
    ~Held()
    {
        if (object)
            object->releaseReference();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held(Held&& other) noexcept : object(other.object) { other.object = nullptr; }
    T* operator->() const { return object; }
    T* get() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object;
};

} // namespace ulx::test
