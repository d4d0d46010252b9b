#pragma once
// Shared pieces of the font fuzz targets: a logger that drops everything, an
// environment that answers only the driver and one empty sprite bank, and
// the measuring and drawing every loaded font is put through.

#include "foundation/os/ILogger.h"
#include "foundation/os/ulxOs.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISpriteBank.h"
#include "tests/support/GUIEnvironmentDoubles.h"

namespace ulx::fuzz {

class SilentLogger : public ILogger
{
public:
    ELogLevel logLevel() const override { return ELL_NONE; }
    void setLogLevel(ELogLevel) override {}
    void log(const wchar*, ELogLevel) override {}
    void log(const wchar*, const wchar*, ELogLevel) override {}
    void log(const char*, const char*, ELogLevel) override {}
    void log(const char*, ELogLevel) override {}
};

inline void silenceLogging()
{
    static SilentLogger logger;
    os::setProcessLogger(&logger);
}

class FontEnvironment : public test::NullGUIEnvironment
{
public:
    explicit FontEnvironment(video::IVideoDriver* driver) : Driver(driver) {}
    ~FontEnvironment() override
    {
        if (Bank)
            Bank->releaseReference();
    }
    video::IVideoDriver* videoDriver() const override { return Driver; }
    gui::IGUISpriteBank* addEmptySpriteBank(const char*) override
    {
        if (Bank)
            return nullptr;
        return Bank = new gui::CGUISpriteBank(this);
    }

private:
    video::IVideoDriver* Driver;
    gui::IGUISpriteBank* Bank = nullptr;
};

// Whatever the font file held, measuring and drawing stay in bounds.
inline void exerciseFont(gui::CGUIFont& font)
{
    const wchar text[] = u"Ab \x00E9\r\n\x017C\n~\x4E00 ";
    const core::recti box(10, 10, 60, 30);
    font.setCharacterSpacing(1);
    font.draw(text, box, video::SColor(0xFFFFFFFF), true, true, &box);
    font.draw(text, box, video::SColor(0xFFFFFFFF), false, false, nullptr);
    (void)font.dimension(text);
    for (const s32 x : {-1, 0, 3, 17, 1000})
        (void)font.characterAt(text, x);
    const wchar a = u'A', b = u'b';
    (void)font.pairSpacing(&a, &b);
    (void)font.spriteNumber(u'A');
}

} // namespace ulx::fuzz
