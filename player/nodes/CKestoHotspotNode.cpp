/*
 * Projects a point of the scene into screen pixels and draws an image of fixed pixel size centred
 * there. registerForDrawing enters the node into the transparent pass; draw then passes the world
 * position to getScreenPosition and builds the target rectangle around the answer. Caption,
 * texture and click targets share one record, Data, which is filled either from the tagged binary
 * block or from named attributes. The code here changes the texture through setImage, which keeps
 * the reference count right. Writer and reader of the block must agree on field order, as the
 * plain fields carry no tags.
 */
#include "player/nodes/CKestoHotspotNode.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/KestoNumbers.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <limits>

using namespace ulx;
using scene::ISceneManager;
using scene::ISceneNode;

namespace {

// Tags of the hotspot data and its optional parts.
constexpr u16 chunkHotspotData = 3;
// These three sit inside the hotspot data chunk, and their presence is the flag: the writer omits
// the part of a target that is off, and the reader switches the target on when it meets the tag.
constexpr u16 chunkSceneName = 4;
constexpr u16 chunkWebsite = 5;
constexpr u16 chunkScript = 6;

// Clamps where a cast would wrap: draw adds half the image size to the centre in 64 bits, so
// 2147483647 + 16 gives 2147483647 and not a negative edge.
s32 saturated(s64 value)
{
    if (value > std::numeric_limits<s32>::max())
        return std::numeric_limits<s32>::max();
    if (value < std::numeric_limits<s32>::min())
        return std::numeric_limits<s32>::min();
    return static_cast<s32>(value);
}

// Casting an f64 beyond the s32 range is undefined in C++, and a point close to the camera plane
// can project that far out.
s32 truncated(f64 value)
{
    return truncateToIntSaturated(value);
}

// The sub-chunk just entered read within its own end and the outer one;
// afterwards the reader stands at its end.
template <class Read>
void readSubChunk(CKestoDeserializer* reader, Read read)
{
    // Taken before read runs, since read may enter further chunks and currentChunkEnd could then
    // answer for one of those.
    const s32 subEnd = reader->currentChunkEnd();
    const s32 outer = reader->limitReads(subEnd);
    read();
    reader->restoreReadLimit(outer);
    reader->skipTo(subEnd);
}

} // namespace

CKestoHotspotNode::CKestoHotspotNode(scene::ISceneNodeChangeNotifier* notifier, ISceneNode* parent,
                                     ISceneManager* sceneManager, s32 id,
                                     scene::ISceneCollisionManager* collisionManager, const core::vector3df& position)
    : ISceneNode(parent, sceneManager, id, position, core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), notifier),
      CollisionManager(collisionManager)
{
    setDebugName("CKestoHotspotNode");
    // The image keeps its pixel size at any distance, so a test of the small box could drop a node
    // whose image still reaches into the screen.
    setAutomaticCulling(scene::EAC_OFF);
}

CKestoHotspotNode::~CKestoHotspotNode()
{
    setImage(nullptr);
}

u32 CKestoHotspotNode::typeId() const
{
    return scene::EKNT_HOTSPOT;
}

void CKestoHotspotNode::setImage(video::ITexture* texture)
{
    // The new texture gains its reference before the old one loses its own, so setting the image
    // already held cannot drop its count to zero in between.
    if (texture)
        texture->addReference();
    if (Data.image)
        Data.image->releaseReference();
    Data.image = texture;
}

