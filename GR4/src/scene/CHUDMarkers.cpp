// The HUD's world marks: objective and grenade markers, damage marks.
#include "scene/CHUDMarkers.h"

#include <algorithm>
#include <cmath>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/TraceRay.h"
#include "gfx/CScnCam.h"
#include "scene/ISceneLevel.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

int32_t MAX_HUD_DAMAGE_VALUE = int32_t(30.0f * 2.1f);

namespace {

constexpr float kPi = 3.14159265358979f;
// How far short of a grenade the ray that tests its sight stops: more than a
// grenade's size, so that it neither meets the grenade nor the ground under it.
constexpr float kGrenadeSightMargin = 0.2f;

}  // namespace

void CHUDMarkers::Reset() {
    mObjectiveMarkers.clear();
    mGrenadeMarkers.clear();
    mDamageMarks.clear();
    mDamageLevel = 0.0f;
    mHitInVehicle = false;
    if (const TGameParams* params = CSingleton<TGameParams>::GetPointer()) {
        mObjectiveVisibilityDistance = params->mDefaultObjectiveVisibilityDistance;
    }
    mHitMarkerTime = 0.0f;
}

void CHUDMarkers::AddObjectiveMarker(const TName& id, const GVec3<float>& position, bool showDiamond) {
    for (TObjectiveMarker& marker : mObjectiveMarkers) {
        if (marker.mId == id) {
            marker.mPosition = position;
            marker.mShowDiamond = showDiamond;
            return;
        }
    }
    TObjectiveMarker marker;
    marker.mId = id;
    marker.mPosition = position;
    marker.mShowDiamond = showDiamond;
    mObjectiveMarkers.push_back(marker);
}

void CHUDMarkers::RemoveObjectiveMarker(const TName& id) {
    const auto at = std::find_if(mObjectiveMarkers.begin(), mObjectiveMarkers.end(),
                                 [&](const TObjectiveMarker& m) { return m.mId == id; });
    if (at != mObjectiveMarkers.end()) {
        mObjectiveMarkers.erase(at);
    }
}

void CHUDMarkers::UpdateObjectiveMarkers(const GVec3<float>& player) {
    for (TObjectiveMarker& marker : mObjectiveMarkers) {
        const float distance = Length(marker.mPosition - player);
        marker.mDistance = std::isfinite(distance) && distance > 0.0f
                               ? (distance >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(distance))
                               : 0u;
    }
}

void CHUDMarkers::AddGrenadeMarker(CEntity grenade, float dangerRadius, bool thrownByPlayer) {
    TGrenadeMarker marker;
    marker.mGrenade = grenade;
    marker.mDangerRadiusSq = dangerRadius * dangerRadius;
    marker.mThrownByPlayer = thrownByPlayer;
    marker.mBlink.Start();
    mGrenadeMarkers.push_back(marker);
}

bool CHUDMarkers::RemoveGrenadeMarker(CEntity grenade) {
    const auto at = std::find_if(mGrenadeMarkers.begin(), mGrenadeMarkers.end(),
                                 [&](const TGrenadeMarker& m) { return m.mGrenade.GetImpl() == grenade.GetImpl(); });
    if (at == mGrenadeMarkers.end()) {
        return false;
    }
    mGrenadeMarkers.erase(at);
    return true;
}

void CHUDMarkers::UpdateGrenadeMarkers(CEntity player, const ISceneLevel* level) {
    if (!player) {
        return;
    }
    const GVec3<float> position = player.GetState().GetPhyPosQuat().mPos;
    for (TGrenadeMarker& marker : mGrenadeMarkers) {
        if (!marker.mGrenade) {
            continue;
        }
        ++marker.mCheckCounter;
        const GVec3<float> grenade = marker.mGrenade.GetState().GetPhyPosQuat().mPos;
        const GVec3<float> offset = grenade - position;
        marker.mDistanceSq = Dot(offset, offset);
        if (marker.mCheckCounter > 9 && level != nullptr) {
            marker.mCheckCounter = 0;
            const GVec3<float> eye = player.GetState().GetEye();
            const GVec3<float> towards = grenade - eye;
            const float distance = Length(towards);
            // In sight when nothing lies between the eye and the grenade: the
            // ray stops short of it, so that neither its own body nor the
            // floor it lies on hides it.
            TTraceRayParameters ray;
            ray.origin = eye;
            ray.ray = Normalize(towards) * std::max(distance - kGrenadeSightMargin, 0.0f);
            ray.ignoredEntity = player.GetImpl();
            marker.mVisible = !(distance > kGrenadeSightMargin) || !level->TraceRay(ray).hit;
        }
    }
}

void CHUDMarkers::ShowDamageMark(const GVec3<float>& source) {
    for (TDamageMark& mark : mDamageMarks) {
        if (Length(mark.mSource - source) < 0.5f) {
            mark.mTicks = MAX_HUD_DAMAGE_VALUE;
            return;
        }
    }
    TDamageMark mark;
    mark.mSource = source;
    mark.mAngle = 666.0f;
    mark.mTicks = MAX_HUD_DAMAGE_VALUE;
    mDamageMarks.push_back(mark);
}

void CHUDMarkers::DamageReceived(float amount, bool inVehicle) {
    mDamageLevel = amount > 0.0f ? std::max(mDamageLevel + amount, 3.0f) : 0.0f;
    mHitInVehicle = inVehicle;
}

void CHUDMarkers::UpdateDamageMarks(const GVec3<float>& player) {
    gfx::CScnCam* camera = mCamera.Get();
    if (camera == nullptr) {
        return;
    }
    GVec3<float> look;
    camera->GetLookAt(look);
    const float limit = camera->GetFOV(true) - 0.1746f;
    const float lookYaw = Direction2Yaw(look);
    for (size_t i = 0; i < mDamageMarks.size();) {
        TDamageMark& mark = mDamageMarks[i];
        if (mark.mTicks == 0) {
            mDamageMarks.erase(mDamageMarks.begin() + std::ptrdiff_t(i));
            continue;
        }
        const float a = DiffAngles(Direction2Yaw(mark.mSource - player), lookYaw);
        float s;
        if (std::fabs(a) <= limit) {
            s = a * (kPi / 2.0f) / limit;
        } else if (std::fabs(a) >= kPi / 2.0f) {
            s = a;
        } else {
            s = a < 0.0f ? -kPi / 2.0f : kPi / 2.0f;
        }
        mark.mAngle = s - kPi / 2.0f;
        --mark.mTicks;
        ++i;
    }
}

}  // namespace GR4
}  // namespace vdl
