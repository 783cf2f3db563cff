// The HUD's world marks: the objectives' markers, the grenades' markers with
// the sight test of each, the damage marks towards the sources of the
// player's hits, the red flash's strength and the hit marker, and the camera
// they (and the name tags) are projected through. The level, the
// objectives, the weapons and the player's controller set and update them
// once a tick or frame; the part draws them through the HUD's painter in
// the HUD's frame. Positions are world metres; times of the hit marker
// seconds, of damage marks updates.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntity.h"
#include "gfx/gfxScnCam.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "scene/THUDBlink.h"

namespace vdl {
namespace GR4 {

class IHUDPainter;
class IHudControls;
class ISceneLevel;

// Updates a damage mark lives after its last hit: int(30 x 2.1) in single
// precision.
extern int32_t MAX_HUD_DAMAGE_VALUE;

class CHUDMarkers {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    struct TObjectiveMarker {
        GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
        uint32_t mDistance = 0;
        TName mId;
        bool mShowDiamond = true;
    };
    struct TGrenadeMarker {
        CEntity mGrenade;
        THUDBlink mBlink{3000, 500};
        float mAge = 0.0f;
        float mDangerRadiusSq = 0.0f;
        float mDistanceSq = 1000.0f;
        bool mThrownByPlayer = false;
        bool mVisible = true;
        uint32_t mCheckCounter = 0;
    };
    struct TDamageMark {
        GVec3<float> mSource{0.0f, 0.0f, 0.0f};
        float mAngle = 666.0f;
        int32_t mTicks = 0;
    };

    // What a level's start puts back: no marks, no flash, no hit marker and
    // the game parameters' objective visibility distance.
    void Reset();

    // The camera the markers, damage marks and name tags project through.
    void SetCamera(const gfxScnCam& camera) { mCamera = camera; }
    const gfxScnCam& GetCamera() const { return mCamera; }
    // Metres within which the objectives' world markers show: the game
    // parameters' default from each Reset (a level's start) on, until the
    // level's script sets another.
    void SetObjectiveVisibilityDistance(float metres) { mObjectiveVisibilityDistance = metres; }

    // An objective's marker, by id: a second call moves it.
    void AddObjectiveMarker(const TName& id, const GVec3<float>& position, bool showDiamond);
    void RemoveObjectiveMarker(const TName& id);
    void ClearObjectiveMarkers() { mObjectiveMarkers.clear(); }
    // Each marker's whole metres to the player.
    void UpdateObjectiveMarkers(const GVec3<float>& player);
    void AddGrenadeMarker(CEntity grenade, float dangerRadius, bool thrownByPlayer);
    // Whether the grenade had a marker, which is then gone.
    bool RemoveGrenadeMarker(CEntity grenade);
    // Every tenth update of a marker traces the player's eye to the grenade
    // in the level (none: the visibility is kept).
    void UpdateGrenadeMarkers(CEntity player, const ISceneLevel* level);
    // A hit from the source: its mark, or the one within half a metre of
    // it, lives MAX_HUD_DAMAGE_VALUE updates.
    void ShowDamageMark(const GVec3<float>& source);
    // The red flash: at least 3 from a hit, none from a zero amount.
    void DamageReceived(float amount, bool inVehicle);
    // Turns each mark towards its source from the camera's look and ages it
    // one update; a mark of no updates left goes. None without a camera.
    void UpdateDamageMarks(const GVec3<float>& player);

    // The objectives' diamonds as the camera sees them, faded with the
    // distance, an arrow at the screen's edge for one off it.
    void RenderObjectiveMarkers(IHUDPainter& painter) const;
    // Each grenade's danger sign and arrow, blinking quicker as its fuse
    // burns, and the throw-back button of a grenade in sight, its place
    // given to the player's controls (null: none); the markers' blinks and
    // ages advance by the milliseconds.
    void RenderGrenadeMarkers(IHUDPainter& painter, IHudControls* input, uint32_t milliseconds);
    // The damage marks around the screen's centre, turned to their sources.
    void RenderDamageMarks(IHUDPainter& painter) const;

    std::vector<TObjectiveMarker> mObjectiveMarkers;
    std::vector<TGrenadeMarker> mGrenadeMarkers;
    std::vector<TDamageMark> mDamageMarks;
    // Seconds the hit marker still shows at the crosshair.
    float mHitMarkerTime = 0.0f;
    // The red flash's strength, and whether its hit came in a vehicle.
    float mDamageLevel = 0.0f;
    bool mHitInVehicle = false;

private:
    friend struct CHUDMarkersProbe;
    gfxScnCam mCamera;
    float mObjectiveVisibilityDistance = 25.0f;
};

}  // namespace GR4
}  // namespace vdl
