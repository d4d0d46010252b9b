/*
 * Draws an on-screen pad and turns dragging on it with the left button into key events. The
 * animator's handleEvent records the button and cursor state and stores the deflection, from -1 to
 * 1 on each axis, in the node; animateNode later compares that state with the keys it has posted
 * and sends only the changes. draw reads the same deflection to place the knob. The input mode
 * chooses between the four arrow keys and one configured key. Posted keys can run code that
 * removes the node, so the animator checks its link to the node after each one.
 */
#include "player/nodes/CKesto2DMobileInputNode.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/KestoKeyNames.h"
#include "player/KestoNumbers.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneManager.h"
#include "scene/device/SEngineEvent.h"
#include "scene/ulxSceneNodeUtils.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <limits>

using namespace ulx;
using scene::ISceneManager;
using scene::ISceneNode;

namespace {

// InputMode itself serves as the index into this list when attributes are written and read, so the
// order of the texts is tied to the mode values.
const char* const inputModeLiterals[] = {"Cursor Key Emulation", "Emulate specific single Key", nullptr};

// Below this deflection no arrow is held.
constexpr f32 deadZone = 0.3f;

// A key code with the point on the unit circle that stands for its direction. As on the screen, y
// grows downwards, so Up is -1.
struct SArrow
{
    s32 code;
    f32 x, y;
};
// Left, Up, Right, Down, in the order they are tested.
constexpr SArrow arrows[4] = {{37, -1, 0}, {38, 0, -1}, {39, 1, 0}, {40, 0, 1}};

// Clamps to the s32 range, so that an edge computed in 64 bits stops at the limit instead of
// wrapping round to the other side.
s32 saturated(s64 value)
{
    if (value > std::numeric_limits<s32>::max())
        return std::numeric_limits<s32>::max();
    if (value < std::numeric_limits<s32>::min())
        return std::numeric_limits<s32>::min();
    return static_cast<s32>(value);
}

s32 truncated(f32 value)
{
    return truncateToIntSaturated(static_cast<f64>(value));
}

// 2 (p - low) / (high - low) - 1; 0 across an empty extent.
f32 deflectionAlong(s32 p, s32 low, s32 high)
{
    // Computed in f64 because the difference of two s32 values may not fit an s32. From 100 to
    // 300, position 250 gives 2 * 150 / 200 - 1 = 0.5; the low edge gives -1 and the high edge 1.
    const f64 extent = static_cast<f64>(high) - low;
    if (extent == 0)
        return 0.0f;
    return static_cast<f32>(2.0 * (static_cast<f64>(p) - low) / extent - 1.0);
}

} // namespace

// ---- node ----------------------------------------------------------------------------

CKesto2DMobileInputNode::CKesto2DMobileInputNode(scene::ISceneNodeChangeNotifier* notifier, ISceneNode* parent,
                                                 ISceneManager* sceneManager, s32 id,
                                                 gui::IGUIEnvironment* environment,
                                                 gui::ICursorControl* cursorControl, OstriluxDevice* device,
                                                 const core::vector3df& position)
    : CKesto2DOverlayNode(notifier, parent, sceneManager, id, environment, cursorControl, position), Device(device)
{
    setDebugName("CKesto2DMobileInputNode");
    Pixels[2] = 128;
    Pixels[3] = 128;
    Fractions[2] = 0.2f;
    Fractions[3] = 0.3f;
    DrawBackground = false;
    KeepAspectRatio = true;
    // In the editor the node has no behaviour, so it is drawn there but posts no keys.
    if (sceneManager && !scene::isEditorMode(sceneManager)) {
        auto* animator = new CKesto2DMobileInputAnimator(sceneManager, this);
        addAnimator(animator);
        // Gives up the reference from new; the node and the scene manager, which lists the
        // animator as an event receiver, keep it alive from here.
        animator->releaseReference();
    }
}

CKesto2DMobileInputNode::~CKesto2DMobileInputNode()
{
    setKnobImage(nullptr);
}

u32 CKesto2DMobileInputNode::typeId() const
{
    return scene::EKNT_2D_MOBILE_INPUT;
}

