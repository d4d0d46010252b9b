/*
 * Builds a beam of light from flat slices standing on a rectangular foot, each running from the
 * foot colour to the tail colour. rebuild() derives the foot and two crossing sets of slices from
 * the dimensions, the light-point distance and the subdivision counts, and passes each corner
 * through addVertex(), which shares equal ones. The setters and readAttributes() store their
 * values and then rebuild everything, so draw() only submits the finished buffer.
 */
#include "scene/nodes/CVolumeLightSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "scene/ISceneManager.h"
#include "video/IVideoDriver.h"

#include <cmath>

namespace ulx::scene {

namespace {

constexpr f32 smallestLightPointDistance = 8.0f;
// Modulation 1, source factor 4, destination factor 6 of the one-texture
// blend.
constexpr f32 blendParameter = 66566.0f;

// The slice steps divide by the count, and a count read as -1 from a file
// is four billion: both are brought into range.
u32 usableSubdivision(const u32 count)
{
    if (count == 0)
        return 1;
    return count > CVolumeLightSceneNode::largestSubdivision ? CVolumeLightSceneNode::largestSubdivision : count;
}

bool near(const f32 a, const f32 b)
{
    // The tolerance is absolute: from 16 upwards neighbouring floats lie further apart than this,
    // so large coordinates match only when equal.
    return std::fabs(a - b) <= 1e-6f;
}

bool near(const core::vector3df& a, const core::vector3df& b)
{
    return near(a.X, b.X) && near(a.Y, b.Y) && near(a.Z, b.Z);
}

} // namespace

CVolumeLightSceneNode::CVolumeLightSceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                             const u32 subdivideU, const u32 subdivideV, const video::SColor foot,
                                             const video::SColor tail, const core::vector3df& position,
                                             const core::vector3df& rotation, const core::vector3df& scale)
    : IVolumeLightSceneNode(parent, sceneManager, id, position, rotation, scale),
      SubdivideU(usableSubdivision(subdivideU)),
      SubdivideV(usableSubdivision(subdivideV)),
      FootColour(foot),
      TailColour(tail)
{
    setDebugName("CVolumeLightSceneNode");
    Buffer = new CMeshBuffer<video::S3DVertex>();
    Buffer->setHardwareMappingHint(EHM_STATIC, EBT_VERTEX_AND_INDEX);
    rebuild();
}

CVolumeLightSceneNode::~CVolumeLightSceneNode()
{
    if (Buffer)
        Buffer->releaseReference();
}

// Appends one index per call but a vertex only when no equal one exists, so callers can list
// triangles corner by corner. The six corners of the foot become four vertices with indices 0, 1,
// 2, 2, 3, 0. Colour and texture coordinates must match too.
void CVolumeLightSceneNode::addVertex(const video::S3DVertex& vertex)
{
    // From the back: a shared vertex was almost always added just before.
    for (u32 i = Buffer->Vertices.size(); i-- > 0;) {
        const video::S3DVertex& v = Buffer->Vertices[i];
        if (near(v.position, vertex.position) && near(v.normal, vertex.normal) && v.color == vertex.color &&
            near(v.texCoords.X, vertex.texCoords.X) && near(v.texCoords.Y, vertex.texCoords.Y)) {
            Buffer->Indices.append(static_cast<u16>(i));
            return;
        }
    }
    Buffer->Indices.append(static_cast<u16>(Buffer->Vertices.size()));
    Buffer->Vertices.append(vertex);
}

