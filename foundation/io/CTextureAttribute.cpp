/*
 * Ties a texture to its text form in both directions. Reading gives the texture's name, made
 * relative to the driver's base path where possible; writing a name asks the driver for the
 * texture and stores the result through assignTexture, which keeps the reference counts balanced.
 * The wide forms go through the narrow ones as UTF-8.
 */
#include "foundation/io/CTextureAttribute.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/ulxFileText.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

namespace ulx::io {

namespace {

// The name relative to the base folder, with forward slashes and without a
// leading "./"; the name itself when no relative form exists.
core::stringc relativeTextureName(const core::stringc& name, const core::stringc& basePath)
{
    core::stringc relative = relativePath(name, basePath, false, true);
    // Both slash styles are tested because the separators are rewritten only afterwards:
    // ".\wood\oak.png" loses two characters here and leaves the loop as "wood/oak.png".
    if (relative.length() >= 2 && relative[0] == '.' && (relative[1] == '/' || relative[1] == '\\'))
        relative = relative.substring(2, static_cast<s32>(relative.length()) - 2);
    for (u32 i = 0; i < relative.length(); ++i)
        if (relative[i] == '\\')
            relative[i] = '/';
    return relative;
}

} // namespace

CTextureAttribute::CTextureAttribute(const char* name, video::ITexture* texture, video::IVideoDriver* driver)
    : IAttribute(name), Texture(texture), Driver(driver)
{
    if (Texture)
        Texture->addReference();
    if (Driver)
        Driver->addReference();
}

CTextureAttribute::~CTextureAttribute()
{
    if (Texture)
        Texture->releaseReference();
    if (Driver)
        Driver->releaseReference();
}

void CTextureAttribute::assignTexture(video::ITexture* texture)
{
    // Take the new reference first: the old and new texture may be one.
    if (texture)
        texture->addReference();
    if (Texture)
        Texture->releaseReference();
    Texture = texture;
}

void CTextureAttribute::assignString(const char* text)
{
    if (!Driver)
        return;
    if (!text || !*text) {
        assignTexture(nullptr);
        return;
    }
    // A null result from the driver clears the attribute, as an empty name does; the previous
    // texture is not kept.
    assignTexture(Driver->findOrLoadTexture(text));
}

void CTextureAttribute::assignWideString(const wchar* text)
{
    assignString(core::wideToUtf8(core::stringw(text)).c_str());
}

core::stringc CTextureAttribute::toString() const
{
    if (!Texture)
        return core::stringc();
    if (Driver && !Driver->textureBasePath().empty()) {
        core::stringc relative = relativeTextureName(Texture->name(), Driver->textureBasePath());
        if (!relative.empty())
            return relative;
    }
    // Reached without a driver, with an empty base path or with an empty relative form. The name
    // is returned as it stands, backslashes included.
    return Texture->name();
}

core::stringw CTextureAttribute::toWideString() const
{
    return core::utf8ToWide(toString());
}

} // namespace ulx::io
