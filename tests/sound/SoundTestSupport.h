#pragma once
// Helpers of the sound library's tests: a holder for the library's counted
// objects and a guard that puts the working folder back.

#include "sound/IRefCounted.h"

#include <filesystem>

namespace sonavert::test {

// Drops the held reference at the end of the scope.
template <typename T>
class Dropped
{
public:
    explicit Dropped(T* object = nullptr) : object(object) {}
    ~Dropped()
    {
        if (object)
            object->drop();
    }
    Dropped(const Dropped&) = delete;
    Dropped& operator=(const Dropped&) = delete;
    T* operator->() const { return object; }
    T* get() const { return object; }

private:
    T* object;
};

// Restores the process's working folder when the scope ends.
class WorkingFolderGuard
{
public:
    WorkingFolderGuard() : saved(std::filesystem::current_path()) {}
    ~WorkingFolderGuard() { std::filesystem::current_path(saved); }
    WorkingFolderGuard(const WorkingFolderGuard&) = delete;
    WorkingFolderGuard& operator=(const WorkingFolderGuard&) = delete;
    const std::filesystem::path& folder() const { return saved; }

private:
    std::filesystem::path saved;
};

} // namespace sonavert::test
