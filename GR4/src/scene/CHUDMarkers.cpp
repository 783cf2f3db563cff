// The HUD's world marks: objective and grenade markers, damage marks.
#include "scene/CHUDMarkers.h"

#include <algorithm>
#include <cmath>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/TraceRay.h"
#include "gfx/CScnCam.h"
#include "scene/HUDDraw.h"
#include "scene/IHUDPainter.h"
#include "scene/IHudControls.h"
#include "scene/ISceneLevel.h"
#include "scene/ProjectileFlight.h"
#include "scene/THUDLayout.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

using huddraw::Clamp01;
using huddraw::Clamp11;
using huddraw::kWhite;

// In float the product falls just short of 63, so the cast gives 62 ticks, about 2 s. It is both
// the life of a fresh damage mark and the divisor of its alpha.
int32_t MAX_HUD_DAMAGE_VALUE = int32_t(30.0f * 2.1f);

namespace {

constexpr float kPi = 3.14159265358979f;
// How far short of a grenade the ray that tests its sight stops: more than a
// grenade's size, so that it neither meets the grenade nor the ground under it.
constexpr float kGrenadeSightMargin = 0.2f;

// The point `distance` pixels from p towards c.
GVec2<float> PullTowards(const GVec2<float>& p, const GVec2<float>& c, float distance) {
    const float dx = c.x - p.x, dy = c.y - p.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A point already at c has no direction to move in and stays put. The distance is not limited
    // to the length, so a larger one passes beyond c.
    if (!(length > 0.0f)) {
        return p;
    }
    return GVec2<float>(p.x + dx / length * distance, p.y + dy / length * distance);
}

// The arctangent covers only half a turn, so y > 0 adds the other half: (0, -1) gives 0, (1, 0)
// gives pi/2 and (0, 1) gives pi. Callers pass points with a coordinate at -1 or 1, so 0 / 0 does
// not arise.
float EdgeArrowAngle(float x, float y) { return std::atan(x / y) + (y > 0.0f ? kPi : 0.0f); }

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
    // The id is the key: a known marker is changed in place, which keeps one marker per id. Its
    // distance is left to UpdateObjectiveMarkers.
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
        // Whole units, rounded down: 12.9 gives 12. Converting a float outside the range of
        // uint32_t is undefined, so huge distances stop at the maximum, while NaN and infinity
        // become 0.
        marker.mDistance = std::isfinite(distance) && distance > 0.0f
                               ? (distance >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(distance))
                               : 0u;
    }
}

void CHUDMarkers::AddGrenadeMarker(CEntity grenade, float dangerRadius, bool thrownByPlayer) {
    TGrenadeMarker marker;
    marker.mGrenade = grenade;
    // Kept squared so that it compares with mDistanceSq without a square root.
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
        // A marker whose grenade is gone keeps its last values; it takes RemoveGrenadeMarker or
        // Reset to drop it from the list.
        if (!marker.mGrenade) {
            continue;
        }
        ++marker.mCheckCounter;
        const GVec3<float> grenade = marker.mGrenade.GetState().GetPhyPosQuat().mPos;
        const GVec3<float> offset = grenade - position;
        marker.mDistanceSq = Dot(offset, offset);
        // With a level, each marker's ray is traced on every tenth call, and mVisible holds the
        // last result in between.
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
            // Within the margin the grenade counts as seen, and the trace is skipped, as its ray
            // would have no length.
            marker.mVisible = !(distance > kGrenadeSightMargin) || !level->GetRays().TraceRay(ray).hit;
        }
    }
}

void CHUDMarkers::ShowDamageMark(const GVec3<float>& source) {
    for (TDamageMark& mark : mDamageMarks) {
        // A hit from within 0.5 units of a known source renews that mark instead of adding
        // another; the mark keeps its first source.
        if (Length(mark.mSource - source) < 0.5f) {
            mark.mTicks = MAX_HUD_DAMAGE_VALUE;
            return;
        }
    }
    TDamageMark mark;
    mark.mSource = source;
    // Stands for "no angle yet": RenderDamageMarks leaves the mark out until UpdateDamageMarks has
    // worked one out.
    mark.mAngle = 666.0f;
    mark.mTicks = MAX_HUD_DAMAGE_VALUE;
    mDamageMarks.push_back(mark);
}

