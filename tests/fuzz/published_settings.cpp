// The player's own executable as the input: the settings trailer at its end
// and the embedded document it points at, read as the player reads them.
#include "player/CKestoDeserializer.h"
#include "player/CPlayer.h"
#include "platform/process/IProcessServices.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

class FuzzExecutable : public ulx::os::IProcessServices
{
public:
    std::string path = "/tmp/fuzz_published_settings." + std::to_string(getpid());
    std::string executablePath() override { return path; }
    std::string temporaryFolder() override { return "/tmp/"; }
    int runCommand(const char*) override { return -1; }
};

// Walks the document's chunks two levels deep, as the document reader
// does: a window that reaches past the executable must still end.
void walkDocument(ulx::io::IReadFile* document)
{
    auto* reader = new CKestoDeserializer(document, nullptr, nullptr);
    ulx::s32 version = 0;
    if (reader->readHeader(version)) {
        ulx::u16 tag;
        while (reader->nextSubChunk(INT32_MAX, tag)) {
            const ulx::s32 end = reader->currentChunkEnd();
            while (reader->nextSubChunk(end, tag))
                reader->skipChunk();
        }
    }
    reader->releaseReference();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzExecutable executable;
    ulx::os::setProcessServices(&executable);
    std::FILE* file = std::fopen(executable.path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CPlayer player;
    player.readPublishedSettings();
    volatile ulx::u32 sink = player.settings.loadingScreenText().length();
    for (int window = 0; window < 2; ++window) {
        ulx::io::IReadFile* document = player.openEmbeddedDocument();
        if (!document)
            break;
        if (window == 0) {
            walkDocument(document);
            document->releaseReference();
            continue;
        }
        unsigned char chunk[4096];
        while (document->read(chunk, sizeof(chunk)) > 0)
            sink = sink + chunk[0];
        document->releaseReference();
    }
    (void)sink;
    ulx::os::setProcessServices(nullptr);
    std::remove(executable.path.c_str());
    return 0;
}
