// Controllers, puppeteers and the camera until the AI, the local player and
// character animation land: controllers post nothing; the character
// puppeteer moves its entity kinematically towards its move action; the
// animator keeps mode flags and a settable list of marks; the camera sits at
// the player's eye.
#pragma once

#include <cstdint>
#include <vector>

#include "GR4/entity/CEntityIntention.h"
#include "GR4/entity/IEntityController.h"
#include "GR4/entity/IEntityPuppeteer.h"
#include "numeric/GPosQuat.h"

namespace vdl {
namespace GR4 {

class CEntity;
class CFrameRotator;

class CStandInController : public IEntityController {
public:
    explicit CStandInController(EControllerType type) : mType(type) {}
    void UpdateIntention(CEntityAwareness&, CEntityIntention&) override {}
    EControllerType GetType() const override { return mType; }

private:
    EControllerType mType;
};

// Walks at the speed of eActionSetSpeed (default 0.1 per tick) towards the
// point of eActionMoveTo (the feet's), which it marks done on arrival;
// eActionTeleport places it at once. It moves the body, whose place the
// visual step records, or without one the state's physics pose; the
// character's visual pose follows. It takes every collision record and
// resolves them by moving the entity out along their penetrations (the
// deepest per axis and direction).
class CStandInCharacterPuppeteer : public IEntityPuppeteer {
public:
    static constexpr float kDefaultSpeed = 0.1f;

    // The tuning the factory writes (the character's "speed", and the
    // player's and network players' own steps and blends); walking keeps to
    // the speed action.
    float mSpeedFactor = 1.0f;
    float mMaxStep = 1.5f / 30.0f;
    float mMovingBlend = 1.0f;
    float mStoppingBlend = 15.0f / 30.0f;
    float mVisualBlend = 28.5f / 30.0f;

    void UpdatePhysics(CEntityIntention& intention, CEntityState& state) override;
    EPuppeteerType GetType() const override { return ePuppeteerCharacter; }
    bool HandlesCollisions() const override { return true; }
    bool AddCollision(const TCollisionInfo& info) override;
    bool HandleCollisions(CEntityState& state) override;
    // The records taken since the last HandleCollisions.
    const std::vector<TCollisionInfo>& GetCollisions() const { return mCollisions; }

private:
    float mSpeed = kDefaultSpeed;
    std::vector<TCollisionInfo> mCollisions;
};

// The item and explosive puppeteers: they hold the entity where it lies.
class CStandInItemPuppeteer : public IEntityPuppeteer {
public:
    explicit CStandInItemPuppeteer(EPuppeteerType type) : mType(type) {}
    EPuppeteerType GetType() const override { return mType; }

private:
    EPuppeteerType mType;
};

class CStandInAnimator : public IEntityPuppeteer {
public:
    // Reads every pending eActionSetAnimationMode, then marks the type done.
    void UpdatePhysics(CEntityIntention& intention, CEntityState& state) override;
    EPuppeteerType GetType() const override { return ePuppeteerAnimator; }
    bool IsAnimator() const override { return true; }

    bool GetMode(const TEntityName& mode) const;
    // The marks of the current animation: those of the settable list.
    bool CurrentAnimationHasMark(const TEntityName& mark) const override;
    // The level's rotator, set by the factory.
    CFrameRotator* mFrameRotator = nullptr;
    void SetMarks(const std::vector<TEntityName>& marks) { mMarks = marks; }
    const std::vector<TEntityName>& GetMarks() const { return mMarks; }

private:
    std::vector<TEntityName> mModesOn;
    std::vector<TEntityName> mMarks;
};

// The game camera: at the entity's eye, looking at its look-at point (level
// along its facing without eye data).
class CStandInCamera {
public:
    void Update(const CEntity& entity);
    const GVec3<float>& GetEye() const { return mEye; }
    const GVec3<float>& GetTarget() const { return mTarget; }

private:
    GVec3<float> mEye{0.0f, 0.0f, 0.0f};
    GVec3<float> mTarget{0.0f, 0.0f, 0.0f};
};

}  // namespace GR4
}  // namespace vdl
