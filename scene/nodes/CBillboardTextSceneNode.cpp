/*
 * Turns a string into textured quads in three stages. The constructor makes the page buffers,
 * setText fills them with indices, colours and texture coordinates and notes each glyph in
 * Symbols, and registerForDrawing places the corners for the active camera; draw then sends the
 * filled buffers to the driver. Symbols and the vertex arrays describe the same glyphs and must
 * change together, since layout and recolouring find a quad through firstVertex. A new text has
 * its corners at the origin until the next registration.
 */
#include "scene/nodes/CBillboardTextSceneNode.h"

#include "foundation/os/ulxOs.h"
#include "gui/IGUIFontBitmap.h"
#include "gui/IGUISpriteBank.h"
#include "scene/CMeshBuffer.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

namespace ulx::scene {

namespace {

using TextBuffer = CMeshBuffer<video::S3DVertex>;

// The unchecked cast holds because the constructor fills Mesh with TextBuffer objects and nothing
// else.
TextBuffer* textBuffer(SMesh* mesh, const u32 i)
{
    return static_cast<TextBuffer*>(mesh->meshBuffer(i));
}

} // namespace

CBillboardTextSceneNode::CBillboardTextSceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                                 gui::IGUIFont* font, const wchar* text,
                                                 const core::vector3df& position, const core::size2df& size,
                                                 const video::SColor top, const video::SColor bottom)
    : IBillboardTextSceneNode(parent, sceneManager, id, position), Top(top), Bottom(bottom)
{
    setDebugName("CBillboardTextSceneNode");
    Material.Type = video::EMT_TRANS_ALPHACH;
    Material.Param1 = 1.0f / 255.0f;
    Material.Lighting = false;
    Material.ZWriteEnable = false;
    Material.BackfaceCulling = false;
    Material.ZBuffer = video::EZB_LESS_EQUAL;

    // A null or unsupported font leaves Font and Mesh null, which the other methods test before
    // they touch a glyph.
    if (font) {
        auto* bitmap = font->fontType() == gui::EGFT_BITMAP ? dynamic_cast<gui::IGUIFontBitmap*>(font) : nullptr;
        if (!bitmap) {
            os::logMessage("Sorry, CBillboardTextSceneNode does not support this font type", ELL_INFORMATION);
        } else {
            Font = bitmap;
            Font->addReference();
            Mesh = new SMesh();
            const gui::IGUISpriteBank* bank = Font->spriteBank();
            const u32 pages = bank ? bank->textureCount() : 0;
            // Page k gets buffer k, and setText relies on that match when it uses a frame's
            // texture index as the buffer index. Each buffer has its own copy of Material,
            // differing in the texture of layer 0.
            for (u32 k = 0; k < pages; ++k) {
                auto* buffer = new TextBuffer();
                buffer->Material = Material;
                buffer->Material.setLayerTexture(0, bank->texture(k));
                Mesh->addMeshBuffer(buffer);
                buffer->releaseReference();
            }
        }
    }
    // The buffers have to exist by now, as setText drops each glyph whose page has no buffer.
    setText(text);
    setSize(size);
    setAutomaticCulling(1);
}

CBillboardTextSceneNode::~CBillboardTextSceneNode()
{
    if (Font)
        Font->releaseReference();
    if (Mesh)
        Mesh->releaseReference();
}

