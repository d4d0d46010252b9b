#pragma once
// Doubles of the document and scene tests: a windowless device with the
// null driver (its image loaders included) and a real scene manager, a
// sound engine that notes the sources it is given, and a watch on the
// largest single allocation (in sanitizer builds).

#include "foundation/io/IReadFile.h"
#include "scene/CSceneManager.h"
#include "scene/SceneVideoHooks.h"
#include "sound/ISoundEngine.h"
#include "sound/ISoundSource.h"
#include "tests/support/HeadlessDeviceStub.h"
#include "tests/support/sound/StubSoundEngine.h"
#include "video/CNullDriver.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (g++ ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#define ULX_TEST_ALLOCATION_WATCH 1
#endif

namespace ulx::test {

class DocumentTestDevice : public HeadlessDeviceStub
{
public:
    DocumentTestDevice() : HeadlessDeviceStub(SDeviceCreationRecord())
    {
        // Triangle counts of the collision set-up come from the manipulator.
        scene::installMeshManipulatorCreator();
        VideoDriver = new video::CNullDriver(FileSystem, core::size2du(64, 64));
        SceneManager = scene::createSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

class FakeSoundEngine : public sonavert::test::StubSoundEngine
{
public:
    struct Source : sonavert::test::StubSoundSource
    {
    };

    sonavert::ISoundSource* findSource(const char* name, bool addIfMissing) override
    {
        Finds.push_back({name ? name : "", addIfMissing});
        return Sources.count(name ? name : "") ? &TheSource : nullptr;
    }
    sonavert::ISoundSource* addMemorySource(const void* data, int size, const char* name, bool copy) override
    {
        const u8* bytes = static_cast<const u8*>(data);
        Added.push_back({name ? name : "", std::vector<u8>(bytes, bytes + (size > 0 ? size : 0)), copy});
        Sources[name ? name : ""] = true;
        return &TheSource;
    }

    struct SourceFind
    {
        std::string name;
        bool addIfMissing;
    };
    struct AddedSource
    {
        std::string name;
        std::vector<u8> data;
        bool copy;
    };
    std::vector<SourceFind> Finds;
    std::vector<AddedSource> Added;
    std::map<std::string, bool> Sources;
    Source TheSource;
};

// Notes the largest single allocation made while it lives. Only one at a
// time; available where the sanitizer's allocation hooks are.
class LargestAllocationWatch
{
public:
#ifdef ULX_TEST_ALLOCATION_WATCH
    static constexpr bool available = true;
    LargestAllocationWatch()
    {
        largest() = 0;
        __sanitizer_install_malloc_and_free_hooks(&onAllocate, &onFree);
    }
    ~LargestAllocationWatch() { __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr); }
#else
    static constexpr bool available = false;
#endif
    size_t largestSeen() const { return largest(); }

private:
    static size_t& largest()
    {
        static size_t value = 0;
        return value;
    }
#ifdef ULX_TEST_ALLOCATION_WATCH
    static void onAllocate(const volatile void*, size_t size)
    {
        if (size > largest())
            largest() = size;
    }
    static void onFree(const volatile void*) {}
#endif
};

} // namespace ulx::test
