// The objectives of a single-player mission: loaded from the level's
// objectives file, activated once the objectives they depend on are
// completed, checked once per level tick, reported to the HUD (messages and
// markers), rolled back by a checkpoint restore, and listed for the GUI by
// the stats provider "objectives". The level owns one manager; its
// operations are virtual so that tests can record the level's calls. Main
// thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "scene/ISceneLevel.h"
#include "scene/TObjective.h"
#include "VdlExt/gui/IStatsProvider.h"
#include "krt/strings/HashString.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

class CHUD;
class CObjectivesMgr;

// Feeds the GUI's objectives list: active objectives in file order, then
// the completed ones, newest first; objectives without a message are left
// out. The list is rebuilt at most once per manager tick.
class CObjectivesStatsProvider : public gui::IStatsProvider {
public:
    using TItem = std::pair<krt::HashString<krt::CHStrMgrCS>, bool>;

    explicit CObjectivesStatsProvider(const CObjectivesMgr& manager);
    uint32_t GetStatCount() override;
    // The translated message of the row; "" for a row outside the list.
    const char* GetStatText(uint32_t row) override;
    int32_t GetTimeStamp() override;
    resFileId GetStatIcon(uint32_t row) override;
    // Reads the list as it stands, without rebuilding it.
    gal::TColor GetStatColor(uint32_t row) override;

private:
    // Its tests read the rows through CObjectivesStatsProviderProbe.
    friend struct CObjectivesStatsProviderProbe;

    void Refresh();

    int32_t mTimeStamp = 0;
    std::vector<TItem> mItems;
    const CObjectivesMgr* mManager;
};

class CObjectivesMgr {
public:
    using TName = TObjective::TName;
    using TClock = uint32_t (*)();

    // Registers the manager's stats provider as "objectives", replacing
    // (not deleting) the one registered before.
    CObjectivesMgr();
    // Takes the provider back when it is still the registered one.
    virtual ~CObjectivesMgr();
    CObjectivesMgr(const CObjectivesMgr&) = delete;
    CObjectivesMgr& operator=(const CObjectivesMgr&) = delete;

    // Loads the objectives file through the level's resource manager and
    // activates the first objectives; false (nothing activated) when the
    // file, its root dictionary or its "objectives" dictionary is missing
    // or an entry fails to load.
    virtual bool Init(ISceneLevel* level, const resFileId& file);
    // The same over an objectives file's root already loaded.
    bool InitFromRoot(ISceneLevel* level, const res::CResLock& root);
    // One level tick: applies a pending checkpoint restore, checks the
    // active objectives in order; true when at least one completed.
    virtual bool Update();
    // Drops the level; objectives and provider stay until destruction.
    virtual void End();

    // Appends one objective per entry of a name-to-definition dictionary, in
    // stored order, stopping (false) at the first entry that fails; those
    // appended before stay. Definitions nested `depth` levels deep.
    static bool LoadObjectives(const res::CResLock& dictionary, TObjective::TList* out, uint32_t depth = 0);
    void ActivateObjectives();
    void DoRestoreCheckPoint();
    // Appends the GUI's list: active objectives (file order), then the
    // completed ones newest first; only those with a message.
    void RetrieveObjectivesToDisplay(std::vector<CObjectivesStatsProvider::TItem>& out) const;

    // A checkpoint restore asks for the objectives' roll-back, applied at
    // the next Update; ignored while the manager is not initialised.
    void SetPendingCheckPoint(int32_t id) {
        if (mInitialised) mPendingCheckPoint = id;
    }
    int32_t GetLastUpdateTime() const { return mLastUpdateTime; }

private:
    // Its tests read the state, the objectives and the provider, and set the
    // clock (the engine's milliseconds by default), through
    // CObjectivesMgrProbe.
    friend struct CObjectivesMgrProbe;

    // The level's HUD; null without a level or before its HUD is known.
    CHUD* Hud() const;

    bool mInitialised = false;
    ISceneLevel* mLevel = nullptr;
    TObjective::TList mObjectives;
    std::vector<const TObjective*> mCompletedObjectives;
    int32_t mLastUpdateTime = 0;
    int32_t mPendingCheckPoint = -1;
    TClock mClock;
    CObjectivesStatsProvider* mProvider = nullptr;
};

}  // namespace GR4
}  // namespace vdl
