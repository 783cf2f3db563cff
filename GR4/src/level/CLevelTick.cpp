#include <cstdio>

#include "GR4/level/CLevelImpl.h"
#include "GR4/entity/CEntityState.h"

namespace vdl {
namespace GR4 {

namespace {

const char* const kPhaseNames[] = {
    "cutscene check", "vulnerability", "elapsed ticks", "sounds", "logic map", "start frame",
    "awareness", "script", "spawns", "chatter", "intention", "frame rotator",
    "physics", "collisions", "visuals", "clear damage", "shot records", "requests and events",
    "stages", "objectives", "camera", "HUD", "destroy entities", "multiplayer",
};
static_assert(sizeof(kPhaseNames) / sizeof(kPhaseNames[0]) == size_t(ETickPhase::Count),
              "one name a phase");

}  // namespace

const char* TickPhaseName(ETickPhase phase) {
    return phase < ETickPhase::Count ? kPhaseNames[uint32_t(phase)] : "";
}

void CLevelImpl::RunPhase(ETickPhase phase) const {
    if (mPhaseObserver != nullptr) {
        mPhaseObserver->OnTickPhase(phase);
    }
}

// The phases the level has no service for yet (script, spawns, chatter,
// frame rotator, objectives, HUD, multiplayer) are announced and do nothing. Phases that need the player
// are skipped while the level has none; the others keep running.
void CLevelImpl::OnTick() {
    RunPhase(ETickPhase::CutsceneCheck);
    RunPhase(ETickPhase::Vulnerability);
    UpdateEntitiesVulnerability();
    RunPhase(ETickPhase::ElapsedTicks);
    ++mElapsedTicks;
    RunPhase(ETickPhase::Sounds);
    GenerateSounds();
    RunPhase(ETickPhase::LogicMap);
    if (mPlayer != nullptr) {
        mLogicMap->Update(CEntity(mPlayer).GetState().GetPhyPosQuat().mPos);
    }
    RunPhase(ETickPhase::StartFrame);
    EntityPhase(ETickPhase::StartFrame);
    RunPhase(ETickPhase::Awareness);
    EntityPhase(ETickPhase::Awareness);
    DoVisibilityChecks();
    RunPhase(ETickPhase::Script);
    RunPhase(ETickPhase::Spawns);
    RunPhase(ETickPhase::Chatter);
    RunPhase(ETickPhase::Intention);
    EntityPhase(ETickPhase::Intention);
    RunPhase(ETickPhase::FrameRotator);
    RunPhase(ETickPhase::Physics);
    EntityPhase(ETickPhase::Physics);
    RunPhase(ETickPhase::Collisions);
    CheckCollisions();
    CheckLogicMapCollisions();
    RunPhase(ETickPhase::Visuals);
    EntityPhase(ETickPhase::Visuals);
    RunPhase(ETickPhase::ClearDamage);
    EntityPhase(ETickPhase::ClearDamage);
    RunPhase(ETickPhase::ShotRecords);
    ResetShotRecords();
    RunPhase(ETickPhase::RequestsAndEvents);
    EntityPhase(ETickPhase::RequestsAndEvents);
    RunPhase(ETickPhase::Stages);
    UpdateStages();
    RunPhase(ETickPhase::Objectives);
    RunPhase(ETickPhase::Camera);
    RunPhase(ETickPhase::Hud);
    RunPhase(ETickPhase::DestroyEntities);
    DestroyEntities();
    RunPhase(ETickPhase::Multiplayer);
}

void CLevelImpl::OnFrame(int32_t milliseconds, float fraction) {
    mGameClock += milliseconds;
    mFrameFraction = fraction;
    if (mPaused) {
        return;
    }
    // Level of detail of the entities by their distance to the player.
    EntityFramePhase(2);
    const float seconds = float(milliseconds) * 0.001f;
    mPlayerScene.Update(seconds);
    mScene.Update(seconds);
    EntityFramePhase(0);
    // The camera at the player's eye, then the scenery's level of detail.
    CameraOnFrame();
    EntityFramePhase(1);
    if (mFX != nullptr) {
        UpdateFXManager();
    } else {
        UpdateOcclusionGroups();
    }
    if (mSkydome.Get() != nullptr) {
        gfxScnFrame(mSkydome.Get()).SetPos(mCameraPos);
    }
}

void CLevelImpl::Pause(uint32_t /*nowMs*/) { mPaused = true; }

void CLevelImpl::UnPause(uint32_t /*nowMs*/) { mPaused = false; }

}  // namespace GR4
}  // namespace vdl
