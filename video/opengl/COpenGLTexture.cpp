/*
 * Keeps a system-memory image and its OpenGL texture in step, and adds render targets built on
 * framebuffer objects with depth buffers that several targets can share. A new texture takes its
 * size and format from the source image, converts or scales the pixels into Image and uploads
 * them. Later lock hands out Image's memory, and unlock sends it to GL again unless the lock was
 * read-only. A render target gets its image at the first lock, which reads the texels back. The GL
 * calls need a current context, and upload leaves its texture bound to the active unit.
 */
#include "video/opengl/COpenGLTexture.h"

#include "foundation/os/ulxOs.h"
#include "video/CImage.h"
#include "video/ColorConversion.h"
#include "video/ETextureCreationFlag.h"
#include "video/opengl/COpenGLDriver.h"

#include <GL/glext.h>

#include <cstring>
#include <vector>

namespace ulx::video {

namespace {

// Rounds up to a power of two: 300 gives 512, 256 stays 256 and 0 gives 1. The upper limit stops
// the shift before p overflows to 0, which would loop forever.
u32 nextPowerOfTwo(u32 value)
{
    u32 p = 1;
    while (p < value && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Texture objects are switched with the 2D binding of the active unit; the
// caller's binding comes back afterwards.
class SSavedBinding
{
public:
    // Reads the binding of the active unit, so that unit must not change while the object lives.
    SSavedBinding()
    {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        saved = static_cast<GLuint>(bound);
    }
    ~SSavedBinding() { glBindTexture(GL_TEXTURE_2D, saved); }
    // A copy would restore the binding a second time, at the wrong moment.
    SSavedBinding(const SSavedBinding&) = delete;
    SSavedBinding& operator=(const SSavedBinding&) = delete;

private:
    GLuint saved = 0;
};

} // namespace

// ---- COpenGLTexture --------------------------------------------------------------

EColorFormat COpenGLTexture::bestColorFormat(EColorFormat source, u32 flags)
{
    // Stays the choice for a source format the switch does not name.
    EColorFormat best = ECF_A8R8G8B8;
    // The 16-bit flag matters only to 24- and 32-bit sources and the 32-bit flag only to 16-bit
    // ones. Without flags R5G6B5 becomes A1R5G5B5 and R8G8B8 becomes A8R8G8B8, each with alpha.
    switch (source) {
    case ECF_A1R5G5B5:
    case ECF_R5G6B5: best = (flags & ETCF_ALWAYS_32_BIT) ? ECF_A8R8G8B8 : ECF_A1R5G5B5; break;
    case ECF_R8G8B8:
    case ECF_A8R8G8B8:
        best = (flags & (ETCF_ALWAYS_16_BIT | ETCF_OPTIMIZED_FOR_SPEED)) ? ECF_A1R5G5B5 : ECF_A8R8G8B8;
        break;
    default: break;
    }
    // Comes last, as it swaps the chosen format for the one of similar depth without alpha: R5G6B5
    // with this flag alone goes to A1R5G5B5 and back to R5G6B5.
    if (flags & ETCF_NO_ALPHA_CHANNEL) {
        if (best == ECF_A1R5G5B5)
            best = ECF_R5G6B5;
        else if (best == ECF_A8R8G8B8)
            best = ECF_R8G8B8;
    }
    return best;
}

// Makes no GL object and sets no size or format; COpenGLFBOTexture fills these in itself. A null
// name becomes an empty one.
COpenGLTexture::COpenGLTexture(const char* name, COpenGLDriver* driver) : ITexture(name ? name : ""), Driver(driver)
{
}

COpenGLTexture::COpenGLTexture(IImage* image, const char* name, COpenGLDriver* driver)
    : ITexture(name ? name : ""), Driver(driver)
{
    setDebugName("COpenGLTexture");
    // Read before the upload, which picks the filter and the way of making mip levels from it.
    HasMipMaps = Driver->textureFlag(ETCF_CREATE_MIP_MAPS);
    takeImageValues(image);
    // An unusable image, already logged by takeImageValues, ends here before a GL name or an image
    // copy is made.
    if (!image || ImageSize.Width == 0 || ImageSize.Height == 0)
        return;

    glGenTextures(1, &TextureName);
    // Equal sizes need only a format conversion; otherwise the source is scaled to the texture's
    // size as it is copied.
    if (ImageSize == TextureSize) {
        // Row by row through the pixel converter, which takes every pair of
        // the four formats.
        Image = new CImage(ColorFormat, TextureSize);
        const u8* from = static_cast<const u8*>(image->lock());
        u8* to = static_cast<u8*>(Image->lock());
        if (from && to)
            for (u32 y = 0; y < ImageSize.Height; ++y)
                convertPixels(from + static_cast<size_t>(y) * image->pitch(), image->colorFormat(),
                              static_cast<s32>(ImageSize.Width), to + static_cast<size_t>(y) * Image->pitch(),
                              ColorFormat);
        Image->unlock();
        image->unlock();
    } else {
        Image = new CImage(ColorFormat, TextureSize);
        image->copyResized(Image);
    }
    upload(true);
}

COpenGLTexture::~COpenGLTexture()
{
    // The driver is told while the object and its GL name still exist.
    Driver->textureGone(this);
    if (TextureName)
        glDeleteTextures(1, &TextureName);
    if (Image)
        Image->releaseReference();
}

// Sets ImageSize, TextureSize and ColorFormat, which the constructor needs before it creates
// Image. On a null or empty image it logs and leaves TextureSize and ColorFormat alone.
void COpenGLTexture::takeImageValues(IImage* image)
{
    if (!image) {
        os::logMessage("No image for OpenGL texture.", ELL_ERROR);
        return;
    }
    ImageSize = image->size();
    if (ImageSize.Width == 0 || ImageSize.Height == 0) {
        os::logMessage("Invalid size of image for OpenGL Texture.", ELL_ERROR);
        ImageSize = core::size2du(0, 0);
        return;
    }
    // With this feature the texture keeps the image's size. Without it each side is rounded up on
    // its own: 300 x 200 becomes 512 x 256.
    if (Driver->supportsFeature(21))
        TextureSize = ImageSize;
    else
        TextureSize = core::size2du(nextPowerOfTwo(ImageSize.Width), nextPowerOfTwo(ImageSize.Height));
    ColorFormat = bestColorFormat(image->colorFormat(), Driver->textureFlagBits());
}

u32 COpenGLTexture::pitch() const
{
    // 0 also for a render target that was not locked yet, as its image comes with the first lock.
    return Image ? Image->pitch() : 0;
}

// Sends the whole image to level 0. A new texture also gets its storage, filters and mip levels; a
// later call replaces only the texels.
void COpenGLTexture::upload(bool newTexture)
{
    if (!Image) {
        os::logMessage("No image for OpenGL texture to upload", ELL_ERROR);
        return;
    }
    // The three GL values must match how Image lays out its pixels, and they are set first because
    // rebuildMipLevels uses them too.
    switch (ColorFormat) {
    case ECF_A1R5G5B5:
        InternalFormat = GL_RGBA;
        PixelFormat = GL_BGRA;
        // BGRA with the reversed type puts alpha in the top bit, then red, green and blue down to
        // the lowest bits.
        PixelType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
        break;
    case ECF_R5G6B5:
        // 5-6-5 packing is taken with RGB only; red sits in the top bits.
        InternalFormat = GL_RGB;
        PixelFormat = GL_RGB;
        PixelType = GL_UNSIGNED_SHORT_5_6_5;
        break;
    case ECF_R8G8B8:
        // The image keeps red, green, blue in that byte order.
        InternalFormat = GL_RGB;
        PixelFormat = GL_RGB;
        PixelType = GL_UNSIGNED_BYTE;
        break;
    case ECF_A8R8G8B8:
        InternalFormat = GL_RGBA;
        PixelFormat = GL_BGRA;
        // This type reads a texel as one 32-bit word with alpha in the top byte. Otherwise
        // PixelType keeps the value it had.
        if (Driver->Version > 101)
            PixelType = GL_UNSIGNED_INT_8_8_8_8_REV;
        break;
    default: os::logMessage("Unsupported texture format", ELL_ERROR); break;
    }

    glBindTexture(GL_TEXTURE_2D, TextureName);
    if (newTexture) {
        // The switch has to be on before level 0 is sent below, because GL builds the smaller
        // levels whenever level 0 changes.
        if (HasMipMaps && Driver->supportsFeature(5)) {
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
            AutomaticMipmapUpdate = true;
        } else {
            AutomaticMipmapUpdate = false;
            // Without automatic generation the levels from 1 up are made here from Image, and
            // level 0 follows below. An upload(false) does not come this way, so these levels then
            // change only by another rebuildMipLevels call.
            rebuildMipLevels();
        }
        glBindTexture(GL_TEXTURE_2D, TextureName);
        // GL's default filter expects mip levels; a texture without them would be incomplete and
        // would not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, HasMipMaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }

    // Rows of 16- and 24-bit images of odd width are not 4-byte aligned.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const void* pixels = Image->lock();
    const GLsizei w = static_cast<GLsizei>(TextureSize.Width);
    const GLsizei h = static_cast<GLsizei>(TextureSize.Height);
    // glTexImage2D creates the storage, while glTexSubImage2D writes into it and relies on size
    // and format being unchanged since.
    if (newTexture)
        glTexImage2D(GL_TEXTURE_2D, 0, InternalFormat, w, h, 0, PixelFormat, PixelType, pixels);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, PixelFormat, PixelType, pixels);
    Image->unlock();
    // Back to GL's default, which other uploads may count on.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Scales each level from the full image, not from the level before it, so rounding does not add
// up. It does nothing when GL makes the levels, when none are wanted or when there is no image.
void COpenGLTexture::rebuildMipLevels()
{
    if (AutomaticMipmapUpdate || !HasMipMaps || !Image)
        return;
    core::size2du level = Image->size();
    // A 1 x 1 image has no smaller level; the loop below would send a needless level 1.
    if (level.Width <= 1 && level.Height <= 1)
        return;
    // One buffer of the full image's size serves all levels, as each is smaller than the image.
    std::vector<u8> scratch(Image->dataSizeInBytes());
    const u32 bytes = Image->bytesPerPixel();
    glBindTexture(GL_TEXTURE_2D, TextureName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint number = 0;
    do {
        // A side that has reached 1 stays there while the other goes on: 8 x 2 gives 4 x 1, 2 x 1
        // and 1 x 1 as levels 1 to 3.
        if (level.Width > 1)
            level.Width /= 2;
        if (level.Height > 1)
            level.Height /= 2;
        ++number;
        // The row length has no padding, in keeping with the unpack alignment of 1 set above.
        Image->copyResized(scratch.data(), level.Width, level.Height, Image->colorFormat(), level.Width * bytes);
        glTexImage2D(GL_TEXTURE_2D, number, InternalFormat, static_cast<GLsizei>(level.Width),
                     static_cast<GLsizei>(level.Height), 0, PixelFormat, PixelType, scratch.data());
    } while (level.Width != 1 || level.Height != 1);
    Image->unlock();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Returns the pixels of Image, or null when there is nothing to lock. Each successful call needs
// an unlock, which sends the pixels back unless the lock was read-only.
void* COpenGLTexture::lock(bool readOnly)
{
    ReadOnlyLock |= readOnly;
    // An ordinary texture's image is already up to date, so GL is not asked.
    if (!IsRenderTarget && Image)
        return Image->lock();
    if (TextureSize.Width == 0 || TextureSize.Height == 0 || !TextureName)
        return nullptr;

    // Render targets are read back from GL on every lock.
    if (!Image)
        Image = new CImage(ECF_A8R8G8B8, TextureSize);
    u8* pixels = static_cast<u8*>(Image->lock());
    if (!pixels)
        return nullptr;

    const u32 width = TextureSize.Width;
    const u32 height = TextureSize.Height;
    const u32 rowBytes = width * 4;
    // The read gives 4 bytes per texel of the whole texture; an image of
    // another format or size gets a converted copy.
    const bool direct = Image->colorFormat() == ECF_A8R8G8B8 && Image->size() == TextureSize;
    std::vector<u8> scratch;
    u8* target = pixels;
    if (!direct) {
        scratch.resize(static_cast<size_t>(rowBytes) * height);
        target = scratch.data();
    }

    const bool invert = Driver->queryExtension(EOE_MESA_pack_invert);
    {
        // Ends with this block, so the caller's texture is bound again before the pixels are
        // worked on.
        SSavedBinding saved;
        glBindTexture(GL_TEXTURE_2D, TextureName);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (invert)
            glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        // BGRA bytes are what an A8R8G8B8 word looks like in little-endian memory, so a direct
        // read needs no conversion.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, target);
        if (invert)
            glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    }
    // GL gives the bottom row first and the image wants the top row first. Where the extension has
    // not turned the rows already, they are swapped in pairs: of 5 rows, 0 and 4 then 1 and 3
    // change places, and row 2 stays.
    if (!invert && height > 1) {
        std::vector<u8> row(rowBytes);
        for (u32 i = 0; i < height / 2; ++i) {
            u8* top = target + static_cast<size_t>(i) * rowBytes;
            u8* bottom = target + static_cast<size_t>(height - 1 - i) * rowBytes;
            std::memcpy(row.data(), top, rowBytes);
            std::memcpy(top, bottom, rowBytes);
            std::memcpy(bottom, row.data(), rowBytes);
        }
    }
    if (!direct) {
        // Only what both cover, converted row by row into the image's format.
        const u32 rows = height < Image->size().Height ? height : Image->size().Height;
        const u32 columns = width < Image->size().Width ? width : Image->size().Width;
        for (u32 y = 0; y < rows; ++y)
            convertPixels(scratch.data() + static_cast<size_t>(y) * rowBytes, ECF_A8R8G8B8,
                          static_cast<s32>(columns), pixels + static_cast<size_t>(y) * Image->pitch(),
                          Image->colorFormat());
    }
    // Closes the lock used for filling and opens the one the caller keeps, so just one is left for
    // unlock to close.
    Image->unlock();
    return Image->lock();
}

void COpenGLTexture::unlock()
{
    // Covers the unlock after a lock that gave null for want of an image.
    if (!Image)
        return;
    Image->unlock();
    if (!ReadOnlyLock)
        upload(false);
    // Cleared for the next lock, as lock only ever adds to this flag.
    ReadOnlyLock = false;
}

// For a target without a framebuffer object: what was drawn is copied from the lower left corner
// of the current read buffer into the texture. It must run before that buffer is cleared or drawn
// over.
void COpenGLTexture::unbindAsTarget()
{
    if (!TextureName)
        return;
    glBindTexture(GL_TEXTURE_2D, TextureName);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, static_cast<GLsizei>(TextureSize.Width),
                        static_cast<GLsizei>(TextureSize.Height));
}

// ---- framebuffer objects -----------------------------------------------------------

COpenGLFBOTexture::COpenGLFBOTexture(const core::size2du& size, const char* name, COpenGLDriver* driver)
    : COpenGLTexture(name, driver)
{
    // The framebuffer is bound first, because the attach call below works on the bound one.
    setDebugName("COpenGLFBOTexture");
    ImageSize = size;
    TextureSize = size;
    InternalFormat = GL_RGBA;
    PixelFormat = GL_RGBA;
    PixelType = GL_UNSIGNED_BYTE;
    HasMipMaps = false;
    IsRenderTarget = true;

    if (Driver->pGlGenFramebuffersEXT)
        Driver->pGlGenFramebuffersEXT(1, &ColorFrameBuffer);
    if (Driver->pGlBindFramebufferEXT)
        Driver->pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, ColorFrameBuffer);

    glGenTextures(1, &TextureName);
    glBindTexture(GL_TEXTURE_2D, TextureName);
    // The texture has one level only, so the default mipmap filter would make it incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Null pixels reserve the storage and leave its content undefined until something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, InternalFormat, static_cast<GLsizei>(size.Width),
                 static_cast<GLsizei>(size.Height), 0, PixelFormat, PixelType, nullptr);
    if (Driver->pGlFramebufferTexture2DEXT)
        Driver->pGlFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, TextureName,
                                           0);
    // Drawing goes back to the window's buffer; creating a target does not select it.
    if (ColorFrameBuffer && Driver->pGlBindFramebufferEXT)
        Driver->pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// Gives up the depth buffer and the framebuffer object. The colour texture goes afterwards in the
// base destructor.
COpenGLFBOTexture::~COpenGLFBOTexture()
{
    if (DepthTexture) {
        // The driver's shared list holds no reference: the last user takes
        // the depth buffer out of it.
        COpenGLFBODepthTexture* depth = DepthTexture;
        DepthTexture = nullptr;
        if (depth->releaseReference())
            Driver->removeDepthTexture(depth);
    }
    if (ColorFrameBuffer && Driver->pGlDeleteFramebuffersEXT)
        Driver->pGlDeleteFramebuffersEXT(1, &ColorFrameBuffer);
}

// Selects the framebuffer only; viewport and clearing are left to the caller.
void COpenGLFBOTexture::bindAsTarget()
{
    if (ColorFrameBuffer && Driver->pGlBindFramebufferEXT)
        Driver->pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, ColorFrameBuffer);
}

void COpenGLFBOTexture::unbindAsTarget()
{
    if (ColorFrameBuffer && Driver->pGlBindFramebufferEXT)
        Driver->pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// Builds on COpenGLFBOTexture, so it has a colour texture and framebuffer of its own besides the
// depth storage. DepthRenderBuffer names a texture with stencil and a renderbuffer without, so
// later code must test UseStencil before using it.
COpenGLFBODepthTexture::COpenGLFBODepthTexture(const core::size2du& size, const char* name, COpenGLDriver* driver,
                                               bool useStencil)
    : COpenGLFBOTexture(size, name, driver), UseStencil(useStencil)
{
    setDebugName("COpenGLFBODepthTexture");
    HasMipMaps = false;
    const GLsizei w = static_cast<GLsizei>(size.Width);
    const GLsizei h = static_cast<GLsizei>(size.Height);
    if (UseStencil) {
        glGenTextures(1, &DepthRenderBuffer);
        glBindTexture(GL_TEXTURE_2D, DepthRenderBuffer);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // With packed storage 24 depth bits and 8 stencil bits share one texture, and both members
        // hold the same name.
        if (Driver->queryExtension(EOE_EXT_packed_depth_stencil)) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8_EXT, w, h, 0, GL_DEPTH_STENCIL_EXT,
                         GL_UNSIGNED_INT_24_8_EXT, nullptr);
            StencilRenderBuffer = DepthRenderBuffer;
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
                         nullptr);
        }
    } else {
        if (Driver->pGlGenRenderbuffersEXT)
            Driver->pGlGenRenderbuffersEXT(1, &DepthRenderBuffer);
        if (Driver->pGlBindRenderbufferEXT)
            Driver->pGlBindRenderbufferEXT(GL_RENDERBUFFER_EXT, DepthRenderBuffer);
        if (Driver->pGlRenderbufferStorageEXT)
            Driver->pGlRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT, w, h);
    }
}

