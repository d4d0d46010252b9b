/*
 * Runs a GUI as the root element of its own tree. Input enters through postEvent, which first
 * finds the element under the pointer, then moves the focus if needed and hands the event to the
 * focused or hovered element; drawAll fits the root to the screen, draws the tree and lets a tool
 * tip open. The add methods build elements that belong to the tree, so their returned pointers are
 * borrowed, while focus, hover and tool tip hold references of their own. Fonts and sprite banks
 * live in name-sorted caches until the environment goes. Saving and loading walk the tree
 * recursively as XML, with nesting and attribute counts limited while loading.
 */
#include "gui/CGUIEnvironment.h"

#include "foundation/device/IOSOperator.h"
#include "foundation/io/CAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IWriteFile.h"
#include "foundation/io/IXMLWriter.h"
#include "foundation/os/ulxOs.h"
#include "gui/BuiltInFontImage.h"
#include "gui/CGUIButton.h"
#include "gui/CDefaultGUIElementFactory.h"
#include "gui/CGUICheckBox.h"
#include "gui/CGUIColorSelectDialog.h"
#include "gui/CGUIComboBox.h"
#include "gui/CGUIContextMenu.h"
#include "gui/CGUIEditBox.h"
#include "gui/CGUIFileOpenDialog.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIImage.h"
#include "gui/CGUIInOutFader.h"
#include "gui/CGUIListBox.h"
#include "gui/CGUIMenu.h"
#include "gui/CGUIMeshViewer.h"
#include "gui/CGUIMessageBox.h"
#include "gui/CGUIModalScreen.h"
#include "gui/CGUIScrollBar.h"
#include "gui/CGUISkin.h"
#include "gui/CGUISpinBox.h"
#include "gui/CGUISpriteBank.h"
#include "gui/CGUIStaticText.h"
#include "gui/CGUITabControl.h"
#include "gui/CGUITable.h"
#include "gui/CGUIToolBar.h"
#include "gui/CGUIWindow.h"
#include "gui/GUIClampedMath.h"
#include "gui/IGUIElementFactory.h"
#include "scene/device/IEventReceiver.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