void CKesto2DMobileInputNode::setKnobImage(video::ITexture* texture)
{
    // Besides saving work, this exit is what allows the old texture to be released before the new
    // one is referenced.
    if (texture == KnobImage)
        return;
    if (KnobImage)
        KnobImage->releaseReference();
    KnobImage = texture;
    if (KnobImage)
        KnobImage->addReference();
}

void CKesto2DMobileInputNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return;
    core::recti area = getScreenRect(false);
    core::recti pad;
    // The knob belongs to the arrow mode alone. Image is used below without a further test, so a
    // true result from drawBackgroundAndImage has to mean that it is set.
    if (!drawBackgroundAndImage(driver, false, false, area, pad) || InputMode != MODE_CURSOR_KEYS || !KnobImage)
        return;
    const core::size2du& knob = KnobImage->size();
    const core::size2du& image = Image->size();
    // The image's size is a divisor below, and a knob without extent leaves nothing to draw.
    if (knob.Width == 0 || knob.Height == 0 || image.Width == 0 || image.Height == 0)
        return;
    // The subtraction runs in 64 bits, since corners far apart could overflow an s32.
    const f32 padWidth = static_cast<f32>(static_cast<s64>(pad.LowerRightCorner.X) - pad.UpperLeftCorner.X);
    const f32 padHeight = static_cast<f32>(static_cast<s64>(pad.LowerRightCorner.Y) - pad.UpperLeftCorner.Y);
    // The knob is scaled by the same factor as the pad's image: if an image 200 wide is drawn 100
    // wide, a knob of 64 becomes 32.
    const f32 knobWidth = static_cast<f32>(knob.Width) * padWidth / static_cast<f32>(image.Width);
    const f32 knobHeight = static_cast<f32>(knob.Height) * padHeight / static_cast<f32>(image.Height);
    // The square of deflections mapped onto a disc.
    const f32 x = DeflectionX;
    const f32 y = DeflectionY;
    // At the corner (1, 1) both factors are the root of 0.5, which puts the knob at about (0.71,
    // 0.71) on the circle; (1, 0) stays where it is. With deflections from -1 to 1 the value under
    // the root is at least 0.5.
    const f32 onDiscX = x * std::sqrt(1.0f - y * y / 2.0f);
    const f32 onDiscY = y * std::sqrt(1.0f - x * x / 2.0f);
    // The deflection is mapped from -1..1 to 0..1 across the pad, and half the knob is taken off
    // to centre it. For a pad at 100 with width 200, no deflection and a knob of 40, the left edge
    // is 100 + 100 - 20 = 180.
    const s32 left = truncated(static_cast<f32>(pad.UpperLeftCorner.X) + (onDiscX + 1.0f) / 2.0f * padWidth -
                               knobWidth / 2.0f);
    const s32 top = truncated(static_cast<f32>(pad.UpperLeftCorner.Y) + (onDiscY + 1.0f) / 2.0f * padHeight -
                              knobHeight / 2.0f);
    // The far edges are the truncated near edges plus a truncated size, so the knob keeps its size
    // in pixels while it moves.
    const core::recti destination(left, top, saturated(static_cast<s64>(left) + truncated(knobWidth)),
                                  saturated(static_cast<s64>(top) + truncated(knobHeight)));
    driver->drawImageScaled(KnobImage, destination,
                            core::recti(0, 0, saturated(knob.Width), saturated(knob.Height)), nullptr, nullptr,
                            true, false);
}

ISceneNode* CKesto2DMobileInputNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    // The constructor gives the copy its own animator outside the editor. The current deflection
    // is not copied, as it belongs to the running drag and not to the node's settings.
    auto* copy = new CKesto2DMobileInputNode(static_cast<scene::ISceneNodeChangeNotifier*>(changeNotifier), newParent,
                                             newSceneManager, Id, Environment, CursorControl, Device,
                                             RelativeTranslation);
    copy->cloneMembers(this, newSceneManager);
    copyOverlayInto(*copy);
    copy->setKnobImage(KnobImage);
    copy->InputMode = InputMode;
    copy->Key = Key;
    return scene::handOverClone(copy, newParent);
}