void CVolumeLightSceneNode::rebuild()
{
    // The foot is centred on the node's origin at height 0. The light point lies below it by
    // LightPointDistance times the beam's height, so a larger distance makes the sides more nearly
    // parallel.
    const f32 ax = LightDimensions.X * 0.5f;
    const f32 az = LightDimensions.Z * 0.5f;
    const f32 h = LightDimensions.Y;
    const core::vector3df lightPoint(0, -(LightPointDistance * h), 0);
    const video::SColor f = FootColour;
    const video::SColor t = TailColour;
    const auto add = [&](const core::vector3df& p, const video::SColor c, const f32 tu, const f32 tv) {
        addVertex(video::S3DVertex(p, core::vector3df(0, 0, 0), c, core::vector2df(tu, tv)));
    };
    // The slice top above a foot point, leaning away from the light point.
    const auto top = [&](const core::vector3df& p) {
        // h is the length of the slanted edge, not its height. With h 1, the light point at y -8
        // and a foot point at x 0.5, the top lands near x 0.56, just under height 1.
        core::vector3df d = p - lightPoint;
        d.normalize();
        return d * h + p;
    };
    // A half turn about the y axis, which also makes a slice face the other way.
    const auto mirrored = [](const core::vector3df& p) { return core::vector3df(-p.X, p.Y, -p.Z); };

    // addVertex() searches and extends whatever the buffer holds, so old geometry has to go first.
    Buffer->Vertices.clearAll();
    Buffer->Indices.clearAll();
    const u32 reserve = (SubdivideU + SubdivideV) * 12 + 6;
    Buffer->Vertices.resizeBuffer(reserve);
    Buffer->Indices.resizeBuffer(reserve);

    add({-ax, 0, az}, f, 0, 1);
    add({ax, 0, az}, f, 1, 1);
    add({ax, 0, -az}, f, 1, 0);
    add({ax, 0, -az}, f, 1, 0);
    add({-ax, 0, -az}, f, 0, 0);
    add({-ax, 0, az}, f, 0, 1);

    f32 tu = 0;
    const f32 tuStep = 1.0f / static_cast<f32>(SubdivideU);
    f32 bx = -ax;
    const f32 bxStep = LightDimensions.X / static_cast<f32>(SubdivideU);
    // The bound is inclusive, so both edges get a slice. With width 2 and count 4, bx takes -1,
    // -0.5, 0, 0.5 and 1 while tu goes from 0 to 1.
    for (u32 i = 0; i <= SubdivideU; ++i) {
        const core::vector3df e1 = top({bx, 0, -az});
        const core::vector3df e2 = top({bx, 0, az});
        add({bx, 0, az}, f, tu, 1);
        add({bx, 0, -az}, f, tu, 0);
        add(e2, t, tu, 1);
        add({bx, 0, -az}, f, tu, 0);
        add(e1, t, tu, 0);
        add(e2, t, tu, 1);
        // The turned copy of slice i lies in the plane of slice SubdivideU - i, wound the opposite
        // way. The copy of the first slice, at -ax, stands at +ax, so after the loop each plane
        // has a face on both sides.
        add(mirrored(e2), t, tu, 1);
        add({-bx, 0, -az}, f, tu, 1);
        add({-bx, 0, az}, f, tu, 0);
        add({-bx, 0, az}, f, tu, 0);
        add(mirrored(e1), t, tu, 0);
        add(mirrored(e2), t, tu, 1);
        tu += tuStep;
        bx += bxStep;
    }

    f32 tv = 0;
    const f32 tvStep = 1.0f / static_cast<f32>(SubdivideV);
    f32 bz = -az;
    const f32 bzStep = LightDimensions.Z / static_cast<f32>(SubdivideV);
    // The same construction along z: here tv is fixed for a slice and tu runs across it.
    for (u32 k = 0; k <= SubdivideV; ++k) {
        const core::vector3df e1 = top({-ax, 0, bz});
        const core::vector3df e2 = top({ax, 0, bz});
        add({-ax, 0, bz}, f, 0, tv);
        add({ax, 0, bz}, f, 1, tv);
        add(e2, t, 1, tv);
        add(e2, t, 1, tv);
        add(e1, t, 0, tv);
        add({-ax, 0, bz}, f, 0, tv);
        add({ax, 0, -bz}, f, 0, tv);
        add({-ax, 0, -bz}, f, 1, tv);
        add(mirrored(e2), t, 1, tv);
        add(mirrored(e2), t, 1, tv);
        add(mirrored(e1), t, 0, tv);
        add({ax, 0, -bz}, f, 0, tv);
        tv += tvStep;
        bz += bzStep;
    }

    Buffer->recalculateBoundingBox();
    // These four settings are written on each rebuild, so a change made to them elsewhere lasts
    // only until the next one; other material fields are kept. Depth writing is off because the
    // slices overlap, and a near one drawn first would hide those behind it.
    Buffer->Material.Type = video::EMT_ONETEXTURE_BLEND;
    Buffer->Material.Param1 = blendParameter;
    Buffer->Material.Lighting = false;
    Buffer->Material.ZWriteEnable = false;
    Buffer->setDirty(EBT_VERTEX_AND_INDEX);
}

void CVolumeLightSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    SceneManager->registerNodeForPass(this, ESNRP_TRANSPARENT);
    ISceneNode::registerForDrawing();
}

void CVolumeLightSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!Buffer || !driver)
        return;
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    driver->setCurrentMaterial(Buffer->Material);
    driver->renderMeshBuffer(Buffer);
}

void CVolumeLightSceneNode::setSubDivideU(const u32 count)
{
    SubdivideU = usableSubdivision(count);
    rebuild();
}

void CVolumeLightSceneNode::setSubDivideV(const u32 count)
{
    SubdivideV = usableSubdivision(count);
    rebuild();
}

void CVolumeLightSceneNode::setFootColour(const video::SColor colour)
{
    // The colours are stored in the vertices, so a new one takes a full rebuild.
    FootColour = colour;
    rebuild();
}

void CVolumeLightSceneNode::setTailColour(const video::SColor colour)
{
    TailColour = colour;
    rebuild();
}

ISceneNode* CVolumeLightSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void*)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    // The light-point distance and the dimensions start over.
    auto* node = new CVolumeLightSceneNode(newParent, newSceneManager, Id, SubdivideU, SubdivideV, FootColour,
                                           TailColour, RelativeTranslation);
    node->cloneMembers(this, newSceneManager);
    // Copied after construction, because the constructor's own rebuild has already filled in the
    // material.
    node->Buffer->Material = Buffer->Material;
    // With a parent the creation reference is dropped here, so the caller owns a reference only to
    // a clone without one.
    if (newParent)
        node->releaseReference();
    return node;
}

void CVolumeLightSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    ISceneNode::writeAttributes(out, options);
    out->appendFloat("lpDistance", LightPointDistance);
    out->appendInt("subDivideU", static_cast<s32>(SubdivideU));
    out->appendInt("subDivideV", static_cast<s32>(SubdivideV));
    out->appendColor("footColour", FootColour);
    out->appendColor("tailColour", TailColour);
    out->appendVector3d("lightDimension", LightDimensions);
}

void CVolumeLightSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    LightPointDistance = in->fetchFloat("lpDistance");
    // Also catches a distance that is no number.
    if (!(LightPointDistance >= smallestLightPointDistance))
        LightPointDistance = smallestLightPointDistance;
    SubdivideU = usableSubdivision(static_cast<u32>(in->fetchInt("subDivideU")));
    SubdivideV = usableSubdivision(static_cast<u32>(in->fetchInt("subDivideV")));
    FootColour = in->fetchColor("footColour");
    TailColour = in->fetchColor("tailColour");
    LightDimensions = in->fetchVector3d("lightDimension");
    // One rebuild after all the fields are in place, where the setters would each do their own.
    // The vertices are in node space, so nothing the base reads afterwards affects them.
    rebuild();
    ISceneNode::readAttributes(in, options);
}

} // namespace ulx::scene