namespace ulx::gui {

namespace {

using clamped::saturated;

// Names the in-memory file, the font object and the cache entry alike. The built-in font thus sits
// in Fonts beside the loaded ones and is released with them.
const char* const builtInFontName = "#DefaultFont";

// The screen as a rectangle from 0,0. Without a driver it is empty, so an environment can exist
// with no screen at all; unsigned sizes are clamped to what s32 holds instead of turning negative.
core::recti screenRect(const video::IVideoDriver* driver)
{
    if (!driver)
        return core::recti(0, 0, 0, 0);
    const core::size2du& size = driver->screenSize();
    return core::recti(0, 0, saturated(size.Width), saturated(size.Height));
}

// The caller is the element the event is about; the element is the other party, such as the one
// gaining the focus when the caller loses it, or null when there is none.
SEngineEvent guiEvent(IGUIElement* caller, IGUIElement* element, const EGUIEventKind kind)
{
    SEngineEvent event{};
    event.kind = EEK_GUI;
    event.gui.caller = caller;
    event.gui.element = element;
    event.gui.guiKind = kind;
    return event;
}

// Hands the event to the element with a reference held for the call: the
// handler may take the element out of the tree and make the environment
// drop its own reference, and the element must outlive its handler.
bool handOver(IGUIElement* element, const SEngineEvent& event)
{
    element->addReference();
    const bool taken = element->handleEvent(event);
    element->releaseReference();
    return taken;
}

// The cache key for a name. Null becomes the empty string, so callers need no check of their own
// before a lookup.
core::stringc lowerCased(const char* name)
{
    core::stringc key(name ? name : "");
    key.toLowerAscii();
    return key;
}

// Null text equals nothing, which lets callers pass an XML attribute straight in even when the
// node doesn't have it.
bool sameText(const wchar* text, const char16_t* literal)
{
    return text && core::stringw(text) == literal;
}

// The caches sort on demand: a lookup sorts an unsorted array first.
template <typename Entry>
s32 findEntry(core::array<Entry>& cache, const core::stringc& name)
{
    cache.sort();
    Entry key;
    key.name = name;
    return cache.searchSorted(key);
}

// Needed after an entry's name was changed in place: findEntry searches by halves and would miss
// entries in an array that is out of order but still counts as sorted. Fewer than two entries are
// in order already.
template <typename Entry>
void resort(core::array<Entry>& cache)
{
    if (cache.size() > 1)
        core::heapsort(cache.pointer(), static_cast<s32>(cache.size()));
}

} // namespace

// The caller owns the reference the new environment starts with and must release it.
IGUIEnvironment* createGUIEnvironment(io::IFileSystem* fileSystem, video::IVideoDriver* driver,
                                      IOSOperator* osOperator)
{
    return new CGUIEnvironment(fileSystem, driver, osOperator);
}

// The base gets its rectangle from the driver parameter, because the Driver member is not yet set
// while the base is built. The three services may each be null; those given are kept by reference
// until the destructor.
CGUIEnvironment::CGUIEnvironment(io::IFileSystem* fileSystem, video::IVideoDriver* driver, IOSOperator* osOperator)
    : IGUIElement(EGUIET_ELEMENT, nullptr, nullptr, 0, screenRect(driver)), Driver(driver), Files(fileSystem),
      OSServices(osOperator)
{
    if (Driver)
        Driver->addReference();
    if (Files)
        Files->addReference();
    if (OSServices)
        OSServices->addReference();

    // Registering takes a reference of its own, so the creator's is dropped right after and the
    // environment is left as the holder. Being first in the list, this factory is asked before
    // those registered later.
    auto* factory = new CDefaultGUIElementFactory(this);
    registerElementFactory(factory);
    factory->releaseReference();
    // Must come before createSkin, which takes the built-in font as the skin's default font and
    // its glyph bank as the skin's sprite bank.
    loadBuiltInFont();

    // The same hand-over as for the factory: setSkin takes its own reference, then the creator's
    // goes.
    IGUISkin* skin = createSkin(EGSK_WINDOWS_METALLIC);
    setSkin(skin);
    skin->releaseReference();

    ToolTipLastTime = 0;
    ToolTipDelay = 1000;
    // The base was given a null environment because this object was still being built; from here
    // on the root has itself as its environment.
    Environment = this;
    // Makes the root the outermost tab group, so that the climb in nextTabStop ends here for an
    // element in the tree that has no nearer group.
    setTabGroup(true);
}

CGUIEnvironment::~CGUIEnvironment()
{
    // The root is stored in Hovered without a reference, see updateHoveredElement, so releasing it
    // here would be one release too many.
    if (Hovered && Hovered != this)
        Hovered->releaseReference();
    Hovered = nullptr;
    if (Driver)
        Driver->releaseReference();
    Driver = nullptr;
    if (Focused)
        Focused->releaseReference();
    Focused = nullptr;
    if (ToolTip)
        ToolTip->releaseReference();
    ToolTip = nullptr;
    if (Files)
        Files->releaseReference();
    Files = nullptr;
    if (OSServices)
        OSServices->releaseReference();
    OSServices = nullptr;
    if (CurrentSkin)
        CurrentSkin->releaseReference();
    CurrentSkin = nullptr;
    for (SSpriteBank& entry : SpriteBanks)
        entry.bank->releaseReference();
    for (SFont& entry : Fonts)
        entry.font->releaseReference();
    // Not released on its own: the pointer is borrowed from the Fonts entry, whose single
    // reference went in the loop above.
    BuiltInFont = nullptr;
    for (IGUIElementFactory* factory : Factories)
        factory->releaseReference();
    // The element base releases the children.
}

// On success the reference from new moves into the cache entry and BuiltInFont only points at it.
// On failure BuiltInFont is left as it was, and the rest of the environment has to cope with
// having no built-in font.
void CGUIEnvironment::loadBuiltInFont()
{
    io::IReadFile* file = io::makeMemoryReadFile(builtInFontImage, static_cast<s32>(builtInFontImageSize),
                                                 builtInFontName, false);
    auto* loaded = new CGUIFont(this, builtInFontName);
    if (file && loaded->loadImageFile(file)) {
        SFont entry;
        entry.name = builtInFontName;
        entry.font = loaded;
        Fonts.append(entry);
        BuiltInFont = loaded;
    } else {
        os::logMessage("Error: Could not load built-in Font. Did you compile without the BMP loader?", ELL_ERROR);
        loaded->releaseReference();
    }
    if (file)
        file->releaseReference();
}

// ---- the root element -----------------------------------------------------------------

bool CGUIEnvironment::handleEvent(const SEngineEvent& event)
{
    // The root is where events end up that no element below it took. They go on to the user's
    // receiver, whose answer becomes the result.
    if (!UserReceiver)
        return false;
    // Mouse and key input is not passed on from here, so a click or key that no element wanted
    // comes back from postEvent as not taken.
    if (event.kind == EEK_MOUSE || event.kind == EEK_KEY)
        return false;
    // Events about the root itself stop here. The root becomes hovered whenever the pointer is
    // over bare background, and the user's receiver is not told about that.
    if (event.kind == EEK_GUI && event.gui.caller == static_cast<IGUIElement*>(this))
        return false;
    return UserReceiver->handleEvent(event);
}

void CGUIEnvironment::afterDraw(const u32 timeMs)
{
    // Comes before the base call, so a tip opened now is already among the children when the base
    // goes on.
    openToolTip(timeMs);
    IGUIElement::afterDraw(timeMs);
}

void CGUIEnvironment::openToolTip(const u32 now)
{
    // Unsigned subtraction gives the right elapsed time even when the millisecond clock wraps
    // round to 0. With the delay of 1000 and a last time of 5000, nothing opens at 5999 and a tip
    // may open at 6000.
    if (now - ToolTipLastTime < ToolTipDelay)
        return;
    // One tip at a time, and none for the root. The ToolTip test also keeps this from making a new
    // element on each frame while the pointer rests.
    if (!Hovered || Hovered == this || ToolTip || Hovered->toolTipText().empty() || !CurrentSkin)
        return;
    IGUIFont* tipFont = CurrentSkin->font(EGSF_TOOLTIP);
    if (!tipFont)
        return;

    const core::stringw text = Hovered->toolTipText();
    const core::size2du extent = tipFont->dimension(text.c_str());
    // The text gets the skin's distance on both sides. The sums are made in 64 bits, so that
    // extreme sizes or positions are clamped once at the end and don't overflow on the way.
    const s64 width = static_cast<s64>(extent.Width) + 2 * static_cast<s64>(CurrentSkin->size(EGSS_TEXT_DISTANCE_X));
    const s64 height =
        static_cast<s64>(extent.Height) + 2 * static_cast<s64>(CurrentSkin->size(EGSS_TEXT_DISTANCE_Y));

    // Just above and to the right of the pointer, moved onto the screen
    // when it fits there.
    const s64 x = LastHoverPosition.X;
    const s64 y = LastHoverPosition.Y;
    s64 x1 = x;
    // With the pointer at y 50 and a height of 16, the tip spans 33 to 48, which leaves its lower
    // edge two pixels above the pointer.
    s64 y1 = y - height - 1;
    s64 x2 = x + width;
    s64 y2 = y - 2;
    const core::recti& screen = AbsoluteRect;
    const s64 screenWidth = static_cast<s64>(screen.LowerRightCorner.X) - screen.UpperLeftCorner.X;
    const s64 screenHeight = static_cast<s64>(screen.LowerRightCorner.Y) - screen.UpperLeftCorner.Y;
    // A tip larger than the screen stays where it is, since no shift could bring all of it into
    // view.
    if (x2 - x1 <= screenWidth && y2 - y1 <= screenHeight) {
        // Moves both edges by the same amount, so the size is kept. On a screen 800 wide, a tip
        // from 780 to 840 moves by -40 to 740 to 800.
        const auto shift = [](s64& low, s64& high, const s64 by) {
            low += by;
            high += by;
        };
        if (x2 > screen.LowerRightCorner.X)
            shift(x1, x2, screen.LowerRightCorner.X - x2);
        if (y2 > screen.LowerRightCorner.Y)
            shift(y1, y2, screen.LowerRightCorner.Y - y2);
        // The left and top checks come last. As the tip fits, a shift away from the right or
        // bottom edge can't push it out on the other side, so these act on tips that began too far
        // left or too high, such as one above the top edge.
        if (x1 < screen.UpperLeftCorner.X)
            shift(x1, x2, screen.UpperLeftCorner.X - x1);
        if (y1 < screen.UpperLeftCorner.Y)
            shift(y1, y2, screen.UpperLeftCorner.Y - y1);
    }
    const core::recti area(saturated(x1), saturated(y1), saturated(x2), saturated(y2));

    IGUIStaticText* tip = addStaticText(text.c_str(), area, true, true, this, -1, true);
    tip->setOverrideColor(CurrentSkin->color(EGSC_TOOLTIP));
    tip->setBackgroundColor(CurrentSkin->color(EGSC_TOOLTIP_BACKGROUND));
    tip->setOverrideFont(CurrentSkin->font(EGSF_TOOLTIP));
    // writeElement passes over sub elements, so an open tool tip does not end up in a saved GUI
    // file.
    tip->setSubElement(true);
    // addStaticText returns a borrowed pointer. This reference keeps ToolTip valid even after
    // clear has taken the tip out of the tree.
    tip->addReference();
    ToolTip = tip;

    // The label wraps its text, so the final height is asked of the label itself. This has to
    // follow setOverrideFont, because the height depends on the font in use; the upper left corner
    // stays where it was placed.
    const core::recti& placed = tip->relativeRect();
    tip->setDesiredRect(core::recti(placed.UpperLeftCorner.X, placed.UpperLeftCorner.Y, placed.LowerRightCorner.X,
                                    saturated(static_cast<s64>(placed.UpperLeftCorner.Y) + tip->textHeight())));
}

// ---- drawing --------------------------------------------------------------------------

void CGUIEnvironment::drawAll()
{
    if (Driver) {
        const core::recti screen = screenRect(Driver);
        // Follows a change of screen size since the last frame. The root has no parent to lay it
        // out, so its desired, absolute and clip rectangles are set by hand before
        // updateAbsoluteRect brings the elements below in line.
        if (AbsoluteRect.LowerRightCorner != screen.LowerRightCorner) {
            DesiredRect.LowerRightCorner = screen.LowerRightCorner;
            AbsoluteRect = DesiredRect;
            AbsoluteClipRect = DesiredRect;
            updateAbsoluteRect();
        }
    }
    // Elements added since the tip opened would otherwise be drawn over it.
    if (ToolTip)
        bringToFront(ToolTip);
    draw();
    afterDraw(os::virtualTimeMs());
}

// ---- focus and hover ------------------------------------------------------------------

bool CGUIEnvironment::setFocus(IGUIElement* element)
{
    // Also covers null while nothing is focused. False means that this call did not change the
    // focus, which includes a handler refusing it.
    if (element == Focused)
        return false;
    // The root never holds the focus: focusing it clears the focus.
    if (element == static_cast<IGUIElement*>(this))
        element = nullptr;
    // Taken before any handler runs, because the old element's handler may remove the new one from
    // the tree. If the change succeeds, this same reference becomes the one held by Focused.
    if (element)
        element->addReference();

    // The old element is asked first and can keep the focus by returning true. The reference taken
    // for the new element must then be given back.
    if (Focused && handOver(Focused, guiEvent(Focused, element, EGUIEventKind::FocusLost))) {
        if (element)
            element->releaseReference();
        return false;
    }
    // The new element's reference taken above keeps it alive for its call.
    if (element && element->handleEvent(guiEvent(element, Focused, EGUIEventKind::Focused))) {
        element->releaseReference();
        return false;
    }

    // A handler may have moved the focus meanwhile; what holds it now goes.
    if (Focused)
        Focused->releaseReference();
    // No further addReference: the one from the top of the method passes to the member.
    Focused = element;
    return true;
}

// The element is told with FocusLost and no successor, and by returning true it keeps the focus
// and makes this call return false. With nothing focused there is nothing to do and the result is
// true.
bool CGUIEnvironment::removeFocus(IGUIElement* element)
{
    if (Focused && Focused == element && handOver(Focused, guiEvent(Focused, nullptr, EGUIEventKind::FocusLost)))
        return false;
    // Tested again, because the handler may have dropped the focus itself, for instance by
    // clearing the environment.
    if (Focused) {
        Focused->releaseReference();
        Focused = nullptr;
    }
    return true;
}

void CGUIEnvironment::updateHoveredElement(const core::position2di position)
{
    // The old element's reference passes to this call and goes at its end.
    IGUIElement* const previous = Hovered;
    // Stored on each mouse event, also when the hovered element stays the same, so a tool tip
    // opens at the pointer's latest place.
    LastHoverPosition = position;
    IGUIElement* const found = elementAt(position);
    Hovered = found;

    if (found) {
        const u32 now = os::virtualTimeMs();
        // A counted reference from the root to itself would keep the environment alive for good,
        // so the root is stored uncounted. Each release of Hovered has to make the same exception.
        if (found != this)
            found->addReference();
        if (found != previous) {
            // Held across both handlers: either may clear the tree or move
            // the hover on, which drops the environment's reference.
            found->addReference();
            // Leaving is reported before entering. Hovered already points at the new element by
            // now, so a handler that asks sees the new state.
            if (previous)
                handOver(previous, guiEvent(previous, nullptr, EGUIEventKind::HoverLeft));
            // The tip belongs to the element just left. It leaves the tree first and then loses
            // the environment's own reference; only then can openToolTip make another.
            if (ToolTip) {
                ToolTip->remove();
                ToolTip->releaseReference();
                ToolTip = nullptr;
                // Moves the start of the wait by only half a second, so the next tip comes sooner.
                // With a last time of 5000 and a change of element at 6200, the new start is 5500
                // and the next tip may open at 6500 instead of 7200.
                ToolTipLastTime += 500;
            } else if (now - ToolTipLastTime < ToolTipLastTime) {
                ToolTipLastTime += 500;
            } else {
                ToolTipLastTime = now;
            }
            found->handleEvent(guiEvent(found, nullptr, EGUIEventKind::Hovered));
            found->releaseReference();
        }
    }

    if (previous && previous != this)
        previous->releaseReference();
}

// True means that some element took the event. Mouse and key input is handled here; events of
// other kinds are turned down.
bool CGUIEnvironment::postEvent(const SEngineEvent& event)
{
    switch (event.kind) {
    case EEK_MOUSE: {
        // Comes first because both the focus change and the fallback below rely on Hovered being
        // right for this very event.
        updateHoveredElement(core::position2di(event.mouse.x, event.mouse.y));
        // A press moves the focus before the press itself is delivered, so the newly focused
        // element receives it. Pressing on bare background focuses the root, which setFocus turns
        // into clearing the focus.
        if (event.mouse.mouseKind == EMK_LEFT_PRESSED && Hovered && Hovered != Focused)
            setFocus(Hovered);
        // The focused element gets mouse events even when the pointer is elsewhere, so it can
        // follow a drag beyond its own rectangle.
        if (Focused) {
            if (handOver(Focused, event))
                return true;
            // The hovered element gets its turn only when nothing is focused, or when the focused
            // element gave up the focus in its handler without taking the event.
            if (Focused)
                return false;
        }
        return Hovered ? handOver(Hovered, event) : false;
    }
    case EEK_KEY:
        // The press counts as taken only if the focus really moved. If there is no other stop or a
        // handler refuses, the key goes on to the focused element like any other.
        if (event.key.pressed && event.key.keyCode == 9) {
            IGUIElement* next = nextTabStop(event.key.shift, event.key.control);
            if (next && next != Focused && setFocus(next))
                return true;
        }
        return Focused ? handOver(Focused, event) : false;
    default:
        return false;
    }
}

// Picks the element the focus should go to next, without changing the focus. With group set it
// looks for another tab group, otherwise for another stop within the current group.
IGUIElement* CGUIEnvironment::nextTabStop(const bool reverse, const bool group)
{
    IGUIElement* const focused = Focused;
    IGUIElement* groupStart = focused;
    // The focused element may itself be the group. The result is null when nothing is focused.
    while (groupStart && !groupStart->isTabGroup())
        groupStart = groupStart->parent();

    // A start of -1 means that there is no position to go on from. It stays so when the group
    // itself has the focus, as the search then begins among the stops inside it.
    s32 start = -1;
    if (group) {
        start = groupStart ? groupStart->tabOrder() : -1;
    } else if (focused && !focused->isTabGroup()) {
        start = focused->tabOrder();
        // An inner element without a tab order takes that of its nearest ancestor that has one. If
        // it has -1 and its parent 4, the search goes on from 4 and not from the beginning.
        for (IGUIElement* up = focused->parent(); start == -1 && up; up = up->parent())
            start = up->tabOrder();
    }

    // Groups are looked for from the root down; single stops stay inside the group that holds the
    // focus, or use the whole tree when there is none.
    IGUIElement* searchRoot = (group || !groupStart) ? static_cast<IGUIElement*>(this) : groupStart;
    IGUIElement* first = nullptr;
    IGUIElement* closest = nullptr;
    if (searchRoot->nextTabElement(start, reverse, group, first, closest, false))
        return closest;
    // A closest candidate is good enough even if the search did not report success, and it comes
    // before the fallback to first.
    if (closest)
        return closest;
    if (first)
        return first;
    // With no group to go to, the root is the answer, and focusing the root clears the focus.
    // Without group, null tells postEvent to leave the focus alone.
    return group ? static_cast<IGUIElement*>(this) : nullptr;
}

// Empties the tree at once: focus and hover are dropped without asking the elements or sending
// them events, unlike removeFocus.
void CGUIEnvironment::clear()
{
    if (Focused) {
        Focused->releaseReference();
        Focused = nullptr;
    }
    if (Hovered) {
        if (Hovered != this)
            Hovered->releaseReference();
        Hovered = nullptr;
    }
    // The tool tip leaves the tree with the rest but stays referenced, so
    // no new one opens before the hover changes.
    while (auto* last = Children.getLast())
        removeChild(last->element);
}

// ---- skin -----------------------------------------------------------------------------

void CGUIEnvironment::setSkin(IGUISkin* skin)
{
    // Keeps a skin that is set again from being released, and perhaps destroyed, before its new
    // reference is taken. Null is accepted and leaves the environment without a skin, in which
    // case no tool tip opens and addMessageBox returns null.
    if (skin == CurrentSkin)
        return;
    if (CurrentSkin)
        CurrentSkin->releaseReference();
    CurrentSkin = skin;
    if (CurrentSkin)
        CurrentSkin->addReference();
}

// The caller owns the returned skin's first reference and releases it after setSkin. The type is
// cast without a range check here.
IGUISkin* CGUIEnvironment::createSkin(const s32 type)
{
    auto* skin = new CGUISkin(static_cast<EGUISkinType>(type), Driver);
    IGUIFont* builtIn = builtInFont();
    skin->setFont(builtIn, EGSF_DEFAULT);
    // Only a bitmap font has a sprite bank to lend; without one, or without any built-in font, the
    // skin's bank is null.
    auto* bitmap = builtIn && builtIn->fontType() == EGFT_BITMAP ? dynamic_cast<IGUIFontBitmap*>(builtIn) : nullptr;
    skin->setSpriteBank(bitmap ? bitmap->spriteBank() : nullptr);
    return skin;
}

// ---- fonts and sprite banks -----------------------------------------------------------

IGUIFont* CGUIEnvironment::font(const char* fileName, const bool loadIfMissing)
{
    const char* const name = fileName ? fileName : "";
    const core::stringc key = lowerCased(name);
    const s32 cached = findEntry(Fonts, key);
    if (cached >= 0)
        return Fonts[static_cast<u32>(cached)].font;
    if (!loadIfMissing)
        return nullptr;
    // The file system is asked with the name as given, not with the lower-case key, since case can
    // matter there.
    if (!Files || !Files->exists(name)) {
        os::logMessageWithHint("Could not load font because the file does not exist", key.c_str(), ELL_ERROR);
        return nullptr;
    }

    // XML comes first. A file that is no XML font, or one of an unsupported kind, leaves this null
    // and is then tried as a font image.
    IGUIFont* loaded = loadXMLFont(name, key);
    if (!loaded) {
        auto* imageFont = new CGUIFont(this, key.c_str());
        if (imageFont->loadImageFileByName(key.c_str()))
            loaded = imageFont;
        else
            imageFont->releaseReference();
    }
    if (!loaded)
        return nullptr;

    // The reference from new moves into the cache, which the destructor releases. Nothing is added
    // for the caller.
    SFont entry;
    entry.name = key;
    entry.font = loaded;
    Fonts.append(entry);
    return loaded;
}

// Uses Files without a check, so it must be called after font has made sure that there is a file
// system. The result carries its creation reference; null covers unreadable files, files without a
// font node and failed loads.
IGUIFont* CGUIEnvironment::loadXMLFont(const char* fileName, const core::stringc& key)
{
    io::IXMLReader* reader = Files->createXMLReader(fileName);
    if (!reader)
        return nullptr;
    IGUIFont* loaded = nullptr;
    while (reader->read()) {
        // Skips declarations, comments and other nodes until the first font element.
        if (reader->nodeType() != io::EXNK_ELEMENT || !sameText(reader->nodeName(), u"font"))
            continue;
        const wchar* type = reader->attributeValue(u"type");
        if (sameText(type, u"vector")) {
            os::logMessageWithHint("Unable to load font, XML vector fonts are not supported yet", key.c_str(),
                                   ELL_ERROR);
        } else if (sameText(type, u"bitmap")) {
            auto* xmlFont = new CGUIFont(this, fileName);
            // Texture names in the file are relative to its folder. The
            // working directory comes in the file system's own buffer,
            // which the next call rewrites.
            const core::stringc previous(Files->workingDirectory());
            // The folder is entered only if the current one is known, because otherwise there
            // would be no way back.
            const bool entered = !previous.empty() &&
                                 Files->changeWorkingDirectory(Files->fileDirectory(fileName).c_str());
            if (xmlFont->loadFromXML(reader))
                loaded = xmlFont;
            else
                xmlFont->releaseReference();
            // Done after a failed load too, so the working directory the rest of the program
            // relies on is the same as before.
            if (entered)
                Files->changeWorkingDirectory(previous.c_str());
        }
        // The first font element decides, whatever its type. Later ones in the same file are not
        // looked at.
        break;
    }
    reader->releaseReference();
    return loaded;
}

// Fonts and sprite banks are separate caches, so one call can rename an entry in each. A name
// found in neither changes nothing.
void CGUIEnvironment::renameResource(const char* oldName, const char* newName)
{
    const core::stringc key = lowerCased(oldName);
    const char* const renamed = newName ? newName : "";
    const s32 font = findEntry(Fonts, key);
    if (font >= 0) {
        Fonts[static_cast<u32>(font)].name = renamed;
        // The new name may belong elsewhere in the order, and the next search relies on that
        // order.
        resort(Fonts);
    }
    const s32 bank = findEntry(SpriteBanks, key);
    if (bank >= 0) {
        SpriteBanks[static_cast<u32>(bank)].name = renamed;
        resort(SpriteBanks);
    }
}

// Looks in the cache alone. The log entry is for a name that matches neither an entry nor a file.
IGUISpriteBank* CGUIEnvironment::spriteBank(const char* fileName)
{
    const char* const name = fileName ? fileName : "";
    const s32 cached = findEntry(SpriteBanks, lowerCased(name));
    if (cached >= 0)
        return SpriteBanks[static_cast<u32>(cached)].bank;
    // Bank files are not read: a file that exists gives null as well.
    if (!Files || !Files->exists(name))
        os::logMessageWithHint("Could not load sprite bank because the file does not exist", name, ELL_ERROR);
    return nullptr;
}

// A name already in use gives null, not the existing bank, so a caller can't fill someone else's
// bank by mistake. The new bank's first reference stays with the cache and the returned pointer is
// borrowed.
IGUISpriteBank* CGUIEnvironment::addEmptySpriteBank(const char* name)
{
    SSpriteBank entry;
    entry.name = name ? name : "";
    if (findEntry(SpriteBanks, entry.name) >= 0)
        return nullptr;
    entry.bank = new CGUISpriteBank(this);
    SpriteBanks.append(entry);
    return entry.bank;
}

// ---- element factories ----------------------------------------------------------------

void CGUIEnvironment::registerElementFactory(IGUIElementFactory* factory)
{
    if (!factory)
        return;
    factory->addReference();
    Factories.append(factory);
}

// The factory is borrowed. The index follows the order of registration, with the default factory
// at 0; an index out of range gives null.
IGUIElementFactory* CGUIEnvironment::elementFactory(const s32 index) const
{
    if (index < 0 || static_cast<u32>(index) >= Factories.size())
        return nullptr;
    return Factories[static_cast<u32>(index)];
}

IGUIElement* CGUIEnvironment::addElementByTypeName(const char* typeName, IGUIElement* parent)
{
    IGUIElement* const under = parent ? parent : this;
    // The first factory that makes something wins. As the default factory comes first, later ones
    // can add new type names but can't replace those it already makes.
    for (IGUIElementFactory* factory : Factories)
        if (IGUIElement* made = factory->addElementByTypeName(typeName, under))
            return made;
    return nullptr;
}

// ---- elements -------------------------------------------------------------------------

IGUIButton* CGUIEnvironment::addButton(const core::recti& rectangle, IGUIElement* parent, const s32 id,
                                       const wchar* text, const wchar* toolTipText)
{
    // The pattern of the add methods: the element joins its parent while being built, and the
    // parent holds it. The creator's reference is then dropped, so the returned pointer lasts as
    // long as the element stays in the tree or the caller takes a reference.
    auto* button = new CGUIButton(this, parent ? parent : this, id, rectangle, false);
    if (text)
        button->setText(text);
    if (toolTipText)
        button->setToolTipText(toolTipText);
    button->releaseReference();
    return button;
}

IGUIStaticText* CGUIEnvironment::addStaticText(const wchar* text, const core::recti& rectangle, const bool border,
                                               const bool wordWrap, IGUIElement* parent, const s32 id,
                                               const bool fillBackground)
{
    auto* label = new CGUIStaticText(text, border, this, parent ? parent : this, id, rectangle, fillBackground);
    label->setWordWrap(wordWrap);
    label->releaseReference();
    return label;
}

IGUIWindow* CGUIEnvironment::addWindow(const core::recti& rectangle, const bool modal, const wchar* text,
                                       IGUIElement* parent, const s32 id)
{
    IGUIElement* under = parent ? parent : this;
    // A modal window goes under a modal screen, which itself goes under the requested parent. The
    // window's direct parent is then that screen and not the element passed in.
    if (modal)
        under = addModalScreen(under);
    auto* window = new CGUIWindow(this, under, id, rectangle);
    if (text)
        window->setText(text);
    window->releaseReference();
    return window;
}

IGUIElement* CGUIEnvironment::addModalScreen(IGUIElement* parent)
{
    auto* screen = new CGUIModalScreen(this, parent ? parent : this, -1);
    screen->releaseReference();
    return screen;
}

IGUIScrollBar* CGUIEnvironment::addScrollBar(const bool horizontal, const core::recti& rectangle,
                                             IGUIElement* parent, const s32 id)
{
    auto* bar = new CGUIScrollBar(horizontal, this, parent ? parent : this, id, rectangle, false);
    bar->releaseReference();
    return bar;
}

IGUIListBox* CGUIEnvironment::addListBox(const core::recti& rectangle, IGUIElement* parent, const s32 id,
                                         const bool drawBackground)
{
    auto* list = new CGUIListBox(this, parent ? parent : this, id, rectangle, true, drawBackground, false);
    // Without a bank of the skin's, the built-in font's glyphs stand in.
    IGUISpriteBank* bank = CurrentSkin ? CurrentSkin->spriteBank() : nullptr;
    // The font type is checked before the cast. If there is no bitmap font either, the list box
    // gets a null bank.
    if (!bank && BuiltInFont && BuiltInFont->fontType() == EGFT_BITMAP)
        if (auto* bitmap = dynamic_cast<IGUIFontBitmap*>(BuiltInFont))
            bank = bitmap->spriteBank();
    list->setSpriteBank(bank);
    list->releaseReference();
    return list;
}

IGUIImage* CGUIEnvironment::addImage(const core::recti& rectangle, IGUIElement* parent, const s32 id,
                                     const wchar* text)
{
    auto* image = new CGUIImage(this, parent ? parent : this, id, rectangle);
    if (text)
        image->setText(text);
    image->releaseReference();
    return image;
}

IGUIImage* CGUIEnvironment::addImageAt(video::ITexture* texture, const core::position2di position,
                                       const bool useAlphaChannel, IGUIElement* parent, const s32 id,
                                       const wchar* text)
{
    // Without a texture the image has no extent, but it is still created and can be given a
    // texture later.
    core::size2du size(0, 0);
    if (texture)
        size = texture->requestedSize();
    // The texture's size is added to the position: a 64 by 32 texture at 10,20 gives 10,20 to
    // 74,52. The sums are made in 64 bits and clamped, so a far position can't wrap to a negative
    // edge.
    const core::recti rectangle(position.X, position.Y,
                                saturated(static_cast<s64>(position.X) + size.Width),
                                saturated(static_cast<s64>(position.Y) + size.Height));
    auto* image = new CGUIImage(this, parent ? parent : this, id, rectangle);
    if (text)
        image->setText(text);
    if (useAlphaChannel)
        image->setUseAlphaChannel(true);
    if (texture)
        image->setImage(texture);
    image->releaseReference();
    return image;
}

IGUICheckBox* CGUIEnvironment::addCheckBox(const bool checked, const core::recti& rectangle, IGUIElement* parent,
                                           const s32 id, const wchar* text)
{
    auto* box = new CGUICheckBox(checked, this, parent ? parent : this, id, rectangle);
    if (text)
        box->setText(text);
    box->releaseReference();
    return box;
}

IGUIEditBox* CGUIEnvironment::addEditBox(const wchar* text, const core::recti& rectangle, const bool border,
                                         IGUIElement* parent, const s32 id)
{
    auto* box = new CGUIEditBox(text, border, this, parent ? parent : this, id, rectangle);
    box->releaseReference();
    return box;
}

IGUISpinBox* CGUIEnvironment::addSpinBox(const wchar* text, const core::recti& rectangle, IGUIElement* parent,
                                         const s32 id)
{
    auto* box = new CGUISpinBox(text, this, parent ? parent : this, id, rectangle);
    box->releaseReference();
    return box;
}

IGUIInOutFader* CGUIEnvironment::addInOutFader(const core::recti* rectangle, IGUIElement* parent, const s32 id)
{
    // A null rectangle stands for the whole screen, which is empty when there is no driver.
    auto* fader = new CGUIInOutFader(this, parent ? parent : this, id, rectangle ? *rectangle : screenRect(Driver));
    fader->releaseReference();
    return fader;
}

IGUIWindow* CGUIEnvironment::addMessageBox(const wchar* caption, const wchar* text, const bool modal,
                                           const s32 flags, IGUIElement* parent, const s32 id)
{
    // The box takes its size from the skin, so without one there is nothing to build it from.
    if (!CurrentSkin)
        return nullptr;
    IGUIElement* under = parent ? parent : this;
    const s64 w = CurrentSkin->size(EGSS_MESSAGE_BOX_WIDTH);
    const s64 h = CurrentSkin->size(EGSS_MESSAGE_BOX_HEIGHT);
    const core::recti& area = under->absoluteRect();
    // Centres the box using only the parent's width and height, because the rectangle is relative
    // to the parent. A box 400 wide in a parent 800 wide starts at 200; one 1000 wide starts at
    // -100 and sticks out evenly on both sides.
    const s64 x = (static_cast<s64>(area.LowerRightCorner.X) - area.UpperLeftCorner.X - w) / 2;
    const s64 y = (static_cast<s64>(area.LowerRightCorner.Y) - area.UpperLeftCorner.Y - h) / 2;
    if (modal)
        under = addModalScreen(under);
    auto* box = new CGUIMessageBox(this, caption, text, flags, under, id,
                                   core::recti(saturated(x), saturated(y), saturated(x + w), saturated(y + h)));
    box->releaseReference();
    return box;
}

IGUIMeshViewer* CGUIEnvironment::addMeshViewer(const core::recti& rectangle, IGUIElement* parent, const s32 id,
                                               const wchar* text)
{
    auto* viewer = new CGUIMeshViewer(this, parent ? parent : this, id, rectangle);
    if (text)
        viewer->setText(text);
    viewer->releaseReference();
    return viewer;
}

IGUITabControl* CGUIEnvironment::addTabControl(const core::recti& rectangle, IGUIElement* parent,
                                               const bool fillBackground, const bool border, const s32 id)
{
    auto* control = new CGUITabControl(this, parent ? parent : this, rectangle, fillBackground, border, id);
    control->releaseReference();
    return control;
}

IGUITab* CGUIEnvironment::addTab(const core::recti& rectangle, IGUIElement* parent, const s32 id)
{
    auto* tab = new CGUITab(-1, this, parent ? parent : this, rectangle, id);
    tab->releaseReference();
    return tab;
}

IGUIToolBar* CGUIEnvironment::addToolBar(IGUIElement* parent, const s32 id)
{
    auto* bar = new CGUIToolBar(this, parent ? parent : this, id, core::recti(0, 0, 10, 10));
    bar->releaseReference();
    return bar;
}

IGUIComboBox* CGUIEnvironment::addComboBox(const core::recti& rectangle, IGUIElement* parent, const s32 id)
{
    auto* box = new CGUIComboBox(this, parent ? parent : this, id, rectangle);
    box->releaseReference();
    return box;
}

IGUIContextMenu* CGUIEnvironment::addContextMenu(const core::recti& rectangle, IGUIElement* parent, const s32 id)
{
    auto* menu = new CGUIContextMenu(this, parent ? parent : this, id, rectangle, true, true);
    menu->releaseReference();
    return menu;
}

IGUIContextMenu* CGUIEnvironment::addMenu(IGUIElement* parent, const s32 id)
{
    IGUIElement* under = parent ? parent : this;
    const core::recti& area = under->absoluteRect();
    // Covers the parent's whole area. It starts at 0,0 because it is relative to the parent,
    // whatever the parent's place on the screen.
    const core::recti rectangle(0, 0, saturated(static_cast<s64>(area.LowerRightCorner.X) - area.UpperLeftCorner.X),
                                saturated(static_cast<s64>(area.LowerRightCorner.Y) - area.UpperLeftCorner.Y));
    auto* menu = new CGUIMenu(this, under, id, rectangle);
    menu->releaseReference();
    return menu;
}

IGUITable* CGUIEnvironment::addTable(const core::recti& rectangle, IGUIElement* parent, const s32 id,
                                     const bool drawBackground)
{
    auto* table = new CGUITable(this, parent ? parent : this, id, rectangle, true, drawBackground, false);
    table->releaseReference();
    return table;
}

IGUIFileOpenDialog* CGUIEnvironment::addFileOpenDialog(const wchar* title, const bool modal, IGUIElement* parent,
                                                       const s32 id)
{
    IGUIElement* under = parent ? parent : this;
    if (modal)
        under = addModalScreen(under);
    auto* dialog = new CGUIFileOpenDialog(title, this, under, id);
    dialog->releaseReference();
    return dialog;
}

IGUIColorSelectDialog* CGUIEnvironment::addColorSelectDialog(const wchar* title, const bool modal,
                                                             IGUIElement* parent, const s32 id)
{
    IGUIElement* under = parent ? parent : this;
    if (modal)
        under = addModalScreen(under);
    auto* dialog = new CGUIColorSelectDialog(title, this, under, id);
    dialog->releaseReference();
    return dialog;
}

// ---- GUI files ------------------------------------------------------------------------

namespace {

// These names are the file format: writing and reading both use them, so changing one makes files
// saved earlier unreadable.
constexpr const wchar* rootElementName = u"ulx_gui";
constexpr const wchar* elementName = u"element";
constexpr const wchar* attributesName = u"attributes";
constexpr const wchar* typeAttribute = u"type";

// The position in the list is the skin type's number, as writeAttributes and readAttributes
// convert both ways through it. The order must match the skin types, and the null at the end marks
// where the list stops.
const char* const skinTypeNames[] = {"windowsClassic", "windowsMetallic", "tessel", "unknown", nullptr};

bool isElementNode(const wchar* name)
{
    return sameText(name, elementName) || sameText(name, rootElementName);
}

// Reads past the end of the element or ulx_gui node the reader stands on,
// without recursion.
void skipElement(io::IXMLReader* reader)
{
    // A self-closing element has no end tag to wait for, so reading on would swallow its siblings.
    if (reader->isEmptyElement())
        return;
    // Counts the elements still open. For an outer element holding a self-closing one and a normal
    // one, the count goes 1, 1, 2, 1, 0 and the reader then stands on the outer end tag. A file
    // that ends early stops the loop as well.
    u64 open = 1;
    while (open && reader->read()) {
        if (!isElementNode(reader->nodeName()))
            continue;
        if (reader->nodeType() == io::EXNK_ELEMENT && !reader->isEmptyElement())
            ++open;
        else if (reader->nodeType() == io::EXNK_ELEMENT_END)
            --open;
    }
}

} // namespace

// Writes the given element and what lies below it, or the whole GUI when start is null. The file
// stays the caller's to release.
bool CGUIEnvironment::saveGUI(io::IWriteFile* file, IGUIElement* start)
{
    if (!file || !Files)
        return false;
    io::IXMLWriter* writer = Files->createXMLWriter(file);
    if (!writer)
        return false;
    writer->writeXMLHeader();
    writeElement(writer, start ? start : this);
    writer->releaseReference();
    return true;
}

bool CGUIEnvironment::saveGUIFile(const char* fileName, IGUIElement* start)
{
    if (!Files)
        return false;
    io::IWriteFile* file = Files->createWriteFile(fileName, false);
    if (!file)
        return false;
    // The file is released whether or not saving worked, so the result is kept aside first.
    const bool saved = saveGUI(file, start);
    file->releaseReference();
    return saved;
}

// True means that the file could be opened as XML, not that each element in it could be created;
// unknown types are logged and loading goes on.
bool CGUIEnvironment::loadGUI(io::IReadFile* file, IGUIElement* parent)
{
    if (!file) {
        os::logMessage("Unable to open GUI file", ELL_ERROR);
        return false;
    }
    // Loading also works without a file system, unlike saving.
    io::IXMLReader* reader = Files ? Files->createXMLReader(file) : io::makeXMLReader(file);
    if (!reader) {
        os::logMessageWithHint("GUI is not a valid XML file", file->fileName(), ELL_ERROR);
        return false;
    }
    // A load can begin while another is running, for instance when an element being read loads a
    // file of its own. The outer load's state is kept here and put back at the end, so the inner
    // one can't use up its budget.
    const bool nested = Loading;
    const u32 budget = LoadBudget;
    Loading = true;
    LoadBudget = static_cast<u32>(io::CAttributes::maxStringArrayCount);
    // Each top-level node starts at depth 1. readElementAt ignores whatever is not an element
    // start.
    while (reader->read())
        readElementAt(reader, parent, 1);
    Loading = nested;
    LoadBudget = budget;
    reader->releaseReference();
    return true;
}

bool CGUIEnvironment::loadGUIFile(const char* fileName, IGUIElement* parent)
{
    io::IReadFile* file = Files ? Files->createReadFile(fileName) : nullptr;
    if (!file) {
        os::logMessageWithHint("Unable to open gui file", fileName ? fileName : "", ELL_ERROR);
        return false;
    }
    // loadGUI doesn't release the file, so it is done here for both results.
    const bool loaded = loadGUI(file, parent);
    file->releaseReference();
    return loaded;
}

void CGUIEnvironment::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out || !CurrentSkin)
        return;
    // The root stores its skin in place of a position or size. The type is written as a name, so
    // the skin can be created again before its own values are read.
    out->appendEnumIndex("Skin", CurrentSkin->skinType(), skinTypeNames);
    CurrentSkin->writeAttributes(out, options);
}