void CKesto2DMobileInputNode::writeBlock(CKestoSerializer* writer)
{
    // readBlock reads this leading zero and discards it, so it must stay for the following fields
    // to line up.
    writer->writeInt(0);
    writeBlockPlacement(writer);
    writer->writeTexture(KnobImage);
    writer->writeInt(InputMode);
    // The key is in the block only in single-key mode. readBlock decides by the mode it has just
    // read, so the mode has to come first.
    if (InputMode == MODE_SINGLE_KEY)
        writer->writeInt(Key);
}

void CKesto2DMobileInputNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    bool going = true;
    const auto fits = [&](s32 bytes) {
        // Once the block turns out too short, going stays false: every later field is skipped and
        // keeps its present value.
        if (going && end - reader->position() < bytes)
            going = kestoBlockHolds(reader, end, bytes, "k2dm");
        return going;
    };
    if (fits(4))
        reader->readInt();
    readBlockPlacement(reader, fits);
    if (fits(4))
        setKnobImage(reader->readTexture());
    if (fits(4))
        InputMode = reader->readInt();
    if (InputMode == MODE_SINGLE_KEY && fits(4))
        Key = reader->readInt();
}

void CKesto2DMobileInputNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out || scene::wantsFullAttributeSet(options))
        return;
    out->appendString("Name", Name.c_str());
    out->appendBool("Visible", Visible);
    out->appendEnumIndex("Input Mode", InputMode, inputModeLiterals);
    // The key is offered only in the mode that uses it, and the aspect-ratio switch further down
    // only when there is an image.
    if (InputMode == MODE_SINGLE_KEY)
        out->appendEnum("Key", getKeyNameFromCode(Key), kestoKeyNameLiterals());
    writePositionAttributes(out);
    writeBackgroundAttributes(out);
    out->appendTexture("Image", Image);
    out->appendTexture("CursorImage", KnobImage);
    if (Image)
        out->appendBool("Keep Aspect Ratio", KeepAspectRatio);
}

void CKesto2DMobileInputNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    // The mode is read before the key because it decides whether the key is looked at.
    InputMode = in->fetchEnumIndex("Input Mode", inputModeLiterals);
    if (InputMode == MODE_SINGLE_KEY && in->contains("Key"))
        Key = getKeyCodeFromName(in->fetchString("Key").c_str());
    setName(in->fetchString("Name"));
    setVisible(in->fetchBool("Visible"));
    readPositionAttributes(in);
    readBackgroundAttributes(in);
    // An absent texture attribute leaves the present texture; fetching without this test could
    // replace it.
    if (in->contains("Image"))
        setImage(in->fetchTexture("Image"));
    if (in->contains("CursorImage"))
        setKnobImage(in->fetchTexture("CursorImage"));
    if (in->contains("Keep Aspect Ratio"))
        KeepAspectRatio = in->fetchBool("Keep Aspect Ratio");
}

// ---- behaviour -----------------------------------------------------------------------

CKesto2DMobileInputAnimator::CKesto2DMobileInputAnimator(ISceneManager* sceneManager, CKesto2DMobileInputNode* node)
    : Node(node), SceneManager(sceneManager)
{
    setDebugName("CKesto2DMobileInputAnimator");
    // Registration is what brings mouse events to handleEvent.
    if (SceneManager)
        SceneManager->registerEventReceiver(this);
}

// No unregistering on destruction: while listed, the scene manager's
// reference keeps the behaviour alive, so a destructor only ever runs once
// the scene manager has let it go (in clear or its own destruction), and by
// then the scene manager may be gone.

CKesto2DMobileInputNode* CKesto2DMobileInputAnimator::node() const
{
    // The link reads null once the node is destroyed.
    return static_cast<CKesto2DMobileInputNode*>(Node.get());
}

scene::ISceneNodeAnimator* CKesto2DMobileInputAnimator::clone(ISceneNode*, ISceneManager*, void*)
{
    // The node's constructor already makes an animator for each copy outside the editor, so a
    // cloned one would be a second source of keys.
    return nullptr;
}

