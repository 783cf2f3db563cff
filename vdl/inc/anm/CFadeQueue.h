// Cross-fades: the transition queue of waiting animations, the fade weight
// clock, the links of a fade chain (each fading an animation in over the
// chain under it) and the fade queue that activates waiting animations,
// keeps the chain short, writes its output and accumulates its root motion.
#pragma once

#include <cstdint>

#include "anm/CAnimPlayer.h"
#include "anm/CRootPlayer.h"
#include "dtl/svector.h"

namespace vdl {
namespace anm {

class CTransQueue {
public:
    struct TInfo {
        res::CResRef resource;
        anmSourceInfo source;
        anmTransitionInfo transition;
    };

    // Time in ms until the first waiting animation starts; 2147483647 when
    // none waits or the playing animation holds.
    int32_t GetTransitionTime(CAnimState* state) const;
    TInfo GetTimeCorrection(const TInfo& entry, CAnimState* state) const;
    void CorrectTransTime(TInfo& entry, CAnimState* state) const;
    void CorrectFadeTime(TInfo& entry, CAnimState* state) const;
    void Append(const res::CResRef& resource, const anmSourceInfo& source, const anmTransitionInfo& transition);

    dtl::svector<TInfo> waiting;
    int32_t maxBlendTime = 2147483647;
    int32_t maxTransitionTime = 2147483647;
};

class CFadeController {
public:
    CFadeController() = default;
    CFadeController(float start, uint32_t delayMs, uint32_t fadeMs);
    CFadeController(const anmTransitionInfo& transition, const res::CResRef& ref);

    int32_t Update(int32_t step, float speed);
    float Weight() const;
    bool Complete() const { return time == endTime && fadeTime > 0; }

    float startWeight = 0.0f;
    float weightRate = 0.0f;
    float speed = 1.0f;
    int32_t fadeTime = 0;
    int32_t delay = 0;
    int32_t endTime = 0;
    int32_t time = 0;
};

class CFadePlayer;

class CFadeQueueBase {
public:
    using TNotify = void (*)(void* context, CFadePlayer* player);

    CFadeQueueBase();
    // Adds one step of root motion: rotation = rotation x t.rotation,
    // position += M t.position, M = M R(t.rotation), with M the matrix before
    // the step. Neither is renormalised.
    void Accumulate(const TTransform& t);

    numeric::TQuaternion<float> rootRotation;
    float rootMatrix[9];
    GVec3<float> rootPosition;
    CPropTable output;
    uint32_t maxFadePlayers = 3;
    TNotify onActivate = nullptr;
    TNotify onRelease = nullptr;
    void* notifyContext = nullptr;
};

class CFadePlayer {
public:
    CFadePlayer() = default;
    ~CFadePlayer();
    CFadePlayer(const CFadePlayer&) = delete;
    CFadePlayer& operator=(const CFadePlayer&) = delete;

    bool Init(CFadeQueueBase* base, const res::CResRef& ref, const anmSourceInfo& source,
              const anmTransitionInfo& transition, const CPropTable& table, CFadePlayer* previous);
    void UpdateTime(int32_t step, TTransform& t);
    void UpdateOutput();
    void GetRootOutput(TTransform& t);
    void SetOutput(const CPropTable& table);
    bool IsFinished() const;
    int32_t GetSynchroTime() const;
    CAnimState* GetState() { return player != nullptr ? player->GetState() : nullptr; }
    void RemoveNext();
    void End();

    static CFadePlayer* New();
    static void Delete(CFadePlayer* player);

    CAnimPlayer* player = nullptr;
    CRootPlayerBase* root = nullptr;
    CFadePlayer* next = nullptr;
    CFadeController fade;
    CFadeQueueBase* queue = nullptr;
};

class CFadeQueue : public dtl::CRefCount {
public:
    CFadeQueue() = default;
    ~CFadeQueue() override;

    void SetOutput(const CPropTable& table);
    void Update(int32_t step);
    void UpdateTime(int32_t step);
    void UpdateTime(int32_t step, TTransform& t);
    void UpdateOutput();
    int32_t GetSynchroTime();
    void ActiveNext();
    void CancelActive();
    void PrunePlayers();
    CAnimState* GetState() { return active != nullptr ? active->GetState() : nullptr; }
    bool IsFinished() const;
    uint32_t GetNumActive() const;
    uint32_t GetNumSources() const { return GetNumActive() + transitions.waiting.size(); }

    CFadeQueueBase base;
    CTransQueue transitions;
    CFadePlayer* active = nullptr;
};

}  // namespace anm

class anmQueue {
public:
    anmQueue() = default;
    explicit anmQueue(anm::CFadeQueue* queue);
    anmQueue(const anmQueue& other);
    anmQueue& operator=(const anmQueue& other);
    ~anmQueue();

    void SetMaxBlendTime(int ms);
    int GetMaxBlendTime() const;
    void SetMaxTransitionTime(int ms);
    int GetMaxTransitionTime() const;
    void SetMaxFadePlayers(unsigned int count);
    unsigned int GetMaxFadePlayers() const;
    unsigned int GetNumWaiting() const;
    unsigned int GetNumActive() const;
    unsigned int GetNumSources() const;
    bool IsEmpty() const;
    void CancelWaiting();
    void CancelActive();
    void Cancel();
    anmState GetAnimState() const;
    anm::CFadeQueue* Get() const { return mQueue; }

private:
    anm::CFadeQueue* mQueue = nullptr;
};

}  // namespace vdl
