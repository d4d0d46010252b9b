// qbxpublish makes a published copy of a program that reads its own trailer
// the way the player does; started, the copy must find the settings it was
// published with and its document, byte for byte.

#include "foundation/io/FileTestSupport.h"
#include "platform/process/IProcessServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace ulx;

namespace {

// Makes the text a single shell word by wrapping it in single quotes. A quote inside closes the
// word, adds an escaped quote and opens the word again, so it's becomes 'it'\''s'. Paths with
// spaces and text with a dollar sign reach the program unchanged.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Reads key=value lines into a map. Document lines are numbered as they come, so the first becomes
// document0 and the second document1; another key that repeats keeps its last value. A line
// without an equals sign ends up as both key and value, because npos + 1 wraps to 0. A file that
// cannot be opened gives an empty map.
std::map<std::string, std::string> probeReport(const std::filesystem::path& path)
{
    std::map<std::string, std::string> fields;
    std::ifstream in(path);
    std::string line;
    int documents = 0;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        std::string key = line.substr(0, equals);
        if (key == "document")
            key += std::to_string(documents++);
        fields[key] = line.substr(equals + 1);
    }
    return fields;
}

// Two lowercase digits per byte, high half first, so byte 10 gives 0a and a zero byte still takes
// its two places.
std::string hexOf(const std::vector<u8>& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (u8 b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

TEST(PublishRoundTrip, PublishedCopyReadsItsOwnSettingsAndDocument)
{
    const auto folder = test::scratchFolder();
    // A document with every byte value, zeros and line breaks among them.
    std::vector<u8> document;
    // 7 shares no factor with 256, so 256 steps in a row reach each byte value once, and 1000
    // steps reach each at least three times.
    for (int i = 0; i < 1000; ++i)
        document.push_back(static_cast<u8>(i * 7));
    test::writeBytes(folder / "scene.qbx", document);
    const auto published = folder / "published scene";
    const auto report = folder / "report.txt";

    const std::string publish = quoted(ULX_QBXPUBLISH) + " --player " + quoted(ULX_PLAYER_PROBE) + " --document " +
                                quoted((folder / "scene.qbx").string()) + " --output " + quoted(published.string()) +
                                " --width 1024 --height 768 --driver 5 --fullscreen --stencil --depth-bits 24"
                                " --color-bits 32 --loading-color ff336699 --loading-text 'Please wait $PROGRESS$'"
                                " --desktop-size";
    ASSERT_EQ(os::processServices().runCommand(publish.c_str()), 0);
    // Program, document and a 307-byte trailer must add up exactly, so padding or any extra data
    // would show here.
    EXPECT_EQ(std::filesystem::file_size(published),
              std::filesystem::file_size(ULX_PLAYER_PROBE) + document.size() + 307);

    ASSERT_EQ(os::processServices().runCommand((quoted(published.string()) + " " + quoted(report.string())).c_str()), 0);
    auto fields = probeReport(report);
    EXPECT_EQ(fields["valid"], "1");
    EXPECT_EQ(fields["width"], "1024");
    EXPECT_EQ(fields["height"], "768");
    EXPECT_EQ(fields["fullscreen"], "1");
    EXPECT_EQ(fields["driver"], "5");
    EXPECT_EQ(fields["stencil"], "1");
    EXPECT_EQ(fields["vsync"], "0");
    EXPECT_EQ(fields["depth"], "24");
    EXPECT_EQ(fields["color"], "32");
    EXPECT_EQ(fields["antialias"], "0");
    EXPECT_EQ(fields["loadingColor"], "ff336699");
    EXPECT_EQ(fields["flags"], "1");
    EXPECT_EQ(fields["text"], "Please wait $PROGRESS$");
    EXPECT_EQ(fields["document0"], "archive " + hexOf(document));
    EXPECT_EQ(fields["document1"], "archive " + hexOf(document));

    // The bare program has no trailer: defaults and no document.
    ASSERT_EQ(os::processServices().runCommand((quoted(ULX_PLAYER_PROBE) + " " + quoted(report.string())).c_str()), 0);
    // The assignment replaces the whole map, so no field from the published run can satisfy the
    // checks that follow.
    fields = probeReport(report);
    EXPECT_EQ(fields["valid"], "0");
    EXPECT_EQ(fields["width"], "640");
    EXPECT_EQ(fields["driver"], "4");
    EXPECT_EQ(fields["document0"], "- -");
}

TEST(PublishRoundTrip, BadOptionsWriteNothing)
{
    const auto folder = test::scratchFolder();
    test::writeBytes(folder / "scene.qbx", {1, 2, 3});
    const std::string base = quoted(ULX_QBXPUBLISH) + " --player " + quoted(ULX_PLAYER_PROBE) + " --document " +
                             quoted((folder / "scene.qbx").string()) + " --output " + quoted((folder / "out").string());
    // One character more than fits: the text field has 255 bytes, and a text of 254 leaves room
    // for its closing zero.
    const std::string longText(255, 'x');
    for (const std::string& extra : {std::string(" --driver 6"), std::string(" --width -1"), std::string(" --width"),
                                     std::string(" --loading-text ") + longText, std::string(" --colour-bits 8"),
                                     std::string(" --document /nonexistent/scene.qbx")}) {
        EXPECT_NE(os::processServices().runCommand((base + extra + " 2>/dev/null").c_str()), 0) << extra;
        // The folder is shared by the cases, so a file left behind by one would fail the later
        // ones as well.
        EXPECT_FALSE(std::filesystem::exists(folder / "out")) << extra;
    }
}

} // namespace
