#pragma once
// The sound engine as its users hold it. Only the ownership part is declared
// so far; the playing operations join with the sound library.

#include "sound/IRefCounted.h"

namespace sonavert {

class ISoundEngine : public virtual IRefCounted
{
public:
    ~ISoundEngine() override = default;
};

} // namespace sonavert
