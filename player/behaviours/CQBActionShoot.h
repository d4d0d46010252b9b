#pragma once
// The shoot action (action type 13), as far as the player's node variables
// read and change its damage. The action itself completes the class.

#include "player/IQBAction.h"

namespace ulx {

inline constexpr s32 QB_ACTION_SHOOT = 13;

class CQBActionShoot : public IQBAction
{
public:
    // Given to a character that is hit.
    virtual s32 damage() const = 0;
    virtual void setDamage(s32 damage) = 0;
};

} // namespace ulx
