// Script actions that put characters into and out of vehicles and drive
// vehicles: the player boards a named vehicle, a character leaves its
// vehicle, a vehicle's top speed is scaled, and a character's vehicle is
// driven along a rails path of the logic map.
#pragma once

#include <cstdint>

#include "entity/CEntity.h"
#include "entity/LogicMapTypes.h"
#include "scene/script/CScriptAction.h"

namespace vdl {
namespace GR4 {

// "enter_vehicle".
class CScriptAction_EnterVehicle : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    TStr mVehicle;
    bool mHeal = false;
    bool mStartupSound = false;
};

// "leave_vehicle".
class CScriptAction_LeaveVehicle : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    TStr mCharacter{"player"};
};

// "set_vehicle_speed".
class CScriptAction_SetVehicleSpeed : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    TStr mCharacter;
    float mFactor = 1.0f;
};

// "follow_rails": the character's vehicle drives node after node along the
// rails path, from the end nearer to it at the first start.
class CScriptAction_FollowRails : public CScriptAction {
public:
    enum EDirection : int32_t { eNotChosen = 0, eForward = 1, eBackward = 2 };

    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void SetState(EState state) override;
    void OnEntityDeath(const CEntity& entity) override;

    // Finds the character and its vehicle, chooses the direction once and
    // sets the vehicle's rails flag; false without character or vehicle.
    bool ReadyToBegin();
    // One tick's drive toward the current node.
    void UpdateFollowingRails();

private:
    // Its tests read the ride's phase, direction, node and path through
    // CScriptAction_FollowRailsProbe.
    friend struct CScriptAction_FollowRailsProbe;

    const TPath* mPath = nullptr;
    TStr mCharacterName;
    CEntity mCharacter;
    int32_t mPhase = -1;
    int32_t mDirection = eNotChosen;
    int32_t mNode = 0;
};

}  // namespace GR4
}  // namespace vdl
