// The level's stages: numbered oriented boxes along the player's way, each
// with an alertness that only rises (1 asleep, 2 awake, 3 alerted) and a
// counter of living enemies. A listener (the level) hears every stage that
// wakes or is alerted, synchronously, from the call that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CStageMap {
public:
    class ICallbacks {
    public:
        virtual ~ICallbacks() = default;
        virtual void OnStageAwaken(uint32_t stage) = 0;
        virtual void OnStageAlerted(uint32_t stage) = 0;
    };

    // One slot: stage n's first box sits in slot n; every further box of the
    // same number is appended at the end and carries that number. Empty slots
    // (alertness 0) fill gaps in the numbering.
    struct TStage {
        int32_t mAlertness = 0;
        GPosQuat<float> mPose;
        GVec3<float> mHalfSize;
        uint32_t mNumber = 0;
        uint32_t mAliveEnemies = 0;
        // False for the empty slots.
        bool mDefined = false;
    };

    // Stage numbers above this are refused (a file's number grows the array).
    static constexpr uint32_t kMaxStage = 255;

    virtual ~CStageMap() = default;

    void SetListener(ICallbacks* listener) { mListener = listener; }
    // Adds one box of a stage (sleeping); false (nothing changed) for a number
    // above kMaxStage.
    bool AddStage(uint32_t number, const GPosQuat<float>& pose, const GVec3<float>& halfSize);
    // 1 (sleeping) for a number outside the array, 0 for an empty slot.
    virtual int32_t GetStageAlertness(int32_t number) const;
    bool IsStageAlerted(int32_t number) const { return GetStageAlertness(number) == 3; }
    // The number of the first box holding the point, else of the box whose
    // centre is nearest (the lower slot on a tie); -1 when there is no stage.
    virtual int32_t GetStageIndex(const GVec3<float>& position) const;
    // The player at that point wakes the stage of every box holding it (below
    // alerted) and the stage after it.
    virtual void CheckEnterStage(const GVec3<float>& position);
    // An enemy of that stage was alerted: the stage is alerted, the next one
    // wakes. -1 and unknown numbers do nothing.
    virtual void EntityAlerted(int32_t number);
    void AlertStage(int32_t number, bool) { EntityAlerted(number); }
    // Raises a stage to that alertness (never lowers it) with the listener
    // calls; the next stage is left as it is.
    void SetStageAlertness(int32_t alertness, int32_t number);
    virtual void ClearAliveAIInStages();
    virtual void AddAliveAIToStage(int32_t number);
    // 0 for a number outside the array.
    uint32_t GetAliveAIInStage(int32_t number) const;

    // Drops every stage; the listener stays.
    void Clear() { mStages.clear(); }
    uint32_t GetStageCount() const { return uint32_t(mStages.size()); }
    // The slot of that index; null outside the array.
    const TStage* GetStage(int32_t number) const;

    // Whether the oriented box of a slot holds the point (faces included).
    static bool Holds(const TStage& stage, const GVec3<float>& position);

private:
    TStage* Find(int32_t number);
    // Wakes the stage of slot `next` when that slot sleeps.
    void WakeSlot(size_t next);

    std::vector<TStage> mStages;
    ICallbacks* mListener = nullptr;
};

}  // namespace GR4
}  // namespace vdl