void CGUIEnvironment::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    if (in->contains("Skin")) {
        const s32 wanted = in->fetchEnumIndex("Skin", skinTypeNames);
        // A skin of the right type is kept and only gets the values from the file. A new one is
        // made when the type differs or there is no skin.
        if (!CurrentSkin || CurrentSkin->skinType() != wanted) {
            IGUISkin* skin = createSkin(wanted);
            setSkin(skin);
            skin->releaseReference();
        }
        if (CurrentSkin)
            CurrentSkin->readAttributes(in, options);
    }
    // The root's rectangle comes from the driver on each load, because the file may have been
    // saved at another screen size.
    const core::recti screen = screenRect(Driver);
    RelativeRect = screen;
    AbsoluteRect = screen;
}

void CGUIEnvironment::writeElement(io::IXMLWriter* writer, IGUIElement* element)
{
    if (!writer || !element || !Files)
        return;
    io::IAttributes* bag = Files->createEmptyAttributes(Driver);
    if (!bag)
        return;
    element->writeAttributes(bag);
    // An element that stored no attributes gets no tag of its own. Its children are still written,
    // one level further up.
    const bool written = bag->count() != 0;
    const wchar* tag = element == this ? rootElementName : elementName;
    if (written) {
        if (element == this) {
            writer->writeElement(tag, false);
        } else {
            // The type name is stored as narrow text while the writer takes wide text.
            // addElementByTypeName gets the same name back on loading.
            core::stringw type;
            type.assignNarrowText(element->typeName());
            writer->writeElement(tag, false, typeAttribute, type.c_str());
        }
        writer->writeLineBreak();
        writer->writeLineBreak();
        bag->writeXml(writer);
        writer->writeLineBreak();
    }
    // Children go between the element's attributes and its closing tag, which is how readElementAt
    // finds their parent again. Sub elements and all that lies below them are left out.
    for (IGUIElement* child : element->children())
        if (!child->isSubElement())
            writeElement(writer, child);
    if (written) {
        writer->writeClosingTag(tag);
        writer->writeLineBreak();
        writer->writeLineBreak();
    }
    bag->releaseReference();
}