// Rebuilds all glyphs from nothing; a null text counts as empty. The buffers stay, so changes made
// through material() survive a new text.
void CBillboardTextSceneNode::setText(const wchar* text)
{
    Text = text ? text : u"";
    Symbols.clearAll();
    if (Mesh)
        for (u32 k = 0; k < Mesh->meshBufferCount(); ++k) {
            textBuffer(Mesh, k)->Vertices.clearAll();
            textBuffer(Mesh, k)->Indices.clearAll();
        }
    if (!Font || !Mesh)
        return;
    gui::IGUISpriteBank* bank = Font->spriteBank();
    if (!bank)
        return;

    const u32 length = Text.length();
    for (u32 i = 0; i < length; ++i) {
        const wchar c = Text[i];
        // Fonts come from files: a glyph naming a sprite, frame, page or
        // rectangle the bank does not have is skipped.
        const s32 spriteNumber = Font->spriteNumber(c);
        if (spriteNumber < 0 || static_cast<u32>(spriteNumber) >= bank->sprites().size())
            continue;
        const gui::SGUISprite& sprite = bank->sprites()[static_cast<u32>(spriteNumber)];
        if (sprite.frames.empty())
            continue;
        const gui::SGUISpriteFrame& frame = sprite.frames[0];
        const u32 k = frame.textureIndex;
        if (k >= Mesh->meshBufferCount() || frame.rectIndex >= bank->rectangles().size())
            continue;
        const video::ITexture* page = bank->texture(k);
        if (!page || page->size().Width == 0 || page->size().Height == 0)
            continue;
        const core::recti& rect = bank->rectangles()[frame.rectIndex];
        const f32 w = static_cast<f32>(page->size().Width);
        const f32 h = static_cast<f32>(page->size().Height);
        const f32 x0 = static_cast<f32>(rect.UpperLeftCorner.X);
        const f32 y0 = static_cast<f32>(rect.UpperLeftCorner.Y);
        const f32 x1 = static_cast<f32>(rect.LowerRightCorner.X);
        const f32 y1 = static_cast<f32>(rect.LowerRightCorner.Y);

        TextBuffer* buffer = textBuffer(Mesh, k);
        // Taken before anything is appended, so they mark where this glyph starts: the third on a
        // page gets v = 8 and firstIndex = 12.
        const u32 v = buffer->Vertices.size();
        const u32 firstIndex = buffer->Indices.size();
        for (const u32 n : {v, v + 2, v + 1, v, v + 3, v + 2})
            buffer->Indices.append(static_cast<u16>(n));
        const auto corner = [&](f32 tu, f32 tv, video::SColor colour) {
            buffer->Vertices.append(video::S3DVertex(0, 0, 0, 0, 0, 0, colour, tu, tv));
        };
        // The corners run bottom right, top right, top left, bottom left, the order
        // registerForDrawing and setColors count on. Each edge is moved out by half a texel: a
        // glyph from x 10 to 20 on a page 256 wide takes 9.5 / 256 to 20.5 / 256.
        corner((x1 + 0.5f) / w, (y1 + 0.5f) / h, Bottom);
        corner((x1 + 0.5f) / w, (y0 - 0.5f) / h, Top);
        corner((x0 - 0.5f) / w, (y0 - 0.5f) / h, Top);
        corner((x0 - 0.5f) / w, (y1 + 0.5f) / h, Bottom);

        // The first character has no predecessor, so its kerning is 0 and nothing before the text
        // is read.
        const f32 kerning =
            i > 0 ? static_cast<f32>(Font->pairSpacing(&Text[i], &Text[i - 1])) : 0.0f;
        Symbols.append({k, x1 - x0, kerning, firstIndex, v});
    }
}

