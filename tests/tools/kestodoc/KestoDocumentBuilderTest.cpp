// The document kit's settings chunk reads back through the document as it
// was written: the values the player uses and the ones it only keeps.

#include "player/CKestoDocument.h"
#include "tests/player/KestoDocumentTestSupport.h"
#include "tools/kestodoc/KestoDocumentBuilder.h"

#include <gtest/gtest.h>

using namespace ulx;

namespace {

// Round trip for one set of settings: the builder writes them into a document in memory, a fresh
// document loads that, and the caller gets what was read.
SKestoDocumentSettings loadedSettings(const SKestoDocumentSettings& written)
{
    test::KestoDocumentBuilder doc;
    doc.header().begin(1).settings(written).end();
    auto* device = new test::DocumentTestDevice();
    auto* document = new CKestoDocument(device, nullptr);
    io::IReadFile* file = doc.readFile();
    EXPECT_EQ(document->load(file, nullptr), 0);
    file->releaseReference();
    // Copied by value, because the pointer comes from the document, which is released on the next
    // line.
    const SKestoDocumentSettings read = *document->settings();
    document->releaseReference();
    device->releaseReference();
    return read;
}

// Each row sets the same fields, and the expected loading values depend on the row's caption
// flags.
TEST(KestoDocumentBuilder, SettingsReadBackAsWritten)
{
    struct Case {
        const char* title;
        s32 captionFlags;
        u32 loadingColour;
        const char* loadingText;
        s32 options;
        const char* optionText;
    } cases[] = {
        {"E2E", 3, 0xff102030u, "Loading $PROGRESS$", 0, ""},
        // Without bit 1 no loading values are stored: the defaults stay.
        {"", 1, 0xff102030u, "not stored", SKestoSettingsGroup21::OPTION_PHYSICS, ""},
        {"Tëxt", 0, 0, "", SKestoSettingsGroup21::OPTION_TEXT_FOLLOWS, "follows"},
    };
    for (const Case& c : cases) {
        SKestoDocumentSettings s;
        s.title = c.title;
        s.captionFlags = c.captionFlags;
        s.loadingColour = video::SColor(c.loadingColour);
        s.loadingText = c.loadingText;
        s.group21.values[6] = c.options;
        s.group21.text = c.optionText;
        // flags[1] is left at its default, and the loop below compares all four with s, so an
        // untouched flag must survive as well as the set ones.
        s.group21.flags[0] = true;
        s.group21.flags[3] = false;
        s.group21.flags[2] = true;
        s.worldScale = 2.5f;
        s.group39Values[3] = 7;

        const SKestoDocumentSettings r = loadedSettings(s);
        // Picks which side the loading values are compared with: flags 3 have bit 1 set, so the
        // written colour and text are expected; flags 1 and 0 lack it, so those of a
        // default-constructed settings object are.
        const bool valuesFollow = c.captionFlags & SKestoDocumentSettings::CAPTION_LOADING_VALUES_FOLLOW;
        const SKestoDocumentSettings defaults;
        EXPECT_STREQ(r.title.c_str(), c.title);
        EXPECT_EQ(r.captionFlags, c.captionFlags);
        EXPECT_EQ(r.showsFrameRate(), (c.captionFlags & 1) != 0);
        EXPECT_EQ(r.loadingColour.color, valuesFollow ? c.loadingColour : defaults.loadingColour.color) << c.title;
        EXPECT_STREQ(r.loadingText.c_str(), valuesFollow ? c.loadingText : defaults.loadingText.c_str());
        // Plain equality is enough here because no row combines options; a row with several bits
        // would need a mask.
        EXPECT_EQ(r.physicsEnabled(), c.options == SKestoSettingsGroup21::OPTION_PHYSICS);
        EXPECT_STREQ(r.group21.text.c_str(), c.optionText);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r.group21.flags[i], s.group21.flags[i]) << i;
        // 2.5 has an exact binary form, so an exact comparison holds after the round trip.
        EXPECT_EQ(r.worldScale, 2.5f);
        EXPECT_EQ(r.group39Values[3], 7);
    }
}

} // namespace
