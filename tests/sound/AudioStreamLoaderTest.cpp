// The three stream loaders: names they take, the file system they hold and
// the streams they hand out.
#include "sound/CFileSystem.h"
#include "sound/CSonavertAudioStreamLoaders.h"

#include "StreamTestSupport.h"
#include "support/sound/SoundFixtures.h"
#include "support/sound/TrackerModules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sonavert;
using namespace sonavert::test;

// Tries the WAV, OGG and MOD stream loaders through their shared interface: the names canLoad
// accepts, the references held on file system and reader, and which loader turns given bytes into
// a stream. The enumerators double as indices into loader arrays built in the order WAV, OGG, MOD,
// so "k == expected" tells whether loader k should answer; NONE is 3 and matches no index.
// Ownership is by reference count, and the tests drop what they create.
enum ELoader { WAV, OGG, MOD, NONE };

struct SLoaders
{
    // Members are initialised in declaration order, so this must stay above the loaders, which
    // take it in their constructors.
    sv_internal::io::CFileSystem* fileSystem = new sv_internal::io::CFileSystem();
    IAudioStreamLoader* loaders[3] = {new CSonavertAudioStreamLoaderWAV(fileSystem),
                                      new CSonavertAudioStreamLoaderOGG(fileSystem),
                                      new CSonavertAudioStreamLoaderMOD(fileSystem)};
    ~SLoaders()
    {
        for (IAudioStreamLoader* loader : loaders)
            loader->drop();
        fileSystem->drop();
    }
};

TEST(SoundStreamLoaders, NamesAreTakenByTheirExtensionAnywhereInTheName)
{
    SLoaders l;
    // The extension is looked for with its dot and in lower case: "x.item" holds ".it" and "c.xml"
    // holds ".xm", while "wav" has no dot and "music.XM" has the wrong case.
    const std::pair<const char*, ELoader> names[] = {
        {"a.wav", WAV},       {"a.wav.bak", WAV},   {"sounds/.wavs/x", WAV}, {"b.ogg", OGG},    {"b.ogg.old", OGG},
        {"c.mod", MOD},       {"c.xm", MOD},        {"c.s3m", MOD},          {"c.it", MOD},     {"x.item", MOD},
        {"c.xml", MOD},       {"music.XM", NONE},   {"LOUD.WAV", NONE},      {"a.mp3", NONE},   {"wav", NONE},
        {"a.wa v", NONE},     {"", NONE},
    };
    for (const auto& [name, expected] : names) {
        // Asking all three loaders also catches a name that two of them would claim.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(k == expected, l.loaders[k]->canLoad(name)) << name << " by loader " << k;
    }
    for (IAudioStreamLoader* loader : l.loaders)
        EXPECT_FALSE(loader->canLoad(nullptr));
}

TEST(SoundStreamLoaders, EachLoaderHoldsTheFileSystem)
{
    auto* fileSystem = new sv_internal::io::CFileSystem();
    IAudioStreamLoader* loaders[] = {new CSonavertAudioStreamLoaderWAV(fileSystem),
                                     new CSonavertAudioStreamLoaderOGG(fileSystem),
                                     new CSonavertAudioStreamLoaderMOD(fileSystem)};
    // One reference from new and one from each of the three loaders.
    EXPECT_EQ(4, fileSystem->getReferenceCount());
    for (IAudioStreamLoader* loader : loaders)
        loader->drop();
    EXPECT_EQ(1, fileSystem->getReferenceCount());
    fileSystem->drop();
    // Without a file system a loader still works.
    IAudioStreamLoader* bare = new CSonavertAudioStreamLoaderOGG(nullptr);
    EXPECT_TRUE(bare->canLoad("x.ogg"));
    bare->drop();
}

// Only the loader of the file's format hands out a stream; the others drop
// theirs and let the reader go.
TEST(SoundStreamLoaders, StreamsComeOnlyFromTheLoaderOfTheFormat)
{
    ASSERT_FALSE(soundFixturesDir().empty());
    SLoaders l;
    const std::pair<Bytes, ELoader> files[] = {
        {readFileBytes(soundFixture("short_s16_s_11025.wav")), WAV},
        {readFileBytes(soundFixture("short_v_m_11025.ogg")), OGG},
        {writeTrackerModule({ETrackerFormat::MOD, 3, 150, -1}), MOD},
        {writeTrackerModule({ETrackerFormat::XM, 3, 150, -1}), MOD},
        {Bytes(500, 'x'), NONE},
    };
    for (const auto& [bytes, expected] : files) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "file of loader " << expected << ", loader " << k);
            IFileReader* reader = readerOver(bytes);
            IAudioStream* stream = nullptr;
            logOf([&] { stream = l.loaders[k]->createStream(reader); });
            EXPECT_EQ(k == expected, stream != nullptr);
            if (stream) {
                // One reference is the test's, the other the stream's.
                EXPECT_EQ(2, reader->getReferenceCount());
                EXPECT_GT(stream->getFormat().sampleRate, 0);
                stream->drop();
            }
            // Holds on both paths: after the drop above, and after a refusal, where a stream left
            // behind would still keep the count at 2.
            EXPECT_EQ(1, reader->getReferenceCount());
            reader->drop();
        }
    }
    for (IAudioStreamLoader* loader : l.loaders)
        EXPECT_EQ(nullptr, loader->createStream(nullptr));
}

} // namespace