void CBillboardTextSceneNode::registerForDrawing()
{
    ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (!Visible || !Font || !Mesh || !camera)
        return;

    f32 textLength = 0;
    for (const SSymbolInfo& s : Symbols)
        textLength += s.width + s.kerning;
    // Only zero-width glyphs would divide by zero.
    if (textLength <= 0)
        textLength = 1;

    const core::vector3df centre = worldPosition();
    core::vector3df view = camera->target() - camera->worldPosition();
    view.normalize();
    const core::vector3df& up = camera->upVector();
    // For up (0, 1, 0) and view (0, 0, 1) this gives (1, 0, 0), the viewer's right.
    core::vector3df horizontal = up.cross(view);
    // An up vector along the view: turn it a quarter so it crosses the view.
    if (horizontal.length() == 0.0f)
        horizontal.set(up.Y, up.X, up.Z);
    horizontal.normalize();
    // Points down the screen: (1, 0, 0) crossed with (0, 0, 1) is (0, -1, 0). Adding it gives the
    // bottom corners, subtracting it the top ones.
    core::vector3df vertical = (horizontal * (0.5f * Size.Width)).cross(view);
    vertical.normalize();
    vertical *= 0.5f * Size.Height;
    const core::vector3df normal = -view;

    core::vector3df start = centre - horizontal * (0.5f * Size.Width);
    for (const SSymbolInfo& s : Symbols) {
        // Half the glyph's share of Size.Width; start moves by it twice, to the quad's centre and
        // on to its right edge. With widths 10 and 30, no kerning and Size.Width 8, a is 1 and
        // then 3, so the quads cover 0 to 2 and 2 to 8 from the left end.
        const f32 a = (s.width / textLength) * Size.Width * 0.5f;
        start += horizontal * a;
        video::S3DVertex* v = &textBuffer(Mesh, s.bufferNumber)->Vertices[s.firstVertex];
        v[0].position = start + horizontal * a + vertical;
        v[1].position = start + horizontal * a - vertical;
        v[2].position = start - horizontal * a - vertical;
        v[3].position = start - horizontal * a + vertical;
        for (u32 n = 0; n < 4; ++n)
            v[n].normal = normal;
        start += horizontal * (Size.Width * s.kerning / textLength + a);
    }

    for (u32 k = 0; k < Mesh->meshBufferCount(); ++k)
        Mesh->meshBuffer(k)->recalculateBoundingBox();
    Mesh->recalculateBoundingBox();
    // Still in world space, like the vertices. The inverse below brings it into node space, which
    // draw relies on when it shows Box under AbsoluteTransformation.
    Box = Mesh->boundingBox();
    // All zeros when the transformation has no inverse.
    const core::matrix4 toLocal(AbsoluteTransformation, core::EMC_INVERSE);
    toLocal.transformBox(Box);

    SceneManager->registerNodeForPass(this, ESNRP_TRANSPARENT);
    ISceneNode::registerForDrawing();
}

void CBillboardTextSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver || !Mesh)
        return;
    // The quads are in world space already.
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    for (u32 k = 0; k < Mesh->meshBufferCount(); ++k) {
        const IMeshBuffer* buffer = Mesh->meshBuffer(k);
        // A page no character of the text is on.
        if (buffer->indexCount() == 0)
            continue;
        driver->setCurrentMaterial(buffer->material());
        driver->renderMeshBuffer(buffer);
    }
    if (DebugDataVisible & 1) {
        driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
        video::SMaterial debug;
        debug.Lighting = false;
        driver->setCurrentMaterial(debug);
        driver->drawBox3D(Box, video::SColor(0x00d0c398));
    }
}

// The buffers hold copies of Material, so a change made through the fallback pointer does not
// reach them.
video::SMaterial* CBillboardTextSceneNode::material(const u32 i)
{
    if (Mesh && i < Mesh->meshBufferCount())
        return &Mesh->meshBuffer(i)->material();
    return &Material;
}

u32 CBillboardTextSceneNode::materialCount() const
{
    return Mesh ? Mesh->meshBufferCount() : 0;
}

// A zero is replaced by 1: with a width of 0 the cross product that gives the vertical direction
// would vanish, and the quads would lose their height as well.
void CBillboardTextSceneNode::setSize(const core::size2df& size, ISceneNodeChangeNotifier*)
{
    Size = size;
    if (Size.Width == 0.0f)
        Size.Width = 1.0f;
    if (Size.Height == 0.0f)
        Size.Height = 1.0f;
}

// Recolours the vertices in place, so no new layout is needed. The colours are stored even without
// a mesh, and setText gives them to later glyphs.
void CBillboardTextSceneNode::setColors(const video::SColor top, const video::SColor bottom)
{
    Top = top;
    Bottom = bottom;
    if (!Mesh)
        return;
    for (const SSymbolInfo& s : Symbols) {
        video::S3DVertex* v = &textBuffer(Mesh, s.bufferNumber)->Vertices[s.firstVertex];
        v[0].color = bottom;
        v[1].color = top;
        v[2].color = top;
        v[3].color = bottom;
    }
}

void CBillboardTextSceneNode::setColor(const video::SColor colour)
{
    if (!Mesh)
        return;
    for (const SSymbolInfo& s : Symbols) {
        video::S3DVertex* v = &textBuffer(Mesh, s.bufferNumber)->Vertices[s.firstVertex];
        for (u32 n = 0; n < 4; ++n)
            v[n].color = colour;
    }
}

void CBillboardTextSceneNode::getColors(video::SColor& top, video::SColor& bottom) const
{
    top = Top;
    bottom = Bottom;
}

} // namespace ulx::scene
