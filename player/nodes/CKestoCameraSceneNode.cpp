/*
 * Extends the engine camera with an aspect ratio that can follow the render target, storage of its
 * settings, and an icon that shows the camera in editor mode. A ratio of 0 means automatic in the
 * block and when the full attributes are read; updateAspectRatio() puts a real ratio in its place.
 * Both readers change the fields directly and end in rebuildProjectionAndFrustum(), which brings
 * the derived data in line with them. registerForDrawing() fetches the icon texture once, draw()
 * lends it to the icon material, and the destructor gives its reference back.
 */
#include "player/nodes/CKestoCameraSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneManager.h"
#include "video/EMaterialTypes.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

using namespace ulx;
using scene::ISceneManager;
using scene::ISceneNode;
using scene::ISceneNodeChangeNotifier;

// Parallel to aspectRatioValues: the index that the "AspectRatio" attribute passes is used in both
// tables. A new entry goes into both at the same place, ahead of the null that ends the names,
// with presetCount raised to match.
const char* const CKestoCameraSceneNode::aspectRatioNames[] = {
    "Auto (screen resolution)", "4:3", "16:9", "3:2", "2:1", "2.35:1", "1:1", nullptr};
const f32 CKestoCameraSceneNode::aspectRatioValues[] = {0.0f, 1.3333334f, 1.7777778f, 1.5f, 2.0f, 2.35f, 1.0f};

namespace {

// Counts the ratios, without the null that ends the names. It bounds the search in
// writeAttributes() and the index that readAttributes() accepts.
constexpr u32 presetCount = 7;
constexpr f32 fallbackAspect = 1.3333334f;
constexpr f32 degreesPerRadian = 57.295776f;
// Fovy is held in radians and only the simple attributes show degrees: 90 degrees becomes about
// 1.5708.
constexpr f32 radiansPerDegree = 0.017453292f;
constexpr s32 debugBox = 1;
const video::SColor editorLineColour(0x00706853);
// Box, target, up vector, field of view, aspect, near, far, active.
constexpr s32 blockBytes = 24 + 12 + 12 + 4 * 4 + 1;

// Tolerant, so a ratio that is 0 but for rounding still counts as missing or automatic.
bool isZero(const f32 value)
{
    return core::equalsWithin(value, 0.0f, 1e-6f);
}

video::SMaterial unlitMaterial()
{
    video::SMaterial material;
    material.Lighting = false;
    return material;
}

} // namespace

// The protected constructor does all the work. The two differ only in the place of the notifier,
// so the argument types pick between them.
CKestoCameraSceneNode::CKestoCameraSceneNode(ISceneNodeChangeNotifier* notifier, ISceneNode* parent,
                                             ISceneManager* sceneManager, const s32 id,
                                             const core::vector3df& position, const core::vector3df& lookAt)
    : CKestoCameraSceneNode(parent, sceneManager, id, position, lookAt, notifier)
{
}

CKestoCameraSceneNode::CKestoCameraSceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                             const core::vector3df& position, const core::vector3df& lookAt,
                                             ISceneNodeChangeNotifier* notifier)
    : CCameraSceneNode(parent, sceneManager, id, position, lookAt, notifier)
{
    setDebugName("CKestoCameraSceneNode");
    setUpIcon();
    // A virtual call from a constructor runs this class's version, even when a derived kind
    // overrides it. 10 by 10 gives a box from -10/3 to 10/3, the same as the member's default.
    setEditorIconSize(10, 10);
}

CKestoCameraSceneNode::~CKestoCameraSceneNode()
{
    // Gives back the reference taken in registerForDrawing(); the pointer is null when no icon was
    // looked up or found.
    if (IconTexture)
        IconTexture->releaseReference();
    for (u32 layer = 0; layer < video::materialLayerCount; ++layer)
        IconMaterial.setLayerTexture(layer, nullptr);
}

