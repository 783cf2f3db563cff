// The waits of a mission script: one class for the thirteen wait types, each
// a test run once per tick while the wait is active that completes (or, for
// a kill by the wrong weapon, cancels) the wait. A test that cannot be made
// (no player, no such area) leaves the wait waiting.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/script/CScriptAction.h"
#include "scene/input/CPlayerInput.h"

namespace vdl {
namespace GR4 {

class ISceneLevel;
class CWeapon;
class CWeaponLibrary;

class CScriptAction_Wait : public CScriptAction {
public:
    // Type indices of the wait type names in the type table.
    enum EWaitType : int32_t {
        eWaitPlayerTrigger = 5,
        eWaitStageAlerted = 6,
        eWaitEntitiesKilled = 7,
        eWaitNoStageAlerted = 8,
        eWaitPlayerInVehicle = 9,
        eWaitSpawnFinished = 10,
        eWaitPlayerWeaponFired = 11,
        eWaitControlUsed = 22,
        eWaitTimer = 30,
        eWaitC4AreaState = 31,
        eWaitNearEntity = 41,
        eWaitPlayerInCover = 43,
        eWaitEnemyInArea = 44,
    };
    // The squared distance from the ally beyond which the player is too far
    // (150 units), and the height difference above which height weighs 3 times.
    static constexpr float kTooFarSq = 22500.0f;
    static constexpr float kHeightWeightAbove = 3.0f;

    // The kill record of "wait_entities_killed": either entity names or a
    // count of kills, and an optional weapon filter (classes and template
    // names). Set at load; the count carries on through a relaunch.
    struct TEntitiesKilled {
        std::vector<TStr> entities;
        int32_t killsWanted = -1;
        // The player's total kills at the previous update; -1 before the first.
        int64_t lastKillTotal = -1;
        std::vector<int32_t> weaponClasses;
        std::vector<TStr> weaponNames;

        // False without "entities" (or with an empty list) and without a
        // "num_killed"; a "weapon" given must add at least one filter.
        bool Load(const res::CResLock& dict, const CWeaponLibrary* weapons);
        // Adds the name as a template name, else as a class name; false when
        // no filter is present afterwards.
        bool LoadWeapons(const TStr& name, const CWeaponLibrary* weapons);
        bool HasFilter() const { return !weaponClasses.empty() || !weaponNames.empty(); }
        bool CheckWeaponIsValid(const CWeapon* weapon) const;
    };

    CScriptAction_Wait() = default;
    // Withdraws the control listener, so a player input that outlives the
    // script never calls a freed wait.
    ~CScriptAction_Wait() override;

    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    // Besides the base's: the control wait registers its listener on
    // entering the active state and withdraws it on entering any other; a
    // timer entering the active state reloads its loaded count.
    void SetState(EState state) override;

    // Called by the player input for events of the registered mask: an event
    // of exactly the recorded control completes an active wait.
    void OnInputEvent(CPlayerInput::EControls control);
    void UpdateControlUsed();
    // Kills the alerted enemies of the listed stages when the player is more
    // than 150 units from the ally (height differences above 3 weigh 3 times).
    void CheckPlayerTooFar();

private:
    // Its tests read the kills it waits for through CScriptAction_WaitProbe.
    friend struct CScriptAction_WaitProbe;

    ISceneLevel* Level() const;
    void TestArea(uint32_t areaType, bool inside);
    void TestStagesAlerted();
    void TestNoStageAlerted();
    void TestEntitiesKilled();
    void TestKillCount();
    void TestPlayerInVehicle();
    void TestPlayerWeaponFired();
    void TestNearEntity();
    void TestEnemyInArea();
    CPlayerInput::TInputListener Listener() { return CPlayerInput::TInputListener(this, &CScriptAction_Wait::OnInputEvent); }
    void StopListening();

    // The area, entity, vehicle, spawn or weapon the wait names.
    TStr mTarget;
    bool mInside = false;
    std::vector<int32_t> mStages;
    TEntitiesKilled mKilled;
    uint32_t mControl = 0;
    float mControlMilliseconds = 0.0f;
    // The player input the control listener goes to; null when the player
    // had no local controller at load.
    CPlayerInput* mInput = nullptr;
    bool mListening = false;
    uint32_t mLoadedTicks = 0;
    uint32_t mTicks = 0;
    uint32_t mC4State = 0;
    float mDistanceSq = 0.0f;
    // "wait_enemy_in_area": the entity that must stand in the area, or "ANY".
    TStr mEntity;
};

}  // namespace GR4
}  // namespace vdl
