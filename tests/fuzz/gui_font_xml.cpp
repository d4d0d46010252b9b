// XML font files: the bytes before the first 0 are the font file, the bytes
// after it are served as the texture "b.tga"; "a.bmp" is a small valid
// texture. The loaded font is then measured and drawn.

#include "foundation/io/IReadFile.h"
#include "foundation/io/IUlxXMLReader.h"
#include "tests/fuzz/gui_font_fuzz.h"
#include "tests/support/InMemoryFileSystem.h"
#include "video/CNullDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A 2 x 2 24-bit BMP: magenta, white / white, black.
std::vector<ulx::u8> smallBmp()
{
    std::vector<ulx::u8> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                              1,   0,   24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const ulx::u8 rows[] = {255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 255, 255, 0};
    b.insert(b.end(), rows, rows + sizeof(rows));
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ulx;
    if (size > (1u << 16))
        return 0;
    fuzz::silenceLogging();

    const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t xmlSize = end ? static_cast<size_t>(end - data) : size;

    auto* files = new test::InMemoryFileSystem;
    files->addFile("a.bmp", smallBmp());
    if (end)
        files->addFile("b.tga", std::vector<u8>(end + 1, data + size));
    auto* driver = new video::CNullDriver(files, core::size2du(64, 64));
    {
        fuzz::FontEnvironment environment(driver);
        auto* font = new gui::CGUIFont(&environment, "fuzz.xml");
        io::IReadFile* file = io::makeMemoryReadFile(const_cast<uint8_t*>(data), static_cast<s32>(xmlSize),
                                                     "fuzz.xml", false);
        io::IXMLReader* reader = io::makeXMLReader(file);
        file->releaseReference();
        if (reader) {
            font->loadFromXML(reader);
            reader->releaseReference();
        }
        fuzz::exerciseFont(*font);
        font->releaseReference();
    }
    driver->releaseReference();
    files->releaseReference();
    return 0;
}
