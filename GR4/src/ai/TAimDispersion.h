// How an AI's shots stray from its target. A burst model walks the fire onto
// the target from a point on the ground in front of it; a progressive model
// narrows (or widens) a random error over a number of shots or a time. The
// targeting system keeps its models by name and calls them around each shot.
#pragma once

#include <cstdint>
#include <memory>

#include "entity/EntityTypes.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

class CEntityAwareness;

enum EAimDispersionType : int32_t { eAimDispersionBurst = 0, eAimDispersionProgressive = 1 };

struct TAimDispersion {
    virtual ~TAimDispersion() = default;

    // Reads the model's keys of a dispersion dictionary.
    virtual bool Load(const res::CResLock& dispersion) = 0;
    virtual void TargetAcquired(const TEntityName&) {}
    virtual void TargetLost(const TEntityName&) {}
    // At the start of a shooting sequence.
    virtual void PreShoot(CEntityAwareness&) {}
    // After each shooting tick.
    virtual void PostShoot(CEntityAwareness&) {}
    // Moves the point the entity shoots at.
    virtual void UpdateTargetPosition(CEntityAwareness& awareness, GVec3<float>& point) = 0;
    virtual EAimDispersionType GetType() const = 0;

    // The model "type" names ("burst" or "progressive"), loaded; null for
    // another type or a failed load.
    static std::unique_ptr<TAimDispersion> Create(const res::CResLock& dispersion);
    // A model of the type with every default; null for another type or a
    // failed load.
    static std::unique_ptr<TAimDispersion> CreateDefault(int32_t type);
};

struct TAimDispersion_Burst : TAimDispersion {
    float mMinDistance = 7.0f;
    float mAngle = 0.7853982f;  // half angle, radians
    float mProgress = 0.0f;     // 1 when a burst starts, 0: no offset
    float mStep = 0.0f;         // added to the progress after each shot
    GVec3<float> mOffset{0.0f, 0.0f, 0.0f};

    bool Load(const res::CResLock& dispersion) override;
    void PreShoot(CEntityAwareness& awareness) override;
    void PostShoot(CEntityAwareness& awareness) override;
    void UpdateTargetPosition(CEntityAwareness& awareness, GVec3<float>& point) override;
    EAimDispersionType GetType() const override { return eAimDispersionBurst; }
};

struct TAimDispersion_Progressive : TAimDispersion {
    // Ranges are error per unit of distance to the aimed point: min, max.
    float mInitial[2] = {0.0f, 0.0f};
    float mFinal[2] = {0.0f, 0.0f};
    float mCurrent[2] = {0.0f, 0.0f};
    float mStepMin = 0.0f;
    float mStepMax = 0.0f;
    int32_t mShots = -1;  // -1: not given
    int32_t mTicks = -1;  // -1: not given
    int32_t mRemaining = 0;
    TEntityName mTarget;

    bool Load(const res::CResLock& dispersion) override;
    void TargetAcquired(const TEntityName& name) override;
    void TargetLost(const TEntityName& name) override;
    void PostShoot(CEntityAwareness& awareness) override;
    void UpdateTargetPosition(CEntityAwareness& awareness, GVec3<float>& point) override;
    EAimDispersionType GetType() const override { return eAimDispersionProgressive; }

private:
    int32_t Steps() const { return mShots >= 1 ? mShots : mTicks; }
    void Restart();
};

}  // namespace GR4
}  // namespace vdl
