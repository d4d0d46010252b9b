// Which names each writer takes, and how writes end when they cannot
// succeed: short writes, images a format cannot hold, missing pixels, the
// PSD refusal, and library errors that must end one write, not the process.

#include "ImageWriterTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace ulx {
namespace {

using writertest::ImageRef;
using writertest::WriterKind;
using video::CImage;
using video::EColorFormat;

constexpr WriterKind kAllWriters[] = {WriterKind::BMP, WriterKind::JPG, WriterKind::TGA, WriterKind::PSD,
                                      WriterKind::PCX, WriterKind::PNG, WriterKind::PPM};
constexpr WriterKind kWorkingWriters[] = {WriterKind::BMP, WriterKind::JPG, WriterKind::TGA,
                                          WriterKind::PCX, WriterKind::PNG, WriterKind::PPM};

u32 bit(WriterKind k) { return 1u << static_cast<int>(k); }

TEST(ImageWriterExtension, NamesEachWriterTakes)
{
    const u32 BMP = bit(WriterKind::BMP), JPG = bit(WriterKind::JPG), TGA = bit(WriterKind::TGA),
              PSD = bit(WriterKind::PSD), PCX = bit(WriterKind::PCX), PNG = bit(WriterKind::PNG),
              PPM = bit(WriterKind::PPM);
    struct Case
    {
        const char* name;
        u32 takenBy;
    };
    const Case cases[] = {
        {"shot.bmp", BMP},
        {"shot.jpg", JPG},
        {"shot.jpeg", JPG},
        {"shot.tga", TGA},
        {"shot.psd", PSD},
        {"shot.pcx", PCX},
        {"shot.png", PNG},
        {"shot.ppm", PPM},
        // Case-sensitive.
        {"SHOT.BMP", 0},
        {"shot.JPG", 0},
        {"shot.Png", 0},
        // "Contains" for all but JPEG, which looks at the text from the last dot.
        {"shot.bmp.old", BMP},
        {"shot.jpg.old", 0},
        {"shot.png.jpg", PNG | JPG},
        {"shot.jpeg.tga", TGA},
        {"dir.jpg/shot", 0},
        {"shot.jpgx", 0},
        {"shot.pcxx", PCX},
        {"shot", 0},
        {"", 0},
    };
    for (WriterKind kind : kAllWriters) {
        writertest::WriterHandle writer(writertest::makeWriter(kind));
        for (const Case& c : cases)
            EXPECT_EQ(writer->isWritableExtension(c.name), (c.takenBy & bit(kind)) != 0)
                << writertest::extensionOf(kind) << " writer, name \"" << c.name << "\"";
        EXPECT_FALSE(writer->isWritableExtension(nullptr)) << writertest::extensionOf(kind);
    }
}

TEST(ImageWriterPSD, RefusesWithTheWarningAndWritesNothing)
{
    test::RecordingLogger log;
    writertest::WriterHandle writer(writertest::makeWriter(WriterKind::PSD));
    ImageRef image(writertest::makePatternImage(video::ECF_A8R8G8B8, 4, 4));
    test::InMemoryWriteFile file("shot.psd");
    EXPECT_FALSE(writer->writeImage(&file, image.image, 0));
    EXPECT_TRUE(file.bytes.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.has("PSD writer not yet implemented. Image not written.", ELL_WARNING));
}

// A file that takes fewer bytes than a writer hands it must make that write
// fail, at whatever point the file fills up: in the header, in the pixel
// data, in a library's buffered output or in the last byte.
TEST(ImageWriterShortWrite, EveryWriterReportsAFullFileAsFailure)
{
    for (WriterKind kind : kWorkingWriters) {
        for (EColorFormat format : {video::ECF_R5G6B5, video::ECF_A8R8G8B8}) {
            SCOPED_TRACE(std::string(writertest::extensionOf(kind)) + " " + writertest::formatName(format));
            // Large enough that the JPEG output passes through its 4096-byte
            // buffer more than once.
            ImageRef image(writertest::makeNoiseImage(format, 160, 120));
            writertest::WriterHandle writer(writertest::makeWriter(kind));
            test::InMemoryWriteFile whole(std::string("whole") + writertest::extensionOf(kind));
            ASSERT_TRUE(writer->writeImage(&whole, image.image, 0));
            const size_t size = whole.bytes.size();
            ASSERT_GT(size, 8192u);

            for (size_t limit : {size_t(0), size_t(1), size_t(17), size / 3, size - 4096, size - 1}) {
                test::RecordingLogger log;
                writertest::FailingWriteFile file(limit, std::string("full") + writertest::extensionOf(kind));
                EXPECT_FALSE(writer->writeImage(&file, image.image, 0)) << "file full after " << limit << " bytes";
                EXPECT_GT(file.refused, 0);
                // The bytes that got out are the file's true beginning.
                EXPECT_TRUE(std::equal(file.bytes.begin(), file.bytes.end(), whole.bytes.begin()));
                if (kind == WriterKind::PNG) {
                    EXPECT_TRUE(log.has("PNG FATAL ERROR: Write Error", ELL_ERROR));
                }
                if (kind == WriterKind::JPG) {
                    EXPECT_TRUE(log.has("JPEG FATAL ERROR: Output file write error --- out of disk space?", ELL_ERROR));
                }
            }

            // Exactly enough room is enough, and the writer is as good as new
            // after its failures.
            writertest::FailingWriteFile exact(size);
            EXPECT_TRUE(writer->writeImage(&exact, image.image, 0));
            EXPECT_EQ(exact.bytes, whole.bytes);
        }
    }
}

// A picture with odd sizes that none of the formats can hold in full, or that
// has no pixel memory, or that is empty.
TEST(ImageWriterUnwritable, ImagesAFormatCannotHold)
{
    test::RecordingLogger log;
    struct Case
    {
        const char* what;
        WriterKind writer;
        u32 width, height;
        bool result;
        const char* message; // logged at error level, or null for none
    };
    const Case cases[] = {
        // 16-bit size fields: a larger size would come back as another image.
        {"TGA 65536 wide", WriterKind::TGA, 65536, 1, false, "Image too large for a TGA file.: big.tga"},
        {"TGA 65535 wide", WriterKind::TGA, 65535, 1, true, nullptr},
        {"PCX 65535 wide (bytes per line 65536)", WriterKind::PCX, 65535, 1, false,
         "Image size cannot be stored in a PCX file.: big.pcx"},
        {"PCX 65534 wide", WriterKind::PCX, 65534, 1, true, nullptr},
        // libjpeg's limit, met through its error exit without ending the process.
        {"JPEG 65501 wide", WriterKind::JPG, 65501, 1, false, "JPEG FATAL ERROR: Maximum supported image dimension is 65500 pixels"},
        {"JPEG 65500 wide", WriterKind::JPG, 65500, 1, true, nullptr},
        // Empty images: a format with a size field of width - 1 cannot say it,
        // the libraries refuse it, the others store the header alone.
        {"PCX empty", WriterKind::PCX, 0, 0, false, "Image size cannot be stored in a PCX file.: big.pcx"},
        {"JPEG empty", WriterKind::JPG, 0, 0, false, "JPEG FATAL ERROR: Empty JPEG image (DNL not supported)"},
        {"PNG empty", WriterKind::PNG, 0, 0, false, "PNG FATAL ERROR: Invalid IHDR data"},
        {"BMP empty", WriterKind::BMP, 0, 0, true, nullptr},
        {"TGA empty", WriterKind::TGA, 0, 0, true, nullptr},
        {"PPM empty", WriterKind::PPM, 0, 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.lines.clear();
        log.levels.clear();
        ImageRef image(new CImage(video::ECF_R8G8B8, core::size2du(c.width, c.height)));
        if (c.width && c.height)
            image.image->fill(video::SColor(0xff204060));
        writertest::WriterHandle writer(writertest::makeWriter(c.writer));
        test::InMemoryWriteFile file(std::string("big") + writertest::extensionOf(c.writer));
        EXPECT_EQ(writer->writeImage(&file, image.image, 0), c.result);
        if (c.message) {
            EXPECT_TRUE(log.has(c.message, ELL_ERROR)) << (log.lines.empty() ? "nothing logged" : log.lines.back());
        }
        if (!c.result && c.writer != WriterKind::JPG && c.writer != WriterKind::PNG) {
            EXPECT_TRUE(file.bytes.empty()) << "refused before writing";
        }
    }
}

// Reports a colour format outside the four; its pixels are A8R8G8B8.
class UnknownFormatImage : public CImage
{
public:
    UnknownFormatImage() : CImage(video::ECF_A8R8G8B8, core::size2du(2, 2)) { fill(video::SColor(0xff808080)); }
    EColorFormat colorFormat() const override { return static_cast<EColorFormat>(7); }
};

TEST(ImageWriterUnwritable, MissingArgumentsUnknownFormatsAndMissingPixels)
{
    for (WriterKind kind : kWorkingWriters) {
        SCOPED_TRACE(writertest::extensionOf(kind));
        writertest::WriterHandle writer(writertest::makeWriter(kind));
        ImageRef image(writertest::makePatternImage(video::ECF_A8R8G8B8, 3, 3));
        test::InMemoryWriteFile file(std::string("shot") + writertest::extensionOf(kind));
        EXPECT_FALSE(writer->writeImage(nullptr, image.image, 0));
        EXPECT_FALSE(writer->writeImage(&file, nullptr, 0));
        EXPECT_TRUE(file.bytes.empty());

        // The writers that read rows of memory accept the four formats only
        // and refuse before writing; those that read pixel by pixel take any.
        const bool byPixel = kind == WriterKind::PCX || kind == WriterKind::PPM;
        ImageRef unknown(new UnknownFormatImage());
        test::InMemoryWriteFile unknownFile(std::string("shot") + writertest::extensionOf(kind));
        EXPECT_EQ(writer->writeImage(&unknownFile, unknown.image, 0), byPixel);
        EXPECT_EQ(unknownFile.bytes.empty(), !byPixel);

        // An image wrapping no memory: nothing to read the rows from.
        ImageRef hollow(new CImage(video::ECF_R8G8B8, core::size2du(4, 4), nullptr, true, false));
        test::InMemoryWriteFile hollowFile(std::string("shot") + writertest::extensionOf(kind));
        EXPECT_EQ(writer->writeImage(&hollowFile, hollow.image, 0), byPixel);
        EXPECT_EQ(hollowFile.bytes.empty(), !byPixel);
    }
}

} // namespace
} // namespace ulx