COpenGLFBODepthTexture::~COpenGLFBODepthTexture()
{
    // Follows the constructor's split: textures and renderbuffers have separate names, and the
    // wrong delete call could hit an unrelated object.
    if (UseStencil) {
        if (DepthRenderBuffer)
            glDeleteTextures(1, &DepthRenderBuffer);
    } else if (DepthRenderBuffer && Driver->pGlDeleteRenderbuffersEXT) {
        Driver->pGlDeleteRenderbuffersEXT(1, &DepthRenderBuffer);
    }
    // With packed storage the name was deleted above already, so an equal one is skipped.
    if (StencilRenderBuffer && StencilRenderBuffer != DepthRenderBuffer)
        glDeleteTextures(1, &StencilRenderBuffer);
}

// Joins this depth buffer to a target and leaves framebuffer 0 bound. The target keeps a
// reference, so one depth buffer can serve several targets and lives as long as the last of them
// needs it.
void COpenGLFBODepthTexture::attach(ITexture* renderTarget)
{
    // Anything but a framebuffer object target, null included, is passed over without a message.
    auto* target = dynamic_cast<COpenGLFBOTexture*>(renderTarget);
    if (!target)
        return;
    target->bindAsTarget();
    if (UseStencil) {
        if (Driver->pGlFramebufferTexture2DEXT) {
            Driver->pGlFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                               StencilRenderBuffer, 0);
            Driver->pGlFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                               DepthRenderBuffer, 0);
        }
    } else if (Driver->pGlFramebufferRenderbufferEXT) {
        Driver->pGlFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                              DepthRenderBuffer);
    }
    // Checked while the target is still bound. An incomplete result is only logged, and the target
    // keeps this depth buffer all the same.
    if (!checkFramebufferStatus(Driver))
        os::logMessage("FBO incomplete", ELL_INFORMATION);
    // A target that had a depth buffer gives it up for this one.
    if (target->DepthTexture != this) {
        addReference();
        if (COpenGLFBODepthTexture* old = target->DepthTexture)
            if (old->releaseReference())
                Driver->removeDepthTexture(old);
        target->DepthTexture = this;
    }
    target->unbindAsTarget();
}

// Tests the framebuffer bound at the moment, so the caller has to bind the right one first. Each
// failure logs a general line, after the specific reason if there is one.
bool checkFramebufferStatus(COpenGLDriver* driver)
{
    // Without the entry point the status is 0, which matches no case and so counts as an error.
    const GLenum status =
        driver->pGlCheckFramebufferStatusEXT ? driver->pGlCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) : 0;
    const char* reason = nullptr;
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_EXT: return true;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
        reason = "FBO has one or several incomplete image attachments";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT: reason = "FBO missing an image attachment"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        reason = "FBO has one or several image attachments with different dimensions";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        reason = "FBO has one or several image attachments with different internal formats";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: reason = "FBO has invalid draw buffer"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT: reason = "FBO has invalid read buffer"; break;
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT: reason = "FBO format unsupported"; break;
    default: break;
    }
    if (reason)
        os::logMessage(reason, ELL_ERROR);
    os::logMessage("FBO error", ELL_ERROR);
    return false;
}

} // namespace ulx::video
