// The numbered checkpoints of a single-player level (the level file's
// "checkpoints" array). Reaching one records in the settings store which
// checkpoint of which level was reached, the weapons the player carries and
// the enemies dead by then; loading the level again restores it: earlier
// stages' enemies and the dead go, the player (with its vehicle) and the
// ally stand at its poses, earlier spawn stages are finished, the mission script and the objectives fast-forward and the saved
// weapons come back. The level owns one manager; its operations are virtual
// so that tests can record the level's calls. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "krt/strings/HashString.h"
#include "numeric/GPosQuat.h"
#include "res/CResLock.h"

namespace vdl {
namespace gui {
class CSettings;
}
namespace GR4 {

class ISceneLevel;
class CLogicMap;

// A weapon slot saved with a checkpoint: the settings keys of its weapon
// name and rounds.
struct TWeaponToSave {
    const char* mNameKey;
    const char* mRoundsKey;
    int32_t mSlot;
};
// Slots 0, 1, 3 and 8; ends with a row of null keys.
extern const TWeaponToSave gWeaponsToSave[];

class CCheckPointMgr {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    struct TCheckPoint {
        int32_t mId = -1;
        GPosQuat<float> mPlayer;
        // Zero (position and rotation) when the record gives none.
        GPosQuat<float> mAlly{GVec3<float>(0.0f, 0.0f, 0.0f), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 0.0f)};
        bool mHasAlly = false;
        int32_t mStage = -1;
        TName mPlayerVehicle;

        // False for a missing or invalid "checkpoint", "stage" or "player",
        // or an "ally" that cannot be resolved.
        bool Load(const res::CResLock& record, const CLogicMap& map);
        // An area name of the map's checkpoint areas, or a dictionary of
        // "position" and "rotation"; false for an unknown area or another
        // kind of cell.
        static bool LoadPosQuat(const res::CResLock& node, const CLogicMap& map, GPosQuat<float>& pose);
        void Restore(ISceneLevel& level) const;
    };

    virtual ~CCheckPointMgr() = default;

    // Reads the checkpoint array; false (and unloaded) for anything but a
    // non-empty array of valid records holding an id 0.
    virtual bool Load(const res::CResLock& array, const CLogicMap& map);
    const TCheckPoint* FindCheckPoint(int32_t id) const;
    // Records a reached checkpoint in the settings; `show` asks for the
    // HUD's notice, given only for a new id other than 0.
    virtual void SetCurrentCheckPoint(int32_t id, ISceneLevel& level, bool show);
    // Puts the level into the state of the checkpoint and gives the saved
    // weapons back (not for checkpoint 0 or a vehicle checkpoint).
    virtual void RestoreCheckpoint(int32_t id, ISceneLevel& level);
    // The checkpoint a loading level restores: the level file's own
    // (`levelFileCheckPoint`, -1 when none), else the stored one when it
    // belongs to the current level and sublevel, else 0 (recorded first
    // when the store held none or another level's).
    int32_t ChooseCheckPointToRestore(int32_t levelFileCheckPoint, ISceneLevel& level);

    bool IsLoaded() const { return mLoaded; }

private:
    friend struct CCheckPointMgrProbe;

    bool mLoaded = false;
    std::vector<TCheckPoint> mCheckPoints;
};

// Settings numbers that the user's file may hold: truncated and saturated,
// a negative or non-finite value giving `negative`.
int32_t SettingToIndex(float value, int32_t negative);
uint32_t SettingToCount(float value);

}  // namespace GR4
}  // namespace vdl
