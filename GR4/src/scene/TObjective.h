// The objectives of a mission, of three kinds: "trigger" (reach trigger
// areas of the logic map in order), "multiple" (sub-objectives completed
// one after the other) and "script" (named actions of the level's mission
// script have completed). Built from an objectives file's definitions by
// Create; the objectives manager owns them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/ISceneLevel.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

class CHUD;

class TObjective {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TList = std::vector<std::unique_ptr<TObjective>>;

    enum EKind : int32_t { eKindNone = -1, eKindTrigger = 0, eKindMultiple = 1, eKindScript = 2 };
    // Nesting of "multiple" objectives: definitions deeper than this many
    // levels (the top level counted as 1) fail to load.
    static constexpr uint32_t kMaxDepth = 8;

    virtual ~TObjective() = default;
    // True once the objective is done; sets `changed` when the HUD should be
    // told (progress inside the objective or its completion).
    virtual bool CheckCompleted(ISceneLevel* level, bool& changed) = 0;
    // True when every condition names a completed objective of `objectives`;
    // true without conditions; false for an empty list with conditions.
    virtual bool IsReadyToActivate(const TList& objectives) const;
    // Reads the definition; `depth` is the nesting level of this objective
    // (0 at the top).
    virtual bool Load(const res::CResLock& definition, uint32_t depth);
    // The objective's message (while it has one) and its marker.
    virtual void UpdateHUD(ISceneLevel* level, CHUD& hud, uint32_t depth);
    virtual void SetActive(bool active) { mActive = active; }
    // Back to the progress of a fresh load (a checkpoint roll-back), so that
    // an objective made active again is played again.
    virtual void ResetProgress() {}

    // The objective of the definition's "type", loaded; null for an unknown
    // type, a definition that fails to load or one nested too deep.
    static std::unique_ptr<TObjective> Create(const TName& name, const res::CResLock& definition, uint32_t depth);

    TName mName;
    EKind mKind = eKindNone;
    TName mMessage;  // "msg"; empty: no message
    bool mActive = false;
    bool mCompleted = false;
    int32_t mCheckPoint = -1;
    bool mHideDiamond = false;
    std::vector<TName> mConditions;
};

// Reach the trigger areas of "trigger" (one name or a non-empty array of
// names) in file order.
class TObjectiveTrigger : public TObjective {
public:
    bool CheckCompleted(ISceneLevel* level, bool& changed) override;
    bool Load(const res::CResLock& definition, uint32_t depth) override;
    void UpdateHUD(ISceneLevel* level, CHUD& hud, uint32_t depth) override;
    void ResetProgress() override { mAreas = mAllAreas; }

    std::vector<TName> mAllAreas;
    std::vector<TName> mAreas;  // still to reach, next first
};

// The nested "objectives", completed in order.
class TObjectiveMultiple : public TObjective {
public:
    bool CheckCompleted(ISceneLevel* level, bool& changed) override;
    bool Load(const res::CResLock& definition, uint32_t depth) override;
    void UpdateHUD(ISceneLevel* level, CHUD& hud, uint32_t depth) override;
    void SetActive(bool active) override;
    void ResetProgress() override;

    TList mObjectives;
};

// The actions of "actions" (each name once) have completed in the level's
// main script; the marker stands at "area", else follows "entity".
class TObjectiveScript : public TObjective {
public:
    bool CheckCompleted(ISceneLevel* level, bool& changed) override;
    bool Load(const res::CResLock& definition, uint32_t depth) override;
    void UpdateHUD(ISceneLevel* level, CHUD& hud, uint32_t depth) override;
    void ResetProgress() override {
        for (TAction& action : mActions) action.mDone = false;
    }

    TName mEntity;
    TName mArea;
    struct TAction {
        TName mName;
        bool mDone = false;
    };
    std::vector<TAction> mActions;
};

}  // namespace GR4
}  // namespace vdl