// Transforms the point by view and projection, divides by w and maps the result around the screen
// centre. With screen and viewport both 800 x 600 the halves are 400 and 300, so a point at (0.5,
// 0.5) after the division lands at (400 + 200, 300 - 150) = (600, 150).
core::position2di CKestoHotspotNode::getScreenPosition(const core::vector3df& position,
                                                       scene::ICameraSceneNode* camera) const
{
    const core::position2di offScreen(OFF_SCREEN, OFF_SCREEN);
    if (!camera && SceneManager)
        camera = SceneManager->activeCamera();
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!camera || !driver)
        return offScreen;
    const core::recti& viewport = driver->viewport();
    const core::size2du& screen = driver->screenSize();
    // Subtracted in 64 bits, as corners far apart could overflow 32.
    const s64 viewWidth = static_cast<s64>(viewport.LowerRightCorner.X) - viewport.UpperLeftCorner.X;
    const s64 viewHeight = static_cast<s64>(viewport.LowerRightCorner.Y) - viewport.UpperLeftCorner.Y;
    // The half sizes divide by the viewport: an empty one shows nothing.
    if (viewWidth == 0 || viewHeight == 0)
        return offScreen;
    // Comes to about half the screen width whatever the viewport: a screen of 800 and a viewport
    // of 400 give 2 x 200 = 400.
    const f64 halfWidth = truncated(static_cast<f64>(static_cast<f32>(screen.Width) / static_cast<f32>(viewWidth)) *
                                    static_cast<f64>(viewWidth / 2));
    const f64 halfHeight = truncated(
        static_cast<f64>(static_cast<f32>(screen.Height) / static_cast<f32>(viewHeight)) *
        static_cast<f64>(viewHeight / 2));

    const core::matrix4 transform = camera->projectionMatrix() * camera->viewMatrix();
    f32 p[4] = {position.X, position.Y, position.Z, 1.0f};
    transform.transform4(p);
    // A negative w means behind the camera. NaN needs its own test because it compares false with
    // everything and would slip past the first one.
    if (p[3] < 0.0f || std::isnan(p[3]))
        return offScreen;
    // A w of exactly zero is not rejected; x and y are then used undivided, which avoids an
    // infinite factor.
    const f32 z = p[3] == 0.0f ? 1.0f : 1.0f / p[3];
    // Adding 0.5 before floor rounds to the nearest pixel. The y term is subtracted because screen
    // rows grow downwards.
    const f64 x = halfWidth + std::floor(halfWidth * static_cast<f64>(p[0] * z) + 0.5);
    const f64 y = halfHeight - std::floor(static_cast<f64>(p[1] * z) * halfHeight + 0.5);
    return core::position2di(truncated(x), truncated(y));
}

// A hidden node returns before the base call, so its children are not registered through it
// either.
void CKestoHotspotNode::registerForDrawing()
{
    if (!Visible || !SceneManager)
        return;
    SceneManager->registerNodeForPass(this, scene::ESNRP_TRANSPARENT);
    if (Visible)
        ISceneNode::registerForDrawing();
}

void CKestoHotspotNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!Data.image || !driver)
        return;
    const core::position2di at = getScreenPosition(worldPosition(), nullptr);
    // Both coordinates have to match, so a point that merely lands at x = -10000 is still drawn.
    // An empty viewport gives this answer too, which keeps the divisions below from a zero size.
    if (at.X == OFF_SCREEN && at.Y == OFF_SCREEN)
        return;
    const core::recti& viewport = driver->viewport();
    const core::size2du& screen = driver->screenSize();
    const f32 sx = static_cast<f32>(screen.Width) / static_cast<f32>(viewport.width());
    const f32 sy = static_cast<f32>(screen.Height) / static_cast<f32>(viewport.height());
    // Halved after truncation, so both sides stay equal: a width of 33 at scale 1 gives 16 each
    // way, 32 pixels in all. With a screen twice as wide as the viewport, a width of 32 becomes
    // 64.
    const s32 halfW = truncated(static_cast<f64>(sx * static_cast<f32>(Width))) / 2;
    const s32 halfH = truncated(static_cast<f64>(sy * static_cast<f32>(Height))) / 2;
    const core::recti destination(saturated(static_cast<s64>(at.X) - halfW), saturated(static_cast<s64>(at.Y) - halfH),
                                  saturated(static_cast<s64>(at.X) + halfW), saturated(static_cast<s64>(at.Y) + halfH));
    const core::size2du& size = Data.image->size();
    // The source is the whole texture, so it is stretched to Width x Height whatever its own size.
    const core::recti source(0, 0, saturated(size.Width), saturated(size.Height));
    driver->drawImageScaled(Data.image, destination, source, nullptr, nullptr, true, false);
}

// Writes box and size first, then one data chunk with the optional click targets nested in it. A
// change of order here needs the same change in readBlock and readHotspotData.
void CKestoHotspotNode::writeBlock(CKestoSerializer* writer)
{
    writer->writeBox(Box);
    writer->writeInt(Width);
    writer->writeInt(Height);
    writer->beginChunk(chunkHotspotData);
    writer->writeString(Data.caption);
    writer->writeTexture(Data.image);
    writer->writeVector2(Data.extraVector);
    writer->writeInt(Data.extraNumber);
    writer->writeString(Data.extraText);
    writer->writeBool(Data.extraFlag);
    if (Data.runsScript) {
        writer->beginChunk(chunkScript);
        writer->writeString(Data.script);
        writer->endChunk(chunkScript);
    }
    if (Data.goesToScene) {
        writer->beginChunk(chunkSceneName);
        writer->writeString(Data.sceneName);
        writer->endChunk(chunkSceneName);
    }
    if (Data.opensWebsite) {
        writer->beginChunk(chunkWebsite);
        writer->writeString(Data.website);
        writer->writeString(Data.target);
        writer->endChunk(chunkWebsite);
    }
    writer->endChunk(chunkHotspotData);
}