bool CKesto2DMobileInputAnimator::handleEvent(const SEngineEvent& event)
{
    CKesto2DMobileInputNode* pad = node();
    // A node outside the scene tree takes no input; its button, cursor and deflection state stays
    // as it was.
    if (event.kind != EEK_MOUSE || !pad || !scene::isSceneNodeInTree(SceneManager, pad))
        return false;
    switch (event.mouse.mouseKind) {
    case EMK_LEFT_PRESSED:
        // A press counts wherever it happens; whether it is on the pad is tracked apart from it in
        // CursorInside, which only moves update.
        ButtonHeld = true;
        break;
    case EMK_LEFT_RELEASED:
        ButtonHeld = false;
        break;
    case EMK_MOVED: {
        const core::recti area = pad->getScreenRect(false);
        const core::position2di at(event.mouse.x, event.mouse.y);
        // When the cursor is dragged off the pad, the deflection is not touched. The last one
        // inside stays in force until the button is released, so the arrows remain held.
        CursorInside = pad->isVisible() && area.containsPoint(at);
        // An empty extent gives no deflection on its axis.
        if (CursorInside && ButtonHeld)
            pad->setDeflection(deflectionAlong(at.X, area.UpperLeftCorner.X, area.LowerRightCorner.X),
                               deflectionAlong(at.Y, area.UpperLeftCorner.Y, area.LowerRightCorner.Y));
        break;
    }
    default:
        break;
    }
    // The result is false on every path, so the event is not claimed for the pad.
    return false;
}

bool CKesto2DMobileInputAnimator::post(s32 code, bool pressed)
{
    // The state is recorded before the event goes out, so code run by a receiver already finds the
    // key in its new state. The code indexes the table directly and must be in range: the arrows
    // are fixed and animateNode tests the single key.
    KeyState[code] = pressed;
    SEngineEvent event{};
    event.kind = EEK_KEY;
    event.key.character = 0;
    event.key.keyCode = code;
    event.key.pressed = pressed;
    event.key.shift = false;
    event.key.control = false;
    if (SceneManager)
        SceneManager->postEvent(event);
    // A receiver of the key may have removed the node.
    return node() != nullptr;
}

void CKesto2DMobileInputAnimator::releaseArrows()
{
    // Only arrows posted as pressed get a release. The loop ends once the node is gone, as post
    // then reports false.
    for (const SArrow& arrow : arrows)
        if (KeyState[arrow.code] && !post(arrow.code, false))
            return;
}

void CKesto2DMobileInputAnimator::animateNode(ISceneNode*, u32)
{
    CKesto2DMobileInputNode* pad = node();
    if (!pad)
        return;
    // What the posted keys run may drop every other reference to this.
    addReference();
    if (pad->inputMode() == CKesto2DMobileInputNode::MODE_SINGLE_KEY) {
        const s32 key = pad->key();
        // Leaving the pad with the button down also releases the key, and coming back presses it
        // again.
        const bool wanted = ButtonHeld && CursorInside;
        // A key outside the table's range has no flag and posts nothing.
        if (key >= 0 && key < keyCount && KeyState[key] != wanted)
            post(key, wanted);
    } else {
        const f32 x = pad->deflectionX();
        const f32 y = pad->deflectionY();
        // Distance from the centre, so the dead zone is round: (0.2, 0.2) has length 0.28 and
        // holds no arrow, while (0.3, 0.2) has 0.36 and can.
        const f32 length = std::sqrt(x * x + y * y);
        if (length < deadZone) {
            // While the button is held the small deflection stays, so the knob keeps following the
            // cursor; once released it returns to the centre.
            if (!ButtonHeld)
                pad->setDeflection(0, 0);
            releaseArrows();
        } else if (ButtonHeld) {
            for (const SArrow& arrow : arrows) {
                const f32 dx = x - arrow.x;
                const f32 dy = y - arrow.y;
                // An arrow is held while the deflection lies less than 1 from its point. (1, 0)
                // holds Right alone, as Down is 1.41 away; (0.7, 0.7) is 0.76 from both Right and
                // Down and holds the two together.
                const bool wanted = std::sqrt(dx * dx + dy * dy) < 1.0f;
                // Leaves only the loop, not the method, because the reference taken at the start
                // must still be given back.
                if (KeyState[arrow.code] != wanted && !post(arrow.code, wanted))
                    break;
            }
        } else {
            // The button was released away from the centre: the knob springs back and the held
            // arrows are released in the same step.
            pad->setDeflection(0, 0);
            releaseArrows();
        }
    }
    // This may be the last reference, so no member may be touched after it.
    releaseReference();
}
