// Edit boxes and spin boxes under the settings a GUI file may give them and
// a stream of input. The first 16 bytes are the settings: flags, then
// "MaxChars", "DecimalPlaces", the spin box's range and value as they come
// from a GUI file's attribute form. The rest is events of four bytes each:
// keys, mouse events, clipboard texts, draws at later times and setter
// calls. After every event the caret and the marks of every edit box must
// lie within its text, and a value the spin box formats must take at most
// 98 characters (typed text may be longer).

#include "foundation/device/COSOperator.h"
#include "foundation/io/CAttributes.h"
#include "foundation/os/ulxOs.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIEditBox.h"
#include "gui/CGUIEnvironment.h"
#include "gui/CGUISpinBox.h"
#include "gui/IGUISkin.h"
#include "platform/os/IClipboard.h"
#include "tests/fuzz/gui_font_fuzz.h"
#include "video/CNullDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace ulx;

// Deals out the input bytes in order. Once they run out each further read gives 0, so short input
// still fills the settings and the last event.
class Input
{
public:
    Input(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    bool empty() const { return Position >= Size; }
    u8 byte() { return Position < Size ? Data[Position++] : 0; }
    s32 int32()
    {
        u32 value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<u32>(byte()) << (8 * i);
        s32 out;
        std::memcpy(&out, &value, sizeof(out));
        return out;
    }
    f32 float32()
    {
        const s32 bits = int32();
        f32 out;
        std::memcpy(&out, &bits, sizeof(out));
        return out;
    }

private:
    const uint8_t* Data;
    size_t Size;
    size_t Position = 0;
};

// Caret and marks are positions between characters, so the length itself is allowed.
void check(const gui::CGUIEditBox* box)
{
    const s32 length = static_cast<s32>(std::char_traits<char16_t>::length(box->text()));
    for (const s32 at : {box->cursorPosition(), box->markBegin(), box->markEnd()})
        if (at < 0 || at > length)
            std::abort();
    if (box->wrappedLines().size() != box->wrappedLineStarts().size())
        std::abort();
}

void check(const gui::CGUISpinBox* box)
{
    if (std::char_traits<char16_t>::length(box->text()) > 98)
        std::abort();
}

// Settings through the attribute form, as a GUI file hands them over.
void readSettings(gui::IGUIElement* element, video::IVideoDriver* driver,
                  const std::function<void(io::IAttributes&)>& fill)
{
    // The element first writes its current values, so fill replaces just the ones under test and
    // the rest are read back as they were.
    auto* bag = new io::CAttributes(driver);
    element->writeAttributes(bag);
    fill(*bag);
    element->readAttributes(bag);
    bag->releaseReference();
}

// Bytes 41 and 05 give 0x41, while 41 and 85 give 0x8541. The wide branch covers 0x8000 to 0xFFFF
// and so can give lone surrogates.
wchar wideCharacter(u8 low, u8 high)
{
    // Mostly printable and control characters, sometimes any 16 bits.
    return (high & 0x80) ? static_cast<wchar>(low | (high << 8)) : static_cast<wchar>(low & 0x7F);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    fuzz::silenceLogging();
    Input in(data, size);

    // One byte of flags, four numbers of four bytes and three skipped bytes make 20. The size
    // limit of 4096 thus leaves at most 1019 events.
    const u8 flags = in.byte();
    const s32 maxChars = in.int32();
    const s32 decimalPlaces = in.int32();
    const f32 rangeMin = in.float32();
    const f32 rangeMax = in.float32();
    (void)in.byte();
    (void)in.byte();
    (void)in.byte();

    // Only draw events move now forward, so the same input sees the same times on every run.
    os::stopTimer();
    u32 now = 1000;
    os::setVirtualTime(now);
    // The clipboard is shared by all runs in a process, so it is emptied here and at the end to
    // keep one input's text out of the next.
    os::clipboard().setText("");

    auto* osOperator = new COSOperator(core::stringw(u"fuzz"));
    auto* driver = new video::CNullDriver(nullptr, core::size2du(320, 200));
    gui::IGUIEnvironment* env = gui::createGUIEnvironment(nullptr, driver, osOperator);
    gui::IGUIFont* font = env->builtInFont();

    auto* box = static_cast<gui::CGUIEditBox*>(
        env->addEditBox(u"alpha beta\r\ngamma delta epsilon", core::recti(10, 10, 110, 50), (flags & 8) != 0));
    // maxChars is any 32-bit value, negative ones included. Flag 16 turns AutoScroll off, so zero
    // flags leave it on.
    readSettings(box, driver, [&](io::IAttributes& bag) {
        bag.storeInt("MaxChars", maxChars);
        bag.storeBool("MultiLine", (flags & 1) != 0);
        bag.storeBool("WordWrap", (flags & 2) != 0);
        bag.storeBool("PasswordBox", (flags & 4) != 0);
        bag.storeBool("AutoScroll", (flags & 16) == 0);
    });
    auto* spin =
        static_cast<gui::CGUISpinBox*>(env->addSpinBox(u"1.5", core::recti(10, 60, 110, 80), nullptr, 2));
    // Min and Max are raw bit patterns, so they may be reversed or not numbers at all.
    readSettings(spin, driver, [&](io::IAttributes& bag) {
        bag.storeInt("DecimalPlaces", decimalPlaces);
        bag.storeFloat("Min", rangeMin);
        bag.storeFloat("Max", rangeMax);
    });
    auto* spinText = static_cast<gui::CGUIEditBox*>(spin->editBox());
    if (flags & 32) {
        // An override font and no skin: layout without wrapping.
        box->setOverrideFont(font);
        env->setSkin(nullptr);
    }
    env->setFocus((flags & 64) ? static_cast<gui::IGUIElement*>(spinText) : box);
    check(box);
    check(spinText);
    check(spin);

    while (!in.empty()) {
        const u8 kind = in.byte();
        const u8 a = in.byte();
        const u8 b = in.byte();
        const u8 c = in.byte();
        // The top bit picks the box but also counts in kind % 7: 0x85 is 133, a key press for the
        // spin box's text, and 0x80 is 128, a mouse event.
        gui::CGUIEditBox* target = (kind & 0x80) ? spinText : box;
        switch (kind % 7) {
        case 0:
        case 1: {
            SEngineEvent key{};
            key.kind = EEK_KEY;
            key.key.keyCode = a;
            key.key.character = wideCharacter(b, c);
            key.key.pressed = kind % 7 == 0;
            // c is also the character's high byte, so c = 2 means control held and a character of
            // b & 0x7F.
            key.key.shift = (c & 1) != 0;
            key.key.control = (c & 2) != 0;
            target->handleEvent(key);
            break;
        }
        case 2: {
            SEngineEvent mouse{};
            mouse.kind = EEK_MOUSE;
            mouse.mouse.mouseKind = static_cast<EMouseEventKind>(a % 8);
            mouse.mouse.x = b;
            mouse.mouse.y = c;
            // Goes to the environment and not to target, so the top bit of kind does not choose
            // the box here.
            env->postEvent(mouse);
            break;
        }
        case 3: {
            std::string text;
            for (u8 i = 0; i < a % 8; ++i) {
                const char pick[] = {'x', ' ', '\r', '\n', static_cast<char>(0xE9), '7', '.', '-'};
                // % binds tighter than ^, and both sides lie in 0 to 7, so the index stays inside
                // pick. With b = 6 and c = 0 the text runs dot, line feed, space and then x.
                text += pick[(b >> (i % 8)) % 8 ^ (c & 7)];
            }
            os::clipboard().setText(text.c_str());
            break;
        }
        case 4:
            now += static_cast<u32>(a) * 10u;
            os::setVirtualTime(now);
            env->drawAll();
            break;
        case 5:
            switch (a % 10) {
            case 0: target->setMultiLine(b & 1); break;
            case 1: target->setWordWrap(b & 1); break;
            case 2: target->setMaxChars(static_cast<u32>(b) | static_cast<u32>(c) << 8); break;
            case 3: target->setPasswordBox(b & 1, wideCharacter(c, b)); break;
            // The upper left corner is a remainder of the lower right one, so the rectangle is
            // never reversed, but it is empty when b or c is below 50.
            case 4: target->setDesiredRect(core::recti(b % 50, c % 50, b, c)); break;
            case 5: target->setOverrideFont((b & 1) ? font : nullptr); break;
            case 6:
                target->setTextAlignment(static_cast<gui::EGUIAlignment>(b % 5),
                                         static_cast<gui::EGUIAlignment>(c % 5));
                break;
            case 7: target->setBorder(b & 1); break;
            case 8: target->setAutoScroll(b & 1); break;
            default: {
                const wchar text[] = {wideCharacter(b, c), u'\r', u'\n', wideCharacter(c, b), u' ', u'z', 0};
                // Skipping up to five units varies the start: 1 begins with the line break and 5
                // leaves just z. A zero from wideCharacter ends the text early.
                target->setText(text + (b % 6));
                break;
            }
            }
            break;
        default:
            switch (a % 5) {
            case 0:
                // The value runs from about -4663 (-128 * 255 / 7) to about 4626, and the division
                // gives long fractions to format.
                spin->setValue(static_cast<f32>(static_cast<s8>(b)) * static_cast<f32>(c) / 7.0f);
                check(spin);
                break;
            case 1:
                // Runs from -32640 to 32385, so negative and very large counts are tried.
                spin->setDecimalPlaces(static_cast<s8>(b) * c);
                check(spin);
                break;
            case 2: spin->setStep(static_cast<f32>(b) / 3.0f); break;
            case 3:
                // The minimum may lie above the maximum.
                spin->setRange(static_cast<f32>(static_cast<s8>(b)), static_cast<f32>(static_cast<s8>(c)));
                break;
            default: {
                SEngineEvent click{};
                click.kind = EEK_GUI;
                click.gui.caller = (b & 1) ? static_cast<gui::IGUIElement*>(spin->upButton())
                                           : static_cast<gui::IGUIElement*>(spin->downButton());
                click.gui.guiKind = gui::EGUIEventKind::ButtonClicked;
                // The click is handed to the spin box directly, so no mouse event has to hit the
                // button.
                spin->handleEvent(click);
                check(spin);
                break;
            }
            }
            break;
        }
        // Both boxes are checked whichever was the target, since mouse and draw events are not
        // aimed at one.
        check(box);
        check(spinText);
    }

    // The environment was built on the driver and the operator, so it is released first.
    env->releaseReference();
    driver->releaseReference();
    osOperator->releaseReference();
    os::clipboard().setText("");
    return 0;
}