void CKestoHotspotNode::readBlock(CKestoDeserializer* reader)
{
    // The loop ends where the node's data ended when it began.
    const s32 end = reader->currentChunkEnd();
    // Box and size take 32 bytes. A shorter block still gives its box if 24 bytes are there: with
    // 28 left, the box is read and the size stays as it was.
    if (!kestoBlockHolds(reader, end, 24 + 4 + 4, "hspt")) {
        if (end - reader->position() >= 24)
            Box = reader->readBox();
        return;
    }
    Box = reader->readBox();
    Width = reader->readInt();
    Height = reader->readInt();
    u16 tag;
    while (reader->nextSubChunk(end, tag)) {
        if (tag == chunkHotspotData) {
            // Bounds the nested loop in readHotspotData, so it cannot run on into chunks that
            // follow the hotspot data.
            const s32 dataEnd = reader->currentChunkEnd();
            readSubChunk(reader, [&] { readHotspotData(reader, dataEnd); });
        } else {
            // Unknown tags are stepped over, so a block with further chunks still loads.
            reader->skipChunk();
        }
    }
}

// Reads the fixed fields in written order, then the click targets in whatever order they come. The
// flags are only switched on here: a target missing from the data leaves its flag as it was, false
// on a fresh node.
void CKestoHotspotNode::readHotspotData(CKestoDeserializer* reader, s32 end)
{
    setImage(nullptr);
    reader->readString(Data.caption);
    setImage(reader->readTexture());
    Data.extraVector = reader->readVector2();
    Data.extraNumber = reader->readInt();
    reader->readString(Data.extraText);
    Data.extraFlag = reader->readBool();
    u16 tag;
    while (reader->nextSubChunk(end, tag)) {
        switch (tag) {
        case chunkSceneName:
            Data.goesToScene = true;
            readSubChunk(reader, [&] { reader->readString(Data.sceneName); });
            break;
        case chunkWebsite:
            Data.opensWebsite = true;
            readSubChunk(reader, [&] {
                // Address and target share one chunk and are told apart by order alone.
                reader->readString(Data.website);
                reader->readString(Data.target);
            });
            break;
        case chunkScript:
            Data.runsScript = true;
            readSubChunk(reader, [&] { reader->readString(Data.script); });
            break;
        default:
            reader->skipChunk();
            break;
        }
    }
}

// Writes nothing when the full attribute set is asked for. The text of a click target is listed
// only while its flag is on, so switching a flag changes which attributes exist.
void CKestoHotspotNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out || scene::wantsFullAttributeSet(options))
        return;
    scene::writeSimpleNodeAttributes(this, out, options);
    out->appendInt("Width (pixels)", Width);
    out->appendInt("Height (pixels)", Height);
    out->appendString("Caption", Data.caption.c_str());
    out->appendTexture("Image", Data.image);
    out->appendBool("OnClick open website", Data.opensWebsite);
    if (Data.opensWebsite) {
        out->appendString("Website", Data.website.c_str());
        out->appendString("Target", Data.target.c_str());
    }
    out->appendBool("OnClick goto scene", Data.goesToScene);
    if (Data.goesToScene)
        out->appendString("Scene", Data.sceneName.c_str());
    out->appendBool("OnClick execute JScript", Data.runsScript);
    if (Data.runsScript)
        out->appendString("JScript", Data.script.c_str());
}

void CKestoHotspotNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in || scene::wantsFullAttributeSet(options))
        return;
    scene::readSimpleNodeAttributes(this, in, options);
    Width = in->fetchInt("Width (pixels)");
    Height = in->fetchInt("Height (pixels)");
    Data.caption = in->fetchString("Caption");
    // A missing attribute keeps the present image, while one that yields null clears it.
    if (in->contains("Image"))
        setImage(in->fetchTexture("Image"));
    Data.opensWebsite = in->fetchBool("OnClick open website");
    // The text is fetched only with the flag on, matching writeAttributes; a target switched off
    // keeps its old text in Data.
    if (Data.opensWebsite) {
        Data.website = in->fetchString("Website");
        Data.target = in->fetchString("Target");
    }
    Data.runsScript = in->fetchBool("OnClick execute JScript");
    if (Data.runsScript)
        Data.script = in->fetchString("JScript");
    Data.goesToScene = in->fetchBool("OnClick goto scene");
    if (Data.goesToScene)
        Data.sceneName = in->fetchString("Scene");
}
