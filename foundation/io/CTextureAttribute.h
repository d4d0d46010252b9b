#pragma once
// Attribute kind "texture": a texture and the driver that names and loads
// textures, one reference held on each (both may be null). Its text is the
// texture's file name, relative to the driver's texture base path.

#include "foundation/io/IAttribute.h"

namespace ulx::video {
class IVideoDriver;
}

namespace ulx::io {

class CTextureAttribute : public IAttribute
{
public:
    CTextureAttribute(const char* name, video::ITexture* texture, video::IVideoDriver* driver);
    ~CTextureAttribute() override;

    video::ITexture* toTexture() const override { return Texture; }
    bool toBool() const override { return Texture != nullptr; }
    core::stringc toString() const override;
    core::stringw toWideString() const override;

    void assignTexture(video::ITexture* texture) override;
    // Finds or loads the named texture through the driver; an empty name
    // clears the texture. Without a driver nothing happens.
    void assignString(const char* text) override;
    // The wide form is the UTF-8 name decoded (see toWideString), so it is
    // encoded again rather than cut to bytes: names beyond ASCII survive.
    void assignWideString(const wchar* text) override;

    EAttributeKind kindId() const override { return EAK_TEXTURE; }
    const wchar* kindName() const override { return u"texture"; }

private:
    video::ITexture* Texture;
    video::IVideoDriver* Driver;
};

} // namespace ulx::io
