// Playback of one animation resource into a shared property table: the
// millisecond clock, the playback state every player kind embeds, the
// pooled player and its counted handle, and the state handle. Times are
// signed 32-bit milliseconds; float to integer conversions truncate.
#pragma once

#include <cstdint>

#include "anm/CBindList.h"
#include "anm/anmHeadChunk.h"
#include "anm/anmTypes.h"
#include "dtl/CRefCount.h"
#include "krt/ptable/CPropTable.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/resFileId.h"

namespace vdl {
namespace anm {

class CCodecMgr;

class CTimeController {
public:
    // Turns `intervals` into sample count - 1 and derives the end time.
    void Init();
    // Advances by `step` at `speed`; returns the overrun past the end in
    // animation time, or 0.
    int32_t Update(int32_t step, float speed);
    // Wraps a clock standing at the end of its playing direction.
    bool Loop();
    // Rescales the time base for `speed` (not 0), keeping the animation time.
    void Adopt(float speed);

    int32_t time = 0;
    int32_t duration = 0;
    uint32_t intervals = 0;
    float speed = 1.0f;
    int32_t endTime = 0;
    float invDuration = 0.0f;
    float invIntervals = 0.0f;
};

class CAnimState {
public:
    // Parameters from `info`; the clock from the resource (a zero clock when
    // the reference is no valid animation).
    void SetClock(const res::CResRef& ref, const anmSourceInfo& info);
    // Looping clock update with overruns fed back as further steps.
    void UpdateTime(int32_t step);
    float SamplePosition() const;
    int32_t AnimTime() const;
    float Progress() const;
    // Adopts the requested speed when it differs and is not 0.
    void AdoptSpeed();
    // Time = clamp(fraction) x end time.
    void SetToAverage(float fraction);
    void SetToSample(float sample);
    void SetToTime(int32_t ms);
    const class CAnimRes* Resource() const;

    float start = 0.0f;
    float speed = 1.0f;
    bool loop = true;
    bool smooth = true;
    CTimeController controller;
    res::CResLock animation;
    anmHeadChunk head;
};

class CAnimPlayer : public dtl::CRefCount {
public:
    using TBinds = CBindList<TBindAnim>;

    CAnimPlayer() = default;
    ~CAnimPlayer() override;
    void DeleteMe() override;

    void SetSource(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info);
    void SetSource(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info, const TBinds& list);
    void SetOutput(const CPropTableConst& table, bool rebindOutput);
    void UpdateTime(int32_t step) { state.UpdateTime(step); }
    void CopyOutput();
    void BlendOutput(float weight);
    bool TestBinding();
    void NotifyPlayerAdd(const TBinds& list);
    void NotifyPlayerRelease(const TBinds& list);
    void CopyFrames(ptable& table, const TBinds& list, float position);
    void CopyBlendFrames(ptable& table, const TBinds& list, float position, float weight);
    CAnimState* GetState() { return &state; }

    // A new player from the library's pool (null without the library).
    static CAnimPlayer* New();

    CAnimState state;
    CPropTableConst output;
    TBinds binds;
    bool rebind = false;
    CCodecMgr* codecs = nullptr;
    int32_t outputStamp = -1;
    float lastSample = -1.0f;

private:
    void WriteOutput(float weight);
};

}  // namespace anm

class anmState;

class anmPlayer {
public:
    anmPlayer() = default;
    anmPlayer(const anmPlayer& other);
    anmPlayer(const res::CResRef& ref, const anmSourceInfo& info);
    anmPlayer(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info);
    anmPlayer(const res::CResRef& ref, const anmSourceInfo& info, const CPropTableConst& table);
    anmPlayer(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info, const CPropTableConst& table);
    anmPlayer& operator=(const anmPlayer& other);
    ~anmPlayer();

    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& info);
    void SetAnimation(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info);
    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& info, const CPropTableConst& table);
    void SetAnimation(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info,
                      const CPropTableConst& table);
    void SetOutput(const CPropTableConst& table);
    CPropTableConst GetOutput() const;
    anmState GetAnimState() const;
    void SetToAverage(float fraction);
    void SetToSample(float sample);
    void SetToTime(int32_t ms);
    void Update(int32_t step);

    bool IsEmpty() const { return mPlayer == nullptr; }
    anm::CAnimPlayer* Get() const { return mPlayer; }

private:
    bool Ensure();
    anm::CAnimPlayer* mPlayer = nullptr;
};

// Reads and steers the state of whatever plays now: a player, a root player
// or a fade queue's active animation. Keeps its owner alive.
class anmState {
public:
    using TGetter = anm::CAnimState* (*)(dtl::CRefCount* owner);

    anmState() = default;
    anmState(const anmState& other);
    anmState(dtl::CRefCount* owner, TGetter getter);
    anmState& operator=(const anmState& other);
    ~anmState();

    resFileId GetFile() const;
    int GetNumSamples() const;
    int GetDuration() const;
    float GetSpeed() const;
    bool GetLoop() const;
    bool GetSmooth() const;
    int GetAnimTime() const;
    float GetAnimAverage() const;
    bool IsFinished() const;
    int GetTimeToEnd() const;
    void SetSpeed(float speed);
    void SetLoop(bool loop);
    void SetSmooth(bool smooth);
    void SetTime(int ms);
    void SetAnimAverage(float fraction);

    dtl::CRefCount* Owner() const { return mOwner; }

private:
    anm::CAnimState* Resolve() const { return mOwner != nullptr && mGetter != nullptr ? mGetter(mOwner) : nullptr; }
    dtl::CRefCount* mOwner = nullptr;
    TGetter mGetter = nullptr;
};

}  // namespace vdl
