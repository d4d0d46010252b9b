#pragma once
// Textures of the OpenGL driver: one GL 2D texture made from an image, a
// render target backed by a framebuffer object, and the depth buffer such
// targets share. Main thread only, with the driver's context current.

#include "video/ITexture.h"

#include <GL/gl.h>

namespace ulx::video {

class COpenGLDriver;
class IImage;

class COpenGLTexture : public ITexture
{
public:
    // The image is copied (converted or scaled); the caller keeps its own.
    COpenGLTexture(IImage* image, const char* name, COpenGLDriver* driver);
    ~COpenGLTexture() override;

    COpenGLTexture(const COpenGLTexture&) = delete;
    COpenGLTexture& operator=(const COpenGLTexture&) = delete;

    void* lock(bool readOnly = false) override;
    void unlock() override;
    const core::size2du& requestedSize() const override { return ImageSize; }
    const core::size2du& size() const override { return TextureSize; }
    EDriverType driverType() const override { return EDT_OPENGL; }
    EColorFormat format() const override { return ColorFormat; }
    u32 pitch() const override;
    bool hasMipLevels() const override { return HasMipMaps; }
    void rebuildMipLevels() override;
    bool isRenderTarget() const override { return IsRenderTarget; }

    virtual bool isFramebufferTexture() const { return false; }
    // Makes the texture the target of drawing; without framebuffer objects
    // the driver draws into the back buffer instead.
    virtual void bindAsTarget() {}
    // Ends drawing into the texture: copies the back buffer in.
    virtual void unbindAsTarget();

    void setIsRenderTarget(bool on) { IsRenderTarget = on; }
    GLuint openGLTextureName() const { return TextureName; }

    // The format a texture of an image in that format gets under the
    // driver's creation flags.
    static EColorFormat bestColorFormat(EColorFormat source, u32 creationFlags);

protected:
    // For render-target textures made without an image.
    COpenGLTexture(const char* name, COpenGLDriver* driver);

    void upload(bool newTexture);
    void takeImageValues(IImage* image);

    core::size2du ImageSize;
    core::size2du TextureSize;
    EColorFormat ColorFormat = ECF_A8R8G8B8;
    COpenGLDriver* Driver;
    IImage* Image = nullptr;
    GLuint TextureName = 0;
    GLint InternalFormat = GL_RGBA;
    GLenum PixelFormat = GL_BGRA;
    GLenum PixelType = GL_UNSIGNED_BYTE;
    bool HasMipMaps = false;
    bool IsRenderTarget = false;
    bool AutomaticMipmapUpdate = false;
    bool ReadOnlyLock = false;
    bool KeepImage = true;
};

class COpenGLFBODepthTexture;

// A render target drawn through a framebuffer object.
class COpenGLFBOTexture : public COpenGLTexture
{
public:
    COpenGLFBOTexture(const core::size2du& size, const char* name, COpenGLDriver* driver);
    ~COpenGLFBOTexture() override;

    bool isFramebufferTexture() const override { return true; }
    void bindAsTarget() override;
    void unbindAsTarget() override;

    // The depth buffer attached, or null; not referenced for the caller.
    COpenGLFBODepthTexture* depthTexture() const { return DepthTexture; }
    GLuint framebufferName() const { return ColorFrameBuffer; }

protected:
    friend class COpenGLFBODepthTexture;
    COpenGLFBODepthTexture* DepthTexture = nullptr;
    GLuint ColorFrameBuffer = 0;
};

// The depth (and optionally stencil) buffer of framebuffer-object targets.
class COpenGLFBODepthTexture : public COpenGLFBOTexture
{
public:
    COpenGLFBODepthTexture(const core::size2du& size, const char* name, COpenGLDriver* driver,
                           bool useStencil = false);
    ~COpenGLFBODepthTexture() override;

    void bindAsTarget() override {}
    void unbindAsTarget() override {}

    // Attaches this buffer to the target, which takes a reference to it.
    void attach(ITexture* renderTarget);

private:
    GLuint DepthRenderBuffer = 0;
    GLuint StencilRenderBuffer = 0;
    bool UseStencil;
};

// True when the bound framebuffer is complete; logs why not.
bool checkFramebufferStatus(COpenGLDriver* driver);

} // namespace ulx::video