void CKestoCameraSceneNode::setUpIcon()
{
    const video::SColor colour(0x80ffffffu);
    // Same corner order as in draw(): right bottom, right top, left top, left bottom.
    const f32 u[4] = {1, 1, 0, 0};
    const f32 v[4] = {1, 0, 0, 1};
    for (u32 i = 0; i < 4; ++i) {
        IconQuad[i].color = colour;
        IconQuad[i].texCoords = core::vector2df(u[i], v[i]);
    }
    IconMaterial.Type = video::EMT_TRANS_ALPHACH;
    IconMaterial.Lighting = false;
}

u32 CKestoCameraSceneNode::typeId() const
{
    return scene::EKNT_CAMERA;
}

void CKestoCameraSceneNode::setEditorIconSize(const f32 width, const f32 height)
{
    IconWidth = width == 0.0f ? 1.0f : width;
    IconHeight = height == 0.0f ? 1.0f : height;
    // Uses the arguments, not the stored sizes: 0 by 12 keeps an icon width of 1 but gives s = 2.
    const f32 s = (width + height) / 6.0f;
    Box = core::aabbox3df(-s, -s, -s, s, s, s);
}

void CKestoCameraSceneNode::rebuildProjectionAndFrustum()
{
    recalculateProjection();
    recalculateViewArea();
}

// Overwrites Aspect without looking at AutomaticAspect, so the readers test that flag first; a
// preset ratio would be lost otherwise. It renews the projection but not the view area, which the
// readers do afterwards with a full rebuild.
void CKestoCameraSceneNode::updateAspectRatio()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (driver) {
        const core::size2du& size = driver->renderTargetSize();
        // A target without height has no ratio; it falls back as one
        // without width does. The fallback comes before the rebuild, so
        // the projection is never made from a ratio of 0.
        Aspect = size.Height != 0 ? static_cast<f32>(size.Width) / static_cast<f32>(size.Height) : 0.0f;
        if (isZero(Aspect))
            Aspect = fallbackAspect;
        recalculateProjection();
    }
    // Catches a ratio of 0 when there was no driver to ask, so the caller's own rebuild has a
    // usable value.
    if (isZero(Aspect))
        Aspect = fallbackAspect;
}

void CKestoCameraSceneNode::registerForDrawing()
{
    if (scene::isEditorMode(SceneManager)) {
        // Set again at each registration, so a culling mode chosen elsewhere lasts only until the
        // next one.
        AutomaticCulling = scene::EAC_OFF;
        // The icon material blends by alpha, hence the transparent pass.
        if (Visible)
            SceneManager->registerNodeForPass(this, scene::ESNRP_TRANSPARENT);
        if (!IconLoaded) {
            // Looked up once: a missing image is not asked for every frame.
            IconLoaded = true;
            video::IVideoDriver* driver = SceneManager->videoDriver();
            core::stringc name = scene::editorTexturePrefix(SceneManager);
            name.appendText("~default_cam.png");
            if (video::ITexture* texture = driver ? driver->findOrLoadTexture(name) : nullptr) {
                // Keeps the texture alive while the node holds the pointer. After a failed lookup
                // IconTexture stays null and the icon is drawn without an image.
                texture->addReference();
                IconTexture = texture;
            }
        }
    } else {
        AutomaticCulling = scene::EAC_BOX;
    }
    // Runs in both modes and for a hidden camera too, so the engine camera's own registration is
    // not lost.
    CCameraSceneNode::registerForDrawing();
}

void CKestoCameraSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    scene::ICameraSceneNode* active = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (!driver || !active)
        return;
    // The camera being looked through does the engine camera's work and shows no icon, box or
    // target line.
    if (active == this) {
        CCameraSceneNode::draw();
        return;
    }

    // The icon faces the active camera.
    const core::vector3df p = worldPosition();
    const core::vector3df c = active->worldPosition();
    const core::vector3df up = active->upVector();
    // The viewing direction, not the line to the icon. From it horizontal comes out pointing right
    // and vertical pointing down, which gives the corner order that setUpIcon() laid the texture
    // out for.
    core::vector3df view = active->target() - c;
    view.normalize();
    core::vector3df horizontal = up.cross(view);
    // Looking straight along the up vector leaves a cross product of 0; an up of (0, 1, 0) then
    // gives (1, 0, 0) instead.
    if (horizontal.length() == 0.0f)
        horizontal = core::vector3df(up.Y, up.X, up.Z);
    horizontal.normalize();
    horizontal *= IconWidth * 0.5f;
    core::vector3df vertical = horizontal.cross(view);
    vertical.normalize();
    vertical *= IconHeight * 0.5f;
    const core::vector3df corners[4] = {p + horizontal + vertical, p + horizontal - vertical,
                                        p - horizontal - vertical, p - horizontal + vertical};
    for (u32 i = 0; i < 4; ++i) {
        IconQuad[i].position = corners[i];
        IconQuad[i].normal = -view;
    }

    if (DebugDataVisible & debugBox) {
        // Box is in local space and needs the node's transformation. The icon, the target cube and
        // the line below are in world space, so the matrix is set back to identity before them.
        driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
        driver->setCurrentMaterial(unlitMaterial());
        driver->drawBox3D(Box, editorLineColour);
    }

    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    IconMaterial.setLayerTexture(0, IconTexture);
    driver->setCurrentMaterial(IconMaterial);
    driver->drawTriangles(IconQuad, 4, IconIndices, 2);

    driver->setCurrentMaterial(unlitMaterial());
    const core::vector3df one(1, 1, 1);
    // A cube of side 2 marks the point the camera looks at.
    driver->drawBox3D(core::aabbox3df(Target - one, Target + one), editorLineColour);
    driver->drawLine3D(p, Target, editorLineColour);
    // Layer 0 holds the icon only during this call, so material() gives out a material without the
    // editor's image between draws.
    IconMaterial.setLayerTexture(0, nullptr);
}

video::SMaterial* CKestoCameraSceneNode::material(u32)
{
    return &IconMaterial;
}

ISceneNode* CKestoCameraSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    // The void pointer must have been made from an ISceneNodeChangeNotifier pointer, as the cast
    // cannot check it.
    auto* copy = new CKestoCameraSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier), newParent,
                                           newSceneManager, Id, RelativeTranslation, Target);
    copy->cloneMembers(this, newSceneManager);
    // Active is left out and keeps its default of false, so copying the start camera does not make
    // a second one.
    copy->Box = Box;
    copy->Target = Target;
    copy->UpVector = UpVector;
    copy->Fovy = Fovy;
    copy->Aspect = Aspect;
    copy->ZNear = ZNear;
    copy->ZFar = ZFar;
    copy->ViewArea = ViewArea;
    copy->InputReceiverEnabled = InputReceiverEnabled;
    copy->TargetAndRotationBound = TargetAndRotationBound;
    return scene::handOverClone(copy, newParent);
}

void CKestoCameraSceneNode::writeBlock(CKestoSerializer* writer)
{
    writer->writeBox(Box);
    writer->writeVector3(Target);
    writer->writeVector3(UpVector);
    writer->writeFloat(Fovy);
    // Writing 0 keeps the present target's ratio out of the data: an automatic camera saved on a
    // 16:9 target takes the ratio of the target it is loaded on.
    writer->writeFloat(AutomaticAspect ? 0.0f : Aspect);
    writer->writeFloat(ZNear);
    writer->writeFloat(ZFar);
    writer->writeBool(Active);
}

void CKestoCameraSceneNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    // A cut block gives its whole fields, in order, and keeps the rest.
    const bool whole = kestoBlockHolds(reader, end, blockBytes, "kcam");
    bool going = true;
    // The first field that does not fit ends the reading. With 50 bytes left the box, target and
    // up vector take 48, Fovy fails on the remaining 2, and Active is kept although its one byte
    // would fit.
    const auto fits = [&](s32 bytes) { return going = going && (whole || end - reader->position() >= bytes); };
    if (fits(24))
        Box = reader->readBox();
    if (fits(12))
        Target = reader->readVector3();
    if (fits(12))
        UpVector = reader->readVector3();
    if (fits(4))
        Fovy = reader->readFloat();
    // Remembered because the mode may be decided only from a ratio that came out of the block; a
    // block cut before it leaves both mode and ratio alone.
    const bool aspectRead = fits(4);
    if (aspectRead)
        Aspect = reader->readFloat();
    if (fits(4))
        ZNear = reader->readFloat();
    if (fits(4))
        ZFar = reader->readFloat();
    if (fits(1))
        Active = reader->readBool();
    if (aspectRead) {
        AutomaticAspect = isZero(Aspect);
        if (AutomaticAspect)
            updateAspectRatio();
    }
    // Done once after all fields, and for a cut block too, since the fields it did give may have
    // changed the view.
    rebuildProjectionAndFrustum();
}

void CKestoCameraSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    if (scene::wantsFullAttributeSet(options)) {
        // Calls the base node's version, not the engine camera's, and adds the camera's values
        // itself.
        ISceneNode::writeAttributes(out, options);
        out->appendVector3d("Target", Target);
        out->appendVector3d("UpVector", UpVector);
        out->appendFloat("Fovy", Fovy);
        out->appendFloat("Aspect", isZero(Aspect) ? fallbackAspect : Aspect);
        out->appendFloat("ZNear", ZNear);
        out->appendFloat("ZFar", ZFar);
        out->appendBool("Binding", TargetAndRotationBound);
        return;
    }
    scene::writeSimpleNodeAttributes(this, out, options);
    out->appendVector3d("Target", Target);
    out->appendVector3d("UpVector", UpVector);
    out->appendFloat("FieldOfView_Degrees", Fovy * degreesPerRadian);
    s32 preset = 0;
    // The search starts at 1 because entry 0 marks automatic and is no ratio to match. A fixed
    // ratio of 1.5 finds entry 3, "3:2".
    if (!AutomaticAspect)
        for (u32 i = 1; i < presetCount; ++i)
            if (core::equalsWithin(aspectRatioValues[i], Aspect, 1e-6f)) {
                preset = static_cast<s32>(i);
                break;
            }
    out->appendEnumIndex("AspectRatio", preset, aspectRatioNames);
    out->appendFloat("NearPlane", ZNear);
    out->appendFloat("FarPlane", ZFar);
    out->appendBool("Active", Active);
}

void CKestoCameraSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    if (scene::wantsFullAttributeSet(options)) {
        ISceneNode::readAttributes(in, options);
        Target = in->fetchVector3d("Target");
        UpVector = in->fetchVector3d("UpVector");
        Fovy = in->fetchFloat("Fovy");
        Aspect = in->fetchFloat("Aspect");
        ZNear = in->fetchFloat("ZNear");
        ZFar = in->fetchFloat("ZFar");
        TargetAndRotationBound = in->fetchBool("Binding");
        // As the block does: only a ratio of 0 means automatic.
        AutomaticAspect = isZero(Aspect);
        if (AutomaticAspect)
            updateAspectRatio();
        rebuildProjectionAndFrustum();
        return;
    }
    scene::readSimpleNodeAttributes(this, in, options);
    Target = in->fetchVector3d("Target");
    UpVector = in->fetchVector3d("UpVector");
    Fovy = in->fetchFloat("FieldOfView_Degrees") * radiansPerDegree;
    // Index 2 fixes the ratio at 16:9 and 0 hands it to the render target. An index outside the
    // table changes neither mode nor ratio.
    const s32 preset = in->fetchEnumIndex("AspectRatio", aspectRatioNames);
    if (preset == 0) {
        AutomaticAspect = true;
    } else if (preset > 0 && static_cast<u32>(preset) < presetCount) {
        AutomaticAspect = false;
        Aspect = aspectRatioValues[preset];
    }
    // The projection made here still uses the old near and far planes, which are read just below.
    // The rebuild at the end replaces it and has to stay last.
    if (AutomaticAspect)
        updateAspectRatio();
    ZNear = in->fetchFloat("NearPlane");
    ZFar = in->fetchFloat("FarPlane");
    Active = in->fetchBool("Active");
    rebuildProjectionAndFrustum();
}
