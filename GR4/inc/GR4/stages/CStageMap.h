// The level's stages: numbered oriented boxes along the player's way, each
// with an alertness that only rises (1 asleep, 2 awake, 3 alerted) and a
// counter of living enemies. A listener (the level) hears every stage that
// wakes or is alerted, synchronously, from the call that caused it.
#pragma once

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

    struct TStage {
        int32_t mAlertness = 1;
        GPosQuat<float> mPose;
        GVec3<float> mHalfSize;
        uint32_t mNumber = 0;
        uint32_t mAliveEnemies = 0;
        // False for the empty records that fill gaps in the numbering.
        bool mDefined = false;
    };

    // Stage numbers above this are refused (a file's number grows the array).
    static constexpr uint32_t kMaxStage = 255;

    virtual ~CStageMap() = default;

    void SetListener(ICallbacks* listener) { mListener = listener; }
    // Writes the record of that number, growing the array with empty records;
    // false (nothing changed) for a number above kMaxStage.
    bool AddStage(uint32_t number, const GPosQuat<float>& pose, const GVec3<float>& halfSize);
    // 1 for a number outside the array.
    virtual int32_t GetStageAlertness(int32_t number) const;
    // The stage whose box holds the point (the first in number order), -1 when none.
    virtual int32_t GetStageIndex(const GVec3<float>& position) const;
    // Wakes every stage (below 3) whose box holds the point, and the next one.
    virtual void CheckEnterStage(const GVec3<float>& position);
    // An enemy of that stage was alerted: the stage is alerted, the next one wakes.
    virtual void EntityAlerted(int32_t number);
    // Raises a stage to that alertness (never lowers it), with the listener calls.
    void SetStageAlertness(int32_t alertness, int32_t number);
    virtual void ClearAliveAIInStages();
    virtual void AddAliveAIToStage(int32_t number);

    // Drops every stage; the listener stays.
    void Clear() { mStages.clear(); }
    uint32_t GetStageCount() const { return uint32_t(mStages.size()); }
    // Null for a number outside the array.
    const TStage* GetStage(int32_t number) const;

private:
    TStage* Find(int32_t number);
    void Awaken(uint32_t number);
    void WakeNext(uint32_t number);

    std::vector<TStage> mStages;
    ICallbacks* mListener = nullptr;
};

}  // namespace GR4
}  // namespace vdl
