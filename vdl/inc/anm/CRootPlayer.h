// Root motion of character animations: the root transform of a playback
// state relative to an offset that re-basing moves to the current sample, so
// that successive evaluations give the motion since the last re-base.
#pragma once

#include <cstdint>

#include "anm/CAnimPlayer.h"
#include "anm/anmTypes.h"

namespace vdl {
namespace anm {

class CRootPlayerBase : public dtl::CRefCount {
public:
    CRootPlayerBase();

    bool UpdateBinding(const CAnimState& state);
    const TTransform& GetOutput(const CAnimState& state);
    TTransform Synchronize(CAnimState& state);
    TTransform BlendOutput(const CAnimState& state, const TTransform& t, float weight);
    TTransform Synchronize(CAnimState& state, const TTransform& t, float weight);
    void ResetOffset();

    float lastSample = -1.0f;
    TTransform output;
    numeric::TQuaternion<float> offsetRotation;
    float offsetMatrix[9];
    GVec3<float> offsetPosition;
    anmHeadChunk head;
    uint32_t positionIndex = 0;
    uint32_t rotationIndex = 0;
    uint32_t scaleIndex = 0;
    bool bound = false;

private:
    // Builds providers 0..2 at the state's position; false when a root
    // channel lies outside its frame.
    bool Sample(const CAnimState& state, float position, GVec3<float>& v, numeric::TQuaternion<float>& r,
                GVec3<float>& s);
    void Rebase(CAnimState& state);
};

class CRootPlayer : public CRootPlayerBase {
public:
    CRootPlayer() = default;
    ~CRootPlayer() override;
    void DeleteMe() override;
    void SetSource(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info);
    void UpdateTime(int32_t step) { state.UpdateTime(step); }
    CAnimState* GetState() { return &state; }
    static CRootPlayer* New();

    CAnimState state;
    CCodecMgr* codecs = nullptr;
};

}  // namespace anm

class anmRoot {
public:
    anmRoot() = default;
    anmRoot(const anmRoot& other);
    anmRoot(const res::CResRef& ref, const anmSourceInfo& info);
    anmRoot(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info);
    anmRoot& operator=(const anmRoot& other);
    ~anmRoot();

    void SetAnimation(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info);
    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& info);
    anm::TTransform GetOutput();
    anm::TTransform SetToAverage(float fraction);
    anm::TTransform SetToSample(float sample);
    anm::TTransform SetToTime(int32_t ms);
    anm::TTransform Update(int32_t step);
    anmState GetAnimState() const;
    bool IsEmpty() const { return mPlayer == nullptr; }

private:
    anm::CRootPlayer* mPlayer = nullptr;
};

}  // namespace vdl