void CGUIEnvironment::readElement(io::IXMLReader* reader, IGUIElement* parent)
{
    // Outside a load, this one element and its children are a load of
    // their own.
    const bool nested = Loading;
    const u32 budget = LoadBudget;
    if (!nested) {
        Loading = true;
        LoadBudget = static_cast<u32>(io::CAttributes::maxStringArrayCount);
    }
    readElementAt(reader, parent, 1);
    Loading = nested;
    LoadBudget = budget;
}

// Expects the reader on an attributes node. The values are first collected in a bag and then
// applied in one step, with the string budget of the running load shared between the bags.
void CGUIEnvironment::readElementAttributes(io::IXMLReader* reader, IGUIElement* element)
{
    io::IAttributes* bag = Files ? Files->createEmptyAttributes(Driver) : new io::CAttributes(Driver);
    if (!bag)
        return;
    // An empty element has no content; reading on would take what follows
    // it for its values.
    if (!reader->isEmptyElement())
        bag->readXmlSharingBudget(reader, LoadBudget, true, attributesName);
    // Null when the element's type was unknown. Its attributes have still been read, so the reader
    // is past them, and are now simply dropped.
    if (element)
        element->readAttributes(bag);
    bag->releaseReference();
}

// Reads one element with all its content and leaves the reader on its end tag, so the caller's
// next read gives the following sibling. The depth is that of this element, counted from 1.
void CGUIEnvironment::readElementAt(io::IXMLReader* reader, IGUIElement* parent, const u32 depth)
{
    if (!reader)
        return;
    // Only an element start has content; text, comments and the like
    // between top-level elements must not take the elements after them.
    if (reader->nodeType() != io::EXNK_ELEMENT)
        return;

    IGUIElement* element = nullptr;
    const wchar* name = reader->nodeName();
    // The root tag creates nothing: with no parent given it stands for the environment itself,
    // whose attributes are then applied to it.
    if (!parent && sameText(name, rootElementName)) {
        element = this;
    } else if (sameText(name, elementName)) {
        core::stringc type;
        type.assignWideText(reader->attributeValue(typeAttribute));
        element = addElementByTypeName(type.c_str(), parent);
        // Reading goes on after this message, because the content of the element still has to be
        // consumed for the rest of the file to be understood.
        if (!element)
            os::logMessageWithHint("Could not create GUI element of unknown type", type.c_str(), ELL_INFORMATION);
    }
    // A self-closing element has no children; the nodes after it are its
    // siblings.
    if (reader->isEmptyElement())
        return;

    while (reader->read()) {
        const io::EXMLNodeKind next = reader->nodeType();
        const wchar* nextName = reader->nodeName();
        if (next == io::EXNK_ELEMENT) {
            if (sameText(nextName, attributesName)) {
                readElementAttributes(reader, element);
            } else if (isElementNode(nextName)) {
                // Each level of nesting costs a level of recursion, so the limit protects the call
                // stack. An element at the greatest allowed depth is still created, but its child
                // elements are skipped whole and its next siblings are read normally.
                if (depth < maxLoadDepth) {
                    readElementAt(reader, element, depth + 1);
                } else {
                    os::logMessage("GUI file nests its elements too deeply, the deeper ones are skipped",
                                   ELL_ERROR);
                    skipElement(reader);
                }
            } else {
                // Only the unknown tag itself is passed over. The loop goes on with its content,
                // so an element inside it becomes a child of the current one.
                core::stringc unknown;
                unknown.assignWideText(nextName);
                os::logMessageWithHint("Found unknown element in ostrilux GUI file", unknown.c_str(),
                                       ELL_INFORMATION);
            }
        } else if (next == io::EXNK_ELEMENT_END && isElementNode(nextName)) {
            return;
        }
    }
}

} // namespace ulx::gui
