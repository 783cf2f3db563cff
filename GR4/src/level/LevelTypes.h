// Records the level keeps: tick phases, level-of-detail sets, occlusion
// groups and triggers, delayed vulnerabilities and the level file's settings.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/CScnObj.h"
#include "krt/strings/HashString.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace GR4 {

using TLevelStr = krt::HashString<krt::CHStrMgrNS>;

// The phases of one level tick, in the order they run.
enum class ETickPhase : uint32_t {
    CutsceneCheck,
    Vulnerability,
    ElapsedTicks,
    Sounds,
    LogicMap,
    StartFrame,
    Awareness,
    Script,
    Spawns,
    Chatter,
    Intention,
    FrameRotator,
    Physics,
    Collisions,
    Visuals,
    ClearDamage,
    ShotRecords,
    RequestsAndEvents,
    Stages,
    Objectives,
    Camera,
    Hud,
    DestroyEntities,
    Multiplayer,
    Count
};

// Told before each phase of a tick (order tests, per-phase timing).
class ITickPhaseObserver {
public:
    virtual ~ITickPhaseObserver() = default;
    virtual void OnTickPhase(ETickPhase phase) = 0;
};

// One level-of-detail set: objects[i] shown while the squared eye distance
// is below distances[i - 1] (index 0 beyond the last distance).
struct TLOD {
    TLevelStr name;
    GVec3<float> position{0.0f, 0.0f, 0.0f};
    std::vector<gfxScnObj> objects;
    std::vector<float> distances;
    int32_t current = -1;
    bool hidden = false;
};

struct TOcclusionGroup {
    TLevelStr name;
    std::vector<gfxScnObj> objects;
    int32_t count = 0;
    bool hidden = false;
};

struct TOcclusionTrigger {
    GPosQuat<float> pose;
    GVec3<float> halfSize{0.0f, 0.0f, 0.0f};
    std::vector<uint32_t> groups;  // indices into the occlusion groups
};

struct TInvulnerableEntity {
    TLevelStr name;
    bool invulnerable = false;
    uint32_t ticksLeft = 0;
};

struct TColorByDistanceSettings {
    float minDistanceSq = 100.0f;
    float maxDistanceSq = 1600.0f;
    GVec3<float> startColor{0.0f, 0.0f, 0.0f};
    GVec3<float> endColor{1.0f, 1.0f, 1.0f};
};

// What the level file sets beside scenery, geometry and entities.
struct TLevelSettings {
    float lodRatio = 0.125f;
    GVec4<float> ambientColor{0.5f, 0.5f, 0.5f, 1.0f};
    TColorByDistanceSettings additive;
    TColorByDistanceSettings modulate{100.0f, 1600.0f, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    bool contributionEnabled = false;
    float contributionMinDistance = 25.0f;
    float contributionFactor = 0.035f;
    float viewDistance = 0.0f;  // 0: not set
    uint32_t maxEnemiesAlive = 0;
    float killDistance = 30.0f;
    bool removeDroppedWeapons = false;
};

}  // namespace GR4
}  // namespace vdl
