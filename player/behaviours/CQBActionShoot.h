#pragma once
// The shoot action (action type 13): one shot along a line from a shooter
// (a chosen node's muzzle, the attacking game character's attack line, or
// the active camera), at most the weapon range long and cut short by the
// first character's world selector. A direct hit damages the nearest
// living character on the line; a bullet is a clone of a chosen node that
// flies the line as a straight flight in bullet mode. Main thread only.

#include "foundation/core/line3d.h"
#include "foundation/core/vector3d.h"
#include "player/IQBAction.h"
#include "player/behaviours/QBActionTypes.h"

namespace ulx {

class IQBActionHandler;

namespace scene {
class ISceneNode;
class ISceneManager;
} // namespace scene

inline constexpr s32 QB_ACTION_SHOOT = EQBAT_SHOOT;

class CQBActionShoot : public IQBAction
{
public:
    enum EBulletMode : s32 {
        DIRECT_HIT = 0,
        SCENE_NODE_CLONE = 1
    };
    // "Directly hit, no bullet", "Use a scene node clone as bullet", null.
    static const char* const bulletModeLiterals[];

    CQBActionShoot() = default;
    ~CQBActionShoot() override;
    CQBActionShoot(const CQBActionShoot&) = delete;
    CQBActionShoot& operator=(const CQBActionShoot&) = delete;

    s32 typeId() const override { return EQBAT_SHOOT; }
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    // The shooter's id only; the bullet node stays.
    void replaceNodeId(s32 oldId, s32 newId) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // Given to a character that is hit.
    virtual s32 damage() const { return Damage; }
    virtual void setDamage(s32 damage) { Damage = damage; }
    // The length of the shot line; a character attacks from this far.
    f32 weaponRange() const { return WeaponRange; }

    // Held with a reference, the old one released.
    void setImpactList(IQBActionHandler* list);
    IQBActionHandler* impactList() const { return ImpactList; }

    // A bullet's flight time and impact time limit for a way at a speed:
    // the quotient truncated to whole ms, 0 for a negative one and the
    // type's largest value for one beyond it.
    static u32 flightTimeMs(f32 length, f32 speed);
    static s32 impactTimeLimitMs(f32 range, f32 speed);

    s32 BulletMode = DIRECT_HIT;
    s32 Damage = 10;
    f32 BulletSpeed = 0.1f;
    s32 BulletNodeId = -1;
    f32 WeaponRange = 1000;
    s32 ShootFromNodeId = -1;
    bool ShootToCameraTarget = false;
    core::vector3df AdditionalRotation;
    core::vector3df Displacement;

private:
    IQBActionHandler* ImpactList = nullptr;
};

} // namespace ulx
