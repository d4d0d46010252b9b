// Drawing of the OpenGL driver: primitive lists from client memory or buffer
// objects, 3D lines, 2D images, rectangles, lines, pixels and stencil
// shadows.

#include "foundation/os/ulxOs.h"
#include "video/IMaterialRenderer.h"
#include "video/S3DVertex.h"
#include "video/opengl/COpenGLDriver.h"
#include "video/opengl/COpenGLTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

namespace ulx::video {

namespace {

// Turns vertex lists, hardware buffers, 2D images, rectangles, lines, pixels and stencil shadow
// volumes into immediate or array calls of fixed-function OpenGL. Mesh data takes one path:
// drawHardwareBuffer refreshes the buffer objects, binds them and calls drawPrimitives with null
// pointers, while client memory goes to drawPrimitives directly. The 2D methods share another:
// clip, bind or drop textures, call apply2DStates, then send colour and corners. Shadows need an
// order of calls: drawShadowVolume counts in the stencil buffer for each volume, then
// fillStencilShadow darkens the pixels with a count. The code changes state of the current
// context, so it has to undo bindings and client arrays that later draws would trip over.
constexpr u32 colourOffset = 24;

void sendColour(SColor c)
{
    glColor4ub(static_cast<GLubyte>(c.red()), static_cast<GLubyte>(c.green()), static_cast<GLubyte>(c.blue()),
               static_cast<GLubyte>(c.alpha()));
}

// Vertex colours are ARGB words; OpenGL takes red, green, blue, alpha bytes.
// Sends bytes to a buffer object, making it (or growing it) first; the hint
// picks the usage. False when the name could not be made or GL reports an error.
bool uploadBufferObject(const COpenGLExtensionHandler& gl, GLenum target, GLuint& name, u32& allocatedSize,
                        s32 hint, const void* data, size_t bytes)
{
    // Callers have checked the buffer entry points before coming here, since none is tested below.
    // New storage is needed for a new name or when the data outgrew the old: with 1000 bytes
    // allocated, 800 bytes are written into the existing storage, while 1200 bytes reallocate
    // under the same name.
    bool allocate = false;
    if (!name) {
        gl.pGlGenBuffersARB(1, &name);
        if (!name)
            return false;
        allocate = true;
    } else if (bytes > allocatedSize) {
        allocate = true;
    }
    gl.pGlBindBufferARB(target, name);
    // Errors left by earlier calls are drained first, so that the check at the end reports on this
    // upload alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (allocate) {
        // Hint 1 is static and 2 is dynamic; other values become stream. The usage is given only
        // when storage is allocated, so writing into existing storage keeps the old one.
        const GLenum usage = hint == 1 ? GL_STATIC_DRAW_ARB : hint == 2 ? GL_DYNAMIC_DRAW_ARB : GL_STREAM_DRAW_ARB;
        gl.pGlBufferDataARB(target, static_cast<GLsizeiptrARB>(bytes), data, usage);
        allocatedSize = static_cast<u32>(bytes);
    } else {
        gl.pGlBufferSubDataARB(target, 0, static_cast<GLsizeiptrARB>(bytes), data);
    }
    // Leaving the buffer bound would make GL take later client-memory pointers as offsets into it.
    gl.pGlBindBufferARB(target, 0);
    return glGetError() == GL_NO_ERROR;
}

// Writes the channels one by one, so the byte order of the machine does not matter: the ARGB word
// 0x80FF4020 becomes the bytes FF 40 20 80.
void writeRGBA(u8* out, SColor c)
{
    out[0] = static_cast<u8>(c.red());
    out[1] = static_cast<u8>(c.green());
    out[2] = static_cast<u8>(c.blue());
    out[3] = static_cast<u8>(c.alpha());
}

SColor colourAt(const u8* vertex)
{
    u32 value;
    // The word is copied out with memcpy because the vertex is only a byte pointer here, with no
    // promise of alignment or type. The colour sits at byte 24 in every vertex type drawn here,
    // after three floats of position and three of normal.
    std::memcpy(&value, vertex + colourOffset, 4);
    return SColor(value);
}

// Element count for n primitives; 0 for types drawn without indices.
GLsizei elementCount(EPrimitiveType type, u32 n)
{
    // For 10 primitives a triangle strip needs 12 elements, a triangle list 30 and a quad strip
    // 22. A line loop closes itself, so it needs no extra element, and for a polygon n is the
    // number of its corners, not of polygons.
    switch (type) {
    case EPT_LINE_STRIP: return static_cast<GLsizei>(n + 1);
    case EPT_LINE_LOOP: return static_cast<GLsizei>(n);
    case EPT_LINES: return static_cast<GLsizei>(2 * n);
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN: return static_cast<GLsizei>(n + 2);
    case EPT_TRIANGLES: return static_cast<GLsizei>(3 * n);
    case EPT_QUAD_STRIP: return static_cast<GLsizei>(2 * n + 2);
    case EPT_QUADS: return static_cast<GLsizei>(4 * n);
    case EPT_POLYGON: return static_cast<GLsizei>(n);
    default: return 0;
    }
}

// Keep this in step with elementCount. The default goes with its count of 0, as the point types
// are drawn by glDrawArrays and do not come through here.
GLenum glPrimitive(EPrimitiveType type)
{
    switch (type) {
    case EPT_LINE_STRIP: return GL_LINE_STRIP;
    case EPT_LINE_LOOP: return GL_LINE_LOOP;
    case EPT_LINES: return GL_LINES;
    case EPT_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    case EPT_TRIANGLE_FAN: return GL_TRIANGLE_FAN;
    case EPT_TRIANGLES: return GL_TRIANGLES;
    case EPT_QUAD_STRIP: return GL_QUAD_STRIP;
    case EPT_QUADS: return GL_QUADS;
    case EPT_POLYGON: return GL_POLYGON;
    default: return GL_POINTS;
    }
}

// Equal corners pass: an empty rectangle is valid, only swapped corners are not.
bool valid(const core::recti& r)
{
    return r.LowerRightCorner.X >= r.UpperLeftCorner.X && r.LowerRightCorner.Y >= r.UpperLeftCorner.Y;
}

// The 2D methods hand this to apply2DStates as vertexAlpha; 255 is opaque, so one corner at 254 is
// enough to count as translucent.
bool hasAlpha(SColor c)
{
    return c.alpha() < 255;
}

// Texture coordinates of a source rectangle; render targets are stored
// upside down.
struct STexRect
{
    // Fractions of the texture size. For a render target top is greater than bottom after the swap
    // in texRect.
    f32 left, top, right, bottom;
};

STexRect texRect(const ITexture* texture, s32 x, s32 y, s32 w, s32 h)
{
    const core::size2du& size = texture->requestedSize();
    // Pixels are divided by the requested size: x 16 and w 32 in a texture 256 wide give left
    // 0.0625 and right 0.1875. A side of zero gives the factor 0 instead of a division by zero.
    const f32 sx = size.Width ? 1.0f / static_cast<f32>(size.Width) : 0.0f;
    const f32 sy = size.Height ? 1.0f / static_cast<f32>(size.Height) : 0.0f;
    STexRect r{static_cast<f32>(x) * sx, static_cast<f32>(y) * sy, static_cast<f32>(x + w) * sx,
               static_cast<f32>(y + h) * sy};
    if (texture->isRenderTarget()) {
        const f32 t = r.top;
        r.top = r.bottom;
        r.bottom = t;
    }
    return r;
}

// Corners go around from the upper left, each with its matching texture corner. The caller has set
// the texture, states and colour already, since GL accepts no state changes between glBegin and
// glEnd.
void quad(const STexRect& t, s32 x, s32 y, s32 w, s32 h)
{
    glBegin(GL_QUADS);
    glTexCoord2f(t.left, t.top);
    glVertex2f(static_cast<f32>(x), static_cast<f32>(y));
    glTexCoord2f(t.right, t.top);
    glVertex2f(static_cast<f32>(x + w), static_cast<f32>(y));
    glTexCoord2f(t.right, t.bottom);
    glVertex2f(static_cast<f32>(x + w), static_cast<f32>(y + h));
    glTexCoord2f(t.left, t.bottom);
    glVertex2f(static_cast<f32>(x), static_cast<f32>(y + h));
    glEnd();
}

} // namespace

