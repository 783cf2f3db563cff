// The first puppeteer of every character: in physics mode 1 it walks the body
// toward the move action's point at the character's speed, blends the
// velocity (moving and stopping), lets it fall unless climbing and places it
// on a teleport; every tick it turns the visual yaw toward the look-at point
// or the view angles (small turns at once, middle ones after a delay, large
// ones fast), lights the character and places its meshes. It is also the
// character's collision puppeteer.
#pragma once

#include <cstdint>

#include "scene/puppeteers/CCollisionPuppeteer.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace phy {
class CGeom;
}
namespace GR4 {

class CVehicle;

// 1.5 m/s in metres per tick.
extern const float DEFAULT_SPEED;

class CCharacterPuppeteer : public CCollisionPuppeteer {
public:
    // Turn delay: ticks a middle turn waits before it starts.
    static constexpr uint32_t kTurnDelayTicks = 5;

    explicit CCharacterPuppeteer(CEntityState* state);
    // Read by every tick of every character: each object starts a cache line.
    static void* operator new(std::size_t size) noexcept { return dtl::CRefCount::AllocateOnLine(size); }
    static void operator delete(void* object) noexcept { dtl::CRefCount::FreeOnLine(object); }

    void UpdatePhysics(CEntityIntention& intention, CEntityState& state) override;
    void UpdateVisuals(CEntityIntention& intention, CEntityState& state) override;
    EPuppeteerType GetType() const override { return ePuppeteerCharacter; }
    // The logic body follows the character, 0.8 below `position`.
    static void UpdateLogicEntity(CEntityState& state, const GVec3<float>& position);

    // What the physics step reads comes first, next to the start of the
    // object: with many characters each step over them fetches again what
    // it touches.
    // Metres per tick; the factory tunes them per entity type.
    float mMaxStep;
    bool mFirstPhysics = true;
    bool mFirstVisual = true;
    bool mFalls = true;
    bool mTeleported = true;
    float mMoveBlend = 1.0f;
    float mStopBlend;
    GVec3<float> mVelocity{0.0f, 0.0f, 0.0f};
    float mFallSpeed = 0.0f;
    float mGravity;
    float mSpeedFactor = 1.0f;
    // The visual turn.
    bool mFirstTurn = true;
    float mRate;
    float mYaw = 0.0f;
    float mTargetYaw = 0.0f;
    float mTurnStep = 0.05f;
    uint32_t mTurnDelay = 0;

private:
    // The physics step of a character with a body: the rider's places, the
    // snap of a disabled body, else the step moves the body.
    void StepBody(CEntityIntention& intention, CEntityState& state, const CVehicle* vehicle, phy::CGeom& geom);
    // The physics step past the quiet case: a rider's, a body's, or one
    // without a body that takes requests or places volumes.
    [[gnu::noinline]] void Step(CEntityIntention& intention, CEntityState& state);
    // The step of a character without a body or a vehicle in physics mode
    // 1, when it needs no call; false, changing nothing, otherwise.
    bool StepWithoutBodyQuietly(CEntityIntention& intention, CEntityState& state);
    // The speed and ladder requests, taken; out of line, as few ticks have them.
    [[gnu::noinline]] void ReadPhysicsSettings(CEntityIntention& intention);
    // The move's point when it is finite; a non-finite one is taken.
    static const GVec3<float>* MoveTarget(CEntityIntention& intention);
    // Where the step takes a body standing at `position`: its velocity
    // toward `target` (null: none), with a pending teleport, the fall and the
    // blends, kept as mVelocity.
    GVec3<float> StepTo(CEntityIntention& intention, CEntityState& state, const GVec3<float>* target,
                        GVec3<float> position);
    // The step toward `target` (null: none) from `position`, at most the
    // character's step; `distance` is set to the way's length with a target.
    GVec3<float> Toward(const CEntityState& state, const GVec3<float>* target, const GVec3<float>& position,
                        float& distance) const;
    // The velocity `v` after the fall (unless teleported) and the move's or
    // the stop's blend, kept as mVelocity.
    GVec3<float> Blend(GVec3<float> v, bool moving, bool teleported);
    // A pending teleport to a finite point: the state placed there, the
    // velocity forgotten, the move done. False, changing nothing, otherwise.
    [[gnu::noinline]] bool Teleport(CEntityIntention& intention, CEntityState& state);
    // The target volume and the logic body follow the moved pose.
    [[gnu::noinline]] static void PlaceVolumes(CEntityState& state, GPosQuat<float> moved);
    // The visual step past its checks: the blend rate a request sets, then
    // the lighting, the turn and the meshes' poses, for an entity with a main
    // object. Out of line, so that an entity with neither a request nor a
    // main mesh does not pay for its frame.
    [[gnu::noinline]] void PlaceVisuals(CEntityIntention& intention, CEntityState& state);
};

}  // namespace GR4
}  // namespace vdl