void CHUDMarkers::DamageReceived(float amount, bool inVehicle) {
    // A hit lifts the level to at least 3 and later hits add to it: from 0, an amount of 1 gives
    // 3, and a further 1.5 gives 4.5. An amount of 0 or less clears it.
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
    // Erasing moves the next mark into place i, so i advances only past a mark that is kept.
    for (size_t i = 0; i < mDamageMarks.size();) {
        TDamageMark& mark = mDamageMarks[i];
        if (mark.mTicks == 0) {
            mDamageMarks.erase(mDamageMarks.begin() + std::ptrdiff_t(i));
            continue;
        }
        const float a = DiffAngles(Direction2Yaw(mark.mSource - player), lookYaw);
        float s;
        // Angles within the limit are spread evenly over a quarter turn to each side, those from
        // there to pi/2 are held at pi/2, and wider ones stay as they are. With a limit of 0.6,
        // 0.3 becomes 0.785, 1.0 becomes 1.571 and 2.5 stays 2.5. The pieces meet at both borders,
        // so a mark does not jump as the player turns.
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

// ---------------------------------------------------------------- drawing

void CHUDMarkers::RenderObjectiveMarkers(IHUDPainter& painter) const {
    const gfx::CScnCam* camera = mCamera.Get();
    if (camera == nullptr) {
        return;
    }
    const float distance = mObjectiveVisibilityDistance;
    // The camera's Project, its matrix built once for all the markers.
    GMat4x4<float> worldToClip;
    camera->GetWorld2View(worldToClip);
    for (const TObjectiveMarker& marker : mObjectiveMarkers) {
        if (!marker.mShowDiamond) {
            continue;
        }
        GVec4<float> p = worldToClip * GVec4<float>(marker.mPosition.x, marker.mPosition.y, marker.mPosition.z, 1.0f);
        // Dividing by the absolute value keeps the sign of z, which the test below relies on; a w
        // of 0 is replaced by 1.
        const float w = std::fabs(p.w) > 0.0f ? std::fabs(p.w) : 1.0f;
        float x = p.x / w, y = p.y / w;
        const float z = p.z / w;
        if (z != 0.0f) {
            x /= z;
            y /= z;
        }
        // Dividing by a negative z has turned the sign of x, so it is turned back: x = 0.2 and z =
        // -0.5 give -0.4, then 0.4. Setting y to -1 makes this an edge marker.
        if (z < 0.0f) {
            x = -x;
            y = -1.0f;
        }
        x = Clamp11(x);
        y = Clamp11(y);
        const bool off = x == -1.0f || x == 1.0f || y == -1.0f || y == 1.0f;
        // Fades evenly with distance: 30 of 120 units gives 0.75, and from 120 on it is 0. A
        // visibility distance of 0 or less also gives 0.
        const float a = 1.0f - Clamp01(distance > 0.0f ? float(marker.mDistance) / distance : 1.0f);
        GVec2<float> P = painter.ScreenPoint(x, y);
        const GVec4<float> colour(1.0f, 1.0f, 1.0f, a);
        painter.NoteDrawn(IHUDPainter::eDisplayObjectiveMarkers);
        if (off) {
            painter.DrawSprite(P, 18, IHUDPainter::eAlignLeft, colour, EdgeArrowAngle(x, y), 1.0f);
            // Moved only after the arrow is drawn, so the arrow stays at the edge and sprite 19
            // sits further in.
            P = PullTowards(P, painter.ScreenCenter(), painter.Layout().edgePull);
        }
        painter.DrawSprite(P, 19, IHUDPainter::eAlignLeft, colour, 0.0f, 1.0f);
    }
}

void CHUDMarkers::RenderGrenadeMarkers(IHUDPainter& painter, IHudControls* input, uint32_t milliseconds) {
    const gfx::CScnCam* camera = mCamera.Get();
    for (TGrenadeMarker& marker : mGrenadeMarkers) {
        THUDBlink& blink = marker.mBlink;
        // Blink and age advance before any marker is skipped, so they run on while it is hidden.
        // That makes this a call for once per drawn frame, with that frame's time.
        if (blink.mActive) {
            const uint32_t period = blink.mPeriod != 0 ? blink.mPeriod : 1u;
            // With period 200 and half 100, 390 ms left gives a remainder of 190, so on; 250 ms
            // left gives 50, so off. The period is the one the previous frame set further down.
            // Once the time runs out the alpha stays at 1.
            blink.mAlpha = uint32_t(blink.mRemaining) % period > blink.mHalf ? 1.0f : 0.0f;
            blink.mRemaining -= int32_t(milliseconds);
            if (blink.mRemaining < 0) {
                blink.mActive = false;
                blink.mAlpha = 1.0f;
            }
        }
        marker.mAge += float(milliseconds);
        const uint32_t id = marker.mGrenade ? marker.mGrenade.GetId() : 0u;
        // The player's own grenade goes unmarked for its first 500 ms, and a skipped marker gives
        // up its throw-back button too.
        if (marker.mDistanceSq > marker.mDangerRadiusSq || (marker.mThrownByPlayer && marker.mAge < 500.0f)) {
            if (input != nullptr) {
                input->InvalidateGrenadeButton(id);
            }
            continue;
        }
        if (!marker.mVisible && input != nullptr) {
            input->InvalidateGrenadeButton(id);
        }
        // The blink quickens as the fuse burns: 300 ms down to 100 ms; a fuse
        // of no ticks blinks fastest.
        uint32_t period = 100;
        const IProjectileFuse* fuse =
            marker.mGrenade ? dynamic_cast<const IProjectileFuse*>(marker.mGrenade.GetController()) : nullptr;
        // With 60 of 120 ticks left the period is 100 + 200 * 0.5 = 200 ms. A controller that is
        // no IProjectileFuse makes the cast null and keeps 100.
        if (fuse != nullptr && fuse->FuseTicks() > 0) {
            period =
                uint32_t(100.0f + std::max(200.0f * float(fuse->FuseTicksLeft()) / float(fuse->FuseTicks()), 0.0f));
        }
        blink.mPeriod = period;
        blink.mHalf = period / 2;
        // Full strength up to about 0.71 of the radius, where the squared ratio is one half, then
        // down to 0 at the rim: at 0.9 of the radius it is 2 - 1.62 = 0.38. It fades only sprite
        // 27; the arrow and the button stay white.
        const float u = blink.mAlpha >= 0.5f && marker.mDangerRadiusSq > 0.0f
                            ? std::min(2.0f - 2.0f * marker.mDistanceSq / marker.mDangerRadiusSq, 1.0f)
                            : 0.0f;
        if (camera == nullptr || !marker.mGrenade) {
            continue;
        }
        const GVec3<float> world = marker.mGrenade.GetState().GetPhyPosQuat().mPos;
        const GVec3<float> projected = camera->Project(world);
        float x = projected.x, y = projected.y;
        const float z = projected.z;
        if (z != 0.0f) {
            x /= z;
            y /= z;
        }
        if (z > 1.0f) {
            x = -x;
            y = -1.0f;
        }
        x = Clamp11(x);
        y = Clamp11(y);
        const bool off = x == -1.0f || x == 1.0f || y == -1.0f || y == 1.0f;
        const bool button = input != nullptr && input->OffersThrowBack() && marker.mVisible;
        const GVec4<float> danger(1.0f, 1.0f, 1.0f, u);
        painter.NoteDrawn(IHUDPainter::eDisplayGrenadeMarkers);
        if (button) painter.NoteDrawn(IHUDPainter::eDisplayThrowBackButton);
        if (off) {
            const GVec2<float> edge = painter.ScreenPoint(x, y);
            const GVec2<float> P = PullTowards(edge, painter.ScreenCenter(), painter.Layout().edgePull);
            if (button) {
                // The controls get the point the sprite is drawn at, cut to whole pixels, so that
                // button and picture coincide.
                input->SyncGrenadeButton(id, GVec2<int>(int32_t(P.x), int32_t(P.y)));
                painter.Drawing(IHUDPainter::eElementThrowBackButton);
                painter.DrawSprite(P, 28, IHUDPainter::eAlignLeft, kWhite, 0.0f, 1.0f);
            }
            painter.Drawing(IHUDPainter::eElementGrenadeMarkers);
            painter.DrawSprite(P, 27, IHUDPainter::eAlignLeft, danger, 0.0f, 1.0f);
            painter.DrawSprite(edge, 29, IHUDPainter::eAlignLeft, kWhite, EdgeArrowAngle(x, y), 1.0f);
        } else {
            GVec2<float> P = painter.ScreenPoint(x, y);
            P.y -= painter.Layout().grenadeRise;
            const GVec2<float> above(P.x, P.y - painter.Layout().grenadeSignDy);
            if (button) {
                input->SyncGrenadeButton(id, GVec2<int>(int32_t(above.x), int32_t(above.y)));
                painter.Drawing(IHUDPainter::eElementThrowBackButton);
                painter.DrawSprite(above, 28, IHUDPainter::eAlignLeft, kWhite, 0.0f, 1.0f);
            }
            painter.Drawing(IHUDPainter::eElementGrenadeMarkers);
            painter.DrawSprite(above, 27, IHUDPainter::eAlignLeft, danger, 0.0f, 1.0f);
            painter.DrawSprite(GVec2<float>(P.x, P.y + painter.Layout().grenadeArrowDy), 29, IHUDPainter::eAlignLeft,
                               kWhite, 0.0f, 1.0f);
        }
    }
}

void CHUDMarkers::RenderDamageMarks(IHUDPainter& painter) const {
    const float cx = painter.ScreenCenter().x, cy = painter.ScreenCenter().y,
                radius = painter.Layout().damageMarkRadius;
    for (const TDamageMark& mark : mDamageMarks) {
        if (mark.mAngle == 666.0f) {
            continue;
        }
        // With 31 of 62 ticks left the alpha is 0.5. The maximum is a variable, so a value of 0 or
        // less is replaced by 1 as the divisor.
        const float alpha = float(mark.mTicks) / float(MAX_HUD_DAMAGE_VALUE > 0 ? MAX_HUD_DAMAGE_VALUE : 1);
        painter.NoteDrawn(IHUDPainter::eDisplayDamageMarks);
        // One call for both, the values std::sin and std::cos give.
        float sine, cosine;
        ::sincosf(-mark.mAngle, &sine, &cosine);
        // Angle 0 puts the mark at cy - radius and pi/2 puts it at cx + radius; the same angle
        // turns the sprite.
        painter.DrawSprite(GVec2<float>(cx - radius * sine, cy - radius * cosine), 17, IHUDPainter::eAlignLeft,
                           GVec4<float>(1.0f, 1.0f, 1.0f, alpha), mark.mAngle, 1.0f);
    }
}

}  // namespace GR4
}  // namespace vdl