// ---- primitive lists -------------------------------------------------------------------

void COpenGLDriver::drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                                   EVertexType vertexType, EPrimitiveType primitiveType, EIndexType indexType)
{
    if (!primitiveCount || !vertexCount || !primitiveCountAllowed(primitiveCount))
        return;
    // Without a vertex size there is no way to step through the list, so such a type draws
    // nothing.
    const u32 pitch = vertexPitchOf(vertexType);
    if (!pitch)
        return;
    const bool points = primitiveType == EPT_POINTS || primitiveType == EPT_POINT_SPRITES;
    // Null pointers are offsets into bound buffer objects; without one bound
    // OpenGL would read from address 0.
    const auto bound = [](GLenum binding) {
        GLint name = 0;
        glGetIntegerv(binding, &name);
        return name != 0;
    };
    if (!vertices && !bound(GL_ARRAY_BUFFER_BINDING_ARB))
        return;
    if (!indices && !points && !bound(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB))
        return;
    // The base version runs only after the checks, so a rejected list does not reach it.
    CNullDriver::drawPrimitives(vertices, vertexCount, indices, primitiveCount, vertexType, primitiveType,
                                indexType);

    const u8* base = static_cast<const u8*>(vertices);
    // Client vertices get their colours converted into a separate, tightly packed array, which
    // leaves the caller's data untouched. ColorBuffer is kept between calls and grows only when a
    // list needs more. Vertices in a buffer object were converted by updateVertexBuffer before the
    // upload.
    if (base) {
        const u32 bytes = 4 * vertexCount;
        if (ColorBuffer.getCapacity() < bytes)
            ColorBuffer.resizeBuffer(bytes);
        u8* out = ColorBuffer.pointer();
        for (u32 i = 0; i < vertexCount; ++i)
            writeRGBA(out + 4 * i, colourAt(base + static_cast<size_t>(i) * pitch));
    }

    set3DStates();

    const bool multi = MultiTextureExtension && pGlClientActiveTextureARB;
    // Texture coordinate calls act on the client unit chosen last, so unit 0 is selected before
    // its array is set up.
    if (multi)
        pGlClientActiveTextureARB(GL_TEXTURE0_ARB);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Points are sent without normals and without unit 0 texture coordinates.
    if (!points) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
    }

    // From a bound buffer object the pointers are byte offsets.
    const auto at = [base](size_t offset) { return static_cast<const void*>(base + offset); };
    const GLsizei stride = static_cast<GLsizei>(pitch);
    // Stride 0 means tightly packed, which fits ColorBuffer with its four bytes per vertex. In a
    // buffer object the colours lie between the other fields, so the vertex size is the stride.
    if (base)
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, ColorBuffer.pointer());
    else
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, at(colourOffset));
    // The offsets follow the vertex layout: position at 0, normal at 12, colour at 24, first
    // texture coordinates at 28, and anything a larger type adds from 36 on.
    glNormalPointer(GL_FLOAT, stride, at(12));
    glTexCoordPointer(2, GL_FLOAT, stride, at(28));
    glVertexPointer(3, GL_FLOAT, stride, at(0));

    // Read once, so that enabling the unit 1 array here and disabling it after the draw follow the
    // same condition.
    const bool stage1Texture = CurrentTexture[1] != nullptr;
    if (multi) {
        // A standard vertex has a single coordinate pair, so a texture in stage 1 reuses the one
        // at 28.
        if (vertexType == EVT_STANDARD && stage1Texture) {
            pGlClientActiveTextureARB(GL_TEXTURE1_ARB);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, stride, at(28));
        } else if (vertexType == EVT_2TCOORDS) {
            pGlClientActiveTextureARB(GL_TEXTURE1_ARB);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, stride, at(36));
        } else if (vertexType == EVT_TANGENTS) {
            // Two vectors of three floats follow the first coordinates, at 36 and 48. They travel
            // to the GPU as the texture coordinates of units 1 and 2.
            pGlClientActiveTextureARB(GL_TEXTURE1_ARB);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(3, GL_FLOAT, stride, at(36));
            pGlClientActiveTextureARB(GL_TEXTURE2_ARB);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(3, GL_FLOAT, stride, at(48));
        }
    }

    if (points) {
        const bool sprites = primitiveType == EPT_POINT_SPRITES && queryExtension(EOE_ARB_point_sprite);
        if (sprites)
            glEnable(GL_POINT_SPRITE_ARB);
        if (pGlPointParameterfvARB && pGlPointParameterfARB) {
            // With only the quadratic factor set, size falls off with distance as width /
            // sqrt(10.01 * d * d): a width of 10 gives about 3.2 pixels at distance 1 and 1.6 at
            // distance 2, before GL applies its limits.
            const GLfloat attenuation[3] = {0.0f, 0.0f, 10.01f};
            pGlPointParameterfvARB(GL_POINT_DISTANCE_ATTENUATION_ARB, attenuation);
            pGlPointParameterfARB(GL_POINT_FADE_THRESHOLD_SIZE_ARB, 60.0f);
        }
        glPointSize(Material.StrokeWidth);
        if (sprites)
            glTexEnvf(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, GL_TRUE);
        // One point per primitive, never past the vertices given.
        const u32 count = primitiveCount < vertexCount ? primitiveCount : vertexCount;
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
        if (sprites) {
            glDisable(GL_POINT_SPRITE_ARB);
            glTexEnvf(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, GL_FALSE);
        }
    } else {
        // Every index type other than 32-bit is read as 16-bit. With an element buffer bound,
        // indices is null and means offset 0.
        const GLenum type = indexType == EIT_32BIT ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        glDrawElements(glPrimitive(primitiveType), elementCount(primitiveType, primitiveCount), type, indices);
    }

    // Client arrays left enabled would be read by the next draw, possibly from memory that is gone
    // by then. The units are undone from the highest down, and unit 0 is selected last because the
    // disabling of its coordinate array below depends on it.
    if (multi) {
        if (vertexType == EVT_TANGENTS) {
            pGlClientActiveTextureARB(GL_TEXTURE2_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        if (vertexType != EVT_STANDARD || stage1Texture) {
            pGlClientActiveTextureARB(GL_TEXTURE1_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        pGlClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// ---- hardware buffers ----------------------------------------------------------------------

bool COpenGLDriver::updateVertexBuffer(SHWBufferLink_opengl* link)
{
    // An early false leaves the buffer name as it was, so a link that never had one stays at 0 and
    // drawHardwareBuffer uses client memory.
    if (!link || !queryExtension(EOE_ARB_vertex_buffer_object) || !pGlGenBuffersARB || !pGlBindBufferARB ||
        !pGlBufferDataARB || !pGlBufferSubDataARB)
        return false;
    const scene::IMeshBuffer* mb = link->MeshBuffer;
    const u32 pitch = vertexPitchOf(mb->vertexType());
    if (!pitch)
        return false;
    const u32 count = mb->vertexCount();
    const size_t bytes = static_cast<size_t>(count) * pitch;
    // The size is later stored as u32 and passed to GL as a signed type that can be 32 bits wide.
    if (bytes > 0x7fffffffu)
        return false;
    // The colours are converted in a copy because the mesh buffer has to keep its ARGB words:
    // client-memory drawing reads and converts them itself.
    std::vector<u8> block(bytes);
    if (bytes)
        std::memcpy(block.data(), mb->vertices(), bytes);
    for (u32 i = 0; i < count; ++i) {
        u8* vertex = block.data() + static_cast<size_t>(i) * pitch;
        // colourAt returns the colour by value, so it is read in full before the same four bytes
        // are overwritten.
        writeRGBA(vertex + colourOffset, colourAt(vertex));
    }

    return uploadBufferObject(*this, GL_ARRAY_BUFFER_ARB, link->VertexBuffer, link->VertexBufferSize,
                              link->VertexMappingHint, block.data(), bytes);
}

bool COpenGLDriver::updateIndexBuffer(SHWBufferLink_opengl* link)
{
    if (!link || !queryExtension(EOE_ARB_vertex_buffer_object) || !pGlGenBuffersARB || !pGlBindBufferARB ||
        !pGlBufferDataARB || !pGlBufferSubDataARB)
        return false;
    const scene::IMeshBuffer* mb = link->MeshBuffer;
    u32 size = 0;
    if (mb->indexType() == EIT_16BIT)
        size = 2;
    else if (mb->indexType() == EIT_32BIT)
        size = 4;
    else
        return false;
    const size_t bytes = static_cast<size_t>(mb->indexCount()) * size;
    if (bytes > 0x7fffffffu)
        return false;

    // Indices need no conversion and are uploaded straight from the mesh buffer.
    return uploadBufferObject(*this, GL_ELEMENT_ARRAY_BUFFER_ARB, link->IndexBuffer, link->IndexBufferSize,
                              link->IndexMappingHint, mb->indices(), bytes);
}

bool COpenGLDriver::refreshHardwareBuffer(SHWBufferLink* base)
{
    auto* link = static_cast<SHWBufferLink_opengl*>(base);
    if (!link)
        return false;
    const scene::IMeshBuffer* mb = link->MeshBuffer;
    // A hint of 0 keeps that half of the mesh out of buffer objects. Otherwise it is uploaded when
    // the mesh's change id differs from the one remembered, or when no buffer exists yet; an
    // unchanged mesh costs only these comparisons.
    if (link->VertexMappingHint != 0 && (mb->vertexChangeId() != link->VertexChangeId || !link->VertexBuffer)) {
        link->VertexChangeId = mb->vertexChangeId();
        if (!updateVertexBuffer(link))
            return false;
    }
    if (link->IndexMappingHint != 0 && (mb->indexChangeId() != link->IndexChangeId || !link->IndexBuffer)) {
        link->IndexChangeId = mb->indexChangeId();
        if (!updateIndexBuffer(link))
            return false;
    }
    return true;
}

CNullDriver::SHWBufferLink* COpenGLDriver::makeHardwareBuffer(const scene::IMeshBuffer* meshBuffer)
{
    // One nonzero hint is enough; the half with hint 0 stays in client memory.
    if (!meshBuffer || (meshBuffer->vertexMappingHint() == 0 && meshBuffer->indexMappingHint() == 0))
        return nullptr;
    // The link has to be of this derived type, because the other hardware buffer methods cast to
    // it without a check. Its GL names start at 0 and are made by the first upload.
    return enterNewLink(new SHWBufferLink_opengl(meshBuffer));
}

void COpenGLDriver::drawHardwareBuffer(SHWBufferLink* base)
{
    auto* link = static_cast<SHWBufferLink_opengl*>(base);
    if (!link)
        return;
    // The result is not looked at: a half that still has no buffer name is drawn from the mesh
    // buffer's own arrays.
    refreshHardwareBuffer(link);
    link->FramesSinceUse = 0;
    const scene::IMeshBuffer* mb = link->MeshBuffer;
    const void* vertices = mb->vertices();
    const void* indices = mb->indices();
    if (link->VertexBuffer && link->VertexMappingHint != 0) {
        pGlBindBufferARB(GL_ARRAY_BUFFER_ARB, link->VertexBuffer);
        // Null tells drawPrimitives to use offsets into the buffer just bound. Each half is
        // decided alone, so buffered vertices can go with client indices.
        vertices = nullptr;
    }
    if (link->IndexBuffer && link->IndexMappingHint != 0) {
        pGlBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, link->IndexBuffer);
        indices = nullptr;
    }
    // The indices are taken as a triangle list: 36 indices make 12 primitives.
    drawPrimitives(vertices, mb->vertexCount(), indices, mb->indexCount() / 3, mb->vertexType(), EPT_TRIANGLES,
                   mb->indexType());
    // Unbinding keeps later client-memory draws from being read as offsets, and keeps the
    // null-pointer check in drawPrimitives meaningful.
    if (pGlBindBufferARB) {
        if (!vertices)
            pGlBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        if (!indices)
            pGlBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
}

void COpenGLDriver::deleteHardwareBuffer(SHWBufferLink* base)
{
    auto* link = static_cast<SHWBufferLink_opengl*>(base);
    if (!link)
        return;
    if (pGlDeleteBuffersARB) {
        if (link->VertexBuffer)
            pGlDeleteBuffersARB(1, &link->VertexBuffer);
        if (link->IndexBuffer)
            pGlDeleteBuffersARB(1, &link->IndexBuffer);
    }
    // The names are cleared before the base version gets the link, and the link is not touched
    // after that call.
    link->VertexBuffer = 0;
    link->IndexBuffer = 0;
    CNullDriver::deleteHardwareBuffer(link);
}

// ---- 3D lines --------------------------------------------------------------------------------

void COpenGLDriver::drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color)
{
    // States come before glBegin, since GL refuses state changes until glEnd.
    set3DStates();
    glBegin(GL_LINES);
    sendColour(color);
    glVertex3f(start.X, start.Y, start.Z);
    glVertex3f(end.X, end.Y, end.Z);
    glEnd();
}

// ---- 2D images ---------------------------------------------------------------------------------

void COpenGLDriver::drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                              const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter)
{
    if (!texture)
        return;
    if (source.LowerRightCorner.X < source.UpperLeftCorner.X || source.LowerRightCorner.Y < source.UpperLeftCorner.Y)
        return;

    s32 sx = source.UpperLeftCorner.X;
    s32 sy = source.UpperLeftCorner.Y;
    s32 w = source.width();
    s32 h = source.height();
    s32 x = position.X;
    s32 y = position.Y;

    // Cuts the run [x, x + w) to [low, high), moving the source along.
    const auto cut = [](s32& pos, s32& src, s32& len, s32 low, s32 high) {
        // A run at -10 with length 64, cut to [0, 40), first loses 10 on the left: source +10,
        // length 54, position 0. The right edge then shortens it to 40. The length can go negative
        // when the run lies wholly outside, which the checks after the cuts catch.
        if (pos < low) {
            const s32 d = low - pos;
            len -= d;
            src += d;
            pos = low;
        }
        if (pos + len > high)
            len = high - pos;
    };
    if (clip) {
        cut(x, sx, w, clip->UpperLeftCorner.X, clip->LowerRightCorner.X);
        cut(y, sy, h, clip->UpperLeftCorner.Y, clip->LowerRightCorner.Y);
        if (w < 1 || h < 1)
            return;
    }
    const core::size2du& target = renderTargetSize();
    // The second cut, to the render target, also applies without a clip. Trimming the source along
    // with the position keeps the image at its scale, so no scissor is needed.
    cut(x, sx, w, 0, static_cast<s32>(target.Width));
    cut(y, sy, h, 0, static_cast<s32>(target.Height));
    if (w < 1 || h < 1)
        return;

    // Stages from 1 up are dropped so that a texture left by 3D drawing is not blended into the
    // image.
    disableTextures(1);
    if (!setActiveTexture(0, texture))
        return;
    apply2DStates(hasAlpha(color), true, useAlphaChannel, !linearFilter);
    sendColour(color);
    quad(texRect(texture, sx, sy, w, h), x, y, w, h);
}

void COpenGLDriver::drawImageScaled(ITexture* texture, const core::recti& destination, const core::recti& source,
                                    const core::recti* clip, const SColor* colors, bool useAlphaChannel,
                                    bool linearFilter)
{
    if (!texture)
        return;
    const STexRect t = texRect(texture, source.UpperLeftCorner.X, source.UpperLeftCorner.Y, source.width(),
                               source.height());
    const SColor white(0xffffffff);
    const SColor tmp[4] = {white, white, white, white};
    // Without colours all four corners are opaque white, which leaves the texture's own colours
    // unchanged when it is modulated.
    const SColor* c = colors ? colors : tmp;

    disableTextures(1);
    setActiveTexture(0, texture);
    apply2DStates(hasAlpha(c[0]) || hasAlpha(c[1]) || hasAlpha(c[2]) || hasAlpha(c[3]), true, useAlphaChannel,
                  !linearFilter);
    if (clip) {
        // Swapped corners would give glScissor a negative size, which GL rejects.
        if (!valid(*clip))
            return;
        glEnable(GL_SCISSOR_TEST);
        const s32 height = static_cast<s32>(renderTargetSize().Height);
        // Scissor boxes count from the bottom of the target, rectangles here from the top. With a
        // height of 600, a clip from y 100 to 150 starts at 600 - 150 = 450.
        glScissor(clip->UpperLeftCorner.X, height - clip->LowerRightCorner.Y, clip->width(), clip->height());
    }
    const core::recti& d = destination;
    glBegin(GL_QUADS);
    sendColour(c[0]);
    glTexCoord2f(t.left, t.top);
    glVertex2f(static_cast<f32>(d.UpperLeftCorner.X), static_cast<f32>(d.UpperLeftCorner.Y));
    // The colours run counter-clockwise from the upper left: 0 upper left, 1 lower left, 2 lower
    // right, 3 upper right. The corners are sent clockwise, hence the order 0, 3, 2, 1.
    sendColour(c[3]);
    glTexCoord2f(t.right, t.top);
    glVertex2f(static_cast<f32>(d.LowerRightCorner.X), static_cast<f32>(d.UpperLeftCorner.Y));
    sendColour(c[2]);
    glTexCoord2f(t.right, t.bottom);
    glVertex2f(static_cast<f32>(d.LowerRightCorner.X), static_cast<f32>(d.LowerRightCorner.Y));
    sendColour(c[1]);
    glTexCoord2f(t.left, t.bottom);
    glVertex2f(static_cast<f32>(d.UpperLeftCorner.X), static_cast<f32>(d.LowerRightCorner.Y));
    glEnd();
    if (clip)
        glDisable(GL_SCISSOR_TEST);
}

void COpenGLDriver::drawImageRunClipped(ITexture* texture, const core::position2di& position,
                                        const core::array<core::recti>& sourceRects, const core::array<s32>& indices,
                                        const core::recti* clip, SColor color, bool useAlphaChannel,
                                        bool linearFilter)
{
    if (!texture)
        return;
    disableTextures(1);
    if (!setActiveTexture(0, texture))
        return;
    // States and colour are set once for the whole run, as every piece comes from the same
    // texture.
    apply2DStates(hasAlpha(color), true, useAlphaChannel, !linearFilter);
    sendColour(color);
    if (clip) {
        if (!valid(*clip))
            return;
        glEnable(GL_SCISSOR_TEST);
        const s32 height = static_cast<s32>(renderTargetSize().Height);
        glScissor(clip->UpperLeftCorner.X, height - clip->LowerRightCorner.Y, clip->width(), clip->height());
    }
    core::position2di at = position;
    for (u32 i = 0; i < indices.size(); ++i) {
        const s32 index = indices[i];
        // An index beyond the rectangles names nothing.
        if (index < 0 || static_cast<u32>(index) >= sourceRects.size())
            continue;
        const core::recti& r = sourceRects[static_cast<u32>(index)];
        // A rectangle with swapped corners ends the run, while a bad index is only skipped and
        // takes no space. Leaving by break still reaches the code that turns the scissor test off.
        if (!valid(r))
            break;
        quad(texRect(texture, r.UpperLeftCorner.X, r.UpperLeftCorner.Y, r.width(), r.height()), at.X, at.Y,
             r.width(), r.height());
        // Widths 8, 5 and 10 from x 100 put the pieces at 100, 108 and 113. Pieces outside the
        // clip advance the position as well.
        at.X += r.width();
    }
    if (clip)
        glDisable(GL_SCISSOR_TEST);
}

// ---- rectangles, lines, pixels ---------------------------------------------------------------------

namespace {

// False when nothing of the rectangle is left to draw.
bool clippedRect(const core::recti& area, const core::recti* clip, core::recti& out)
{
    out = area;
    if (clip) {
        const auto clamp = [](s32 v, s32 low, s32 high) { return v < low ? low : (v > high ? high : v); };
        // Both corners are pulled into the clip: 10 to 50 against 20 to 40 gives 20 to 40. An area
        // wholly to the left, 0 to 10, collapses to 20 to 20; it counts as drawable but covers no
        // pixels.
        for (core::position2di* p : {&out.UpperLeftCorner, &out.LowerRightCorner}) {
            p->X = clamp(p->X, clip->UpperLeftCorner.X, clip->LowerRightCorner.X);
            p->Y = clamp(p->Y, clip->UpperLeftCorner.Y, clip->LowerRightCorner.Y);
        }
        if (out.UpperLeftCorner.X > out.LowerRightCorner.X)
            out.UpperLeftCorner.X = out.LowerRightCorner.X;
        if (out.UpperLeftCorner.Y > out.LowerRightCorner.Y)
            out.UpperLeftCorner.Y = out.LowerRightCorner.Y;
    }
    // With a clip the corners were put in order above, so this turns away swapped corners only
    // when no clip was given.
    if (out.LowerRightCorner.X < out.UpperLeftCorner.X)
        return false;
    return out.LowerRightCorner.Y >= out.UpperLeftCorner.Y;
}

} // namespace

void COpenGLDriver::drawRect(SColor color, const core::recti& area, const core::recti* clip)
{
    core::recti r;
    if (!clippedRect(area, clip, r))
        return;
    // Textures are dropped from stage 0 up, so that the plain colour is not modulated by the last
    // image.
    disableTextures(0);
    apply2DStates(hasAlpha(color), false, false, true);
    sendColour(color);
    glRectf(static_cast<f32>(r.UpperLeftCorner.X), static_cast<f32>(r.UpperLeftCorner.Y),
            static_cast<f32>(r.LowerRightCorner.X), static_cast<f32>(r.LowerRightCorner.Y));
}

void COpenGLDriver::drawRect(const core::recti& area, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                             SColor lowerRight, const core::recti* clip)
{
    core::recti r;
    if (!clippedRect(area, clip, r))
        return;
    disableTextures(0);
    apply2DStates(hasAlpha(upperLeft) || hasAlpha(upperRight) || hasAlpha(lowerLeft) || hasAlpha(lowerRight), false,
                  false, true);
    // The colours go to the corners of the clipped rectangle, so clipping squeezes the gradient
    // into what is left instead of cutting a part out of it.
    const f32 l = static_cast<f32>(r.UpperLeftCorner.X);
    const f32 t = static_cast<f32>(r.UpperLeftCorner.Y);
    const f32 rr = static_cast<f32>(r.LowerRightCorner.X);
    const f32 b = static_cast<f32>(r.LowerRightCorner.Y);
    glBegin(GL_QUADS);
    sendColour(upperLeft);
    glVertex2f(l, t);
    sendColour(upperRight);
    glVertex2f(rr, t);
    sendColour(lowerRight);
    glVertex2f(rr, b);
    sendColour(lowerLeft);
    glVertex2f(l, b);
    glEnd();
}

// The end points go to GL unclipped; the viewport limits what appears.
void COpenGLDriver::drawLine2D(const core::position2di& start, const core::position2di& end, SColor color)
{
    disableTextures(0);
    apply2DStates(hasAlpha(color), false, false, true);
    glBegin(GL_LINES);
    sendColour(color);
    glVertex2f(static_cast<f32>(start.X), static_cast<f32>(start.Y));
    glVertex2f(static_cast<f32>(end.X), static_cast<f32>(end.Y));
    glEnd();
}

void COpenGLDriver::plotPixel(const core::position2di& p, SColor color)
{
    const core::size2du& target = renderTargetSize();
    // Negative values are turned away before the casts, which would make them huge. On a target
    // 800 wide, x from 0 to 799 passes.
    if (p.X < 0 || p.Y < 0 || static_cast<u32>(p.X) >= target.Width || static_cast<u32>(p.Y) >= target.Height)
        return;
    disableTextures(0);
    apply2DStates(hasAlpha(color), false, false, true);
    glBegin(GL_POINTS);
    sendColour(color);
    glVertex2f(static_cast<f32>(p.X), static_cast<f32>(p.Y));
    glEnd();
}

// ---- stencil shadows -----------------------------------------------------------------------------------

void COpenGLDriver::drawShadowVolume(const core::vector3df* triangles, s32 count, bool zFail)
{
    // The count is in vertices, not triangles: 36 for 12 triangles. It goes to glDrawArrays as it
    // is.
    if (!StencilBuffer || !triangles || count <= 0)
        return;
    if (CurrentRenderMode == ERM_3D) {
        // The last material's renderer takes back its own states first, so they do not affect the
        // volume. The type is range-checked because it is used as an index.
        const EMaterialType type = LastMaterial.Type;
        if (type >= 0 && static_cast<u32>(type) < MaterialRenderers.size())
            MaterialRenderers[static_cast<u32>(type)].Renderer->revertMaterialStates();
    }
    // The next material has to be set up in full, as the renderer of the last one may just have
    // reverted its states.
    ResetRenderStates = true;

    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDepthFunc(GL_LEQUAL);
    // With depth and colour writes off, the volume leaves its mark in the stencil buffer alone and
    // the scene stays as drawn.
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(core::vector3df), triangles);
    glStencilMask(~0u);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glEnable(GL_CULL_FACE);
    // This variant counts where the depth test fails. A point inside the volume hides the back
    // face but not the front one, so it ends at 1; a point behind the volume hides both and gets
    // +1 - 1 = 0. The increment pass has to come first, because GL_DECR stops at 0 and an early
    // decrement would be lost.
    if (zFail) {
        glCullFace(GL_FRONT);
        glStencilOp(GL_KEEP, GL_INCR, GL_KEEP);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glCullFace(GL_BACK);
        glStencilOp(GL_KEEP, GL_DECR, GL_KEEP);
        glDrawArrays(GL_TRIANGLES, 0, count);
    } else {
        // This variant counts where the depth test passes: front faces add, back faces subtract. A
        // point inside the volume shows only the front face and ends at 1, while one behind shows
        // neither and stays at 0.
        glCullFace(GL_BACK);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glCullFace(GL_FRONT);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        glDrawArrays(GL_TRIANGLES, 0, count);
    }
    // Client array state is not part of glPushAttrib, so it is undone by hand.
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopAttrib();
}

void COpenGLDriver::fillStencilShadow(bool clearStencil, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                                      SColor lowerRight)
{
    if (!StencilBuffer)
        return;
    disableTextures(0);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    // The quad must not leave depth values that would hide geometry drawn later.
    glDepthMask(GL_FALSE);
    glShadeModel(GL_FLAT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_STENCIL_TEST);
    // Only pixels with a nonzero count are in shadow, and the stencil operations keep the counts
    // while the quad is drawn.
    glStencilFunc(GL_NOTEQUAL, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

    // The quad's corners are given without regard to the camera, so the modelview matrix is
    // replaced for it; push and pop bring the old one back.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    sendColour(lowerLeft);
    glVertex3f(-1.1f, -1.1f, 0.9f);
    sendColour(upperLeft);
    glVertex3f(-1.1f, 1.1f, 0.9f);
    sendColour(upperRight);
    glVertex3f(1.1f, 1.1f, 0.9f);
    sendColour(lowerRight);
    glVertex3f(1.1f, -1.1f, 0.9f);
    glEnd();
    // The clear comes after the quad, which still needs the counts. Without it they stay, and
    // further volumes add to them.
    if (clearStencil)
        glClear(GL_STENCIL_BUFFER_BIT);
    glPopMatrix();
    glPopAttrib();
}

} // namespace ulx::video
