#pragma once
// A driver for loader tests that notes every name a loader asks to find or
// load and answers each with a texture of that name, unless the name is
// listed as missing.

#include "support/FakeVideoDriver.h"

#include <set>
#include <string>
#include <vector>

namespace ulx::test {

class TextureNameDriver : public video::FakeVideoDriver
{
public:
    std::vector<std::string> asked;
    std::set<std::string> missing;

    video::ITexture* findOrLoadTexture(const char* fileName) override
    {
        asked.push_back(fileName ? fileName : "");
        if (!fileName || missing.count(fileName))
            return nullptr;
        if (video::ITexture* known = findTextureByName(fileName))
            return known;
        return addFakeTexture(fileName);
    }
    video::ITexture* findOrLoadTexture(const core::stringc& path) override { return findOrLoadTexture(path.c_str()); }
};

} // namespace ulx::test
