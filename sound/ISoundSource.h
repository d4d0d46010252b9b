#pragma once
// A sound file (or memory block) registered with the sound engine under a
// name. Only the ownership part is declared so far; the rest joins with the
// sound library.

#include "sound/IRefCounted.h"

namespace sonavert {

class ISoundSource : public virtual IRefCounted
{
public:
    ~ISoundSource() override = default;
};

} // namespace sonavert
