/*
 * Runs a level's objectives: loads them from a resource, activates those that are ready, checks
 * the active ones and shows them on the HUD and in the stats view. Init or InitFromRoot sets the
 * level and fills mObjectives; each Update then stamps the time, applies a pending checkpoint,
 * checks for completions and activates what these make ready. The stats provider keeps a copy of
 * the display list and rebuilds it when the manager's stamp is newer than its own. mObjectives
 * owns the objectives, while mCompletedObjectives holds plain pointers to them in order of
 * completion, so an objective must not be destroyed while it is listed there.
 */
#include "scene/CObjectivesMgr.h"
#include "ids/GIDs.h"

#include <cstdio>

#include "core/CSingleton.h"
#include "core/GameLog.h"
#include "core/CGameEngine.h"
#include "scene/CWorldServices.h"
#include "scene/ISceneLevel.h"
#include "scene/CHUD.h"
#include "VdlExt/gui/CStatsView.h"
#include "gui/CTranslate.h"
#include "krt/time/Clock.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"

namespace vdl {
namespace GR4 {

namespace {

// Built on the first call, so no string is interned during static initialisation. Registering,
// looking up and unregistering all go through this one name.
const gui::IStatsProvider::TStr& ProviderName() {
    static const TGID name("objectives");
    return name;
}

const char* const kCompletedIcon = "gui/tex/gr4_objectives_ingame_white_minibox.tex";
const char* const kActiveIcon = "gui/tex/gr4_objectives_ingame_yellow_minibox.tex";

}  // namespace

// ---------------------------------------------------------------- provider

CObjectivesStatsProvider::CObjectivesStatsProvider(const CObjectivesMgr& manager)
    : mTimeStamp(manager.GetLastUpdateTime()), mManager(&manager) {
    mManager->RetrieveObjectivesToDisplay(mItems);
}

void CObjectivesStatsProvider::Refresh() {
    const int32_t updated = mManager->GetLastUpdateTime();
    // Update moves the stamp whether or not an objective changed, so the list is rebuilt at most
    // once a stamp however many getters are called.
    if (updated > mTimeStamp) {
        mTimeStamp = updated;
        mItems.clear();
        mManager->RetrieveObjectivesToDisplay(mItems);
    }
}

uint32_t CObjectivesStatsProvider::GetStatCount() {
    Refresh();
    return uint32_t(mItems.size());
}

const char* CObjectivesStatsProvider::GetStatText(uint32_t row) {
    Refresh();
    if (row >= mItems.size()) return "";
    CGameEngine* engine = CGameEngine::Existing();
    // Without an engine or a translator the untranslated message key is shown.
    if (engine == nullptr || engine->mTranslate == nullptr) return mItems[row].first.GetText();
    return engine->mTranslate->Translate(mItems[row].first.GetText());
}

int32_t CObjectivesStatsProvider::GetTimeStamp() {
    Refresh();
    return mTimeStamp;
}

resFileId CObjectivesStatsProvider::GetStatIcon(uint32_t row) {
    Refresh();
    // A row past the end counts as not completed and gets the active icon; GetStatColor treats it
    // the same way.
    const bool completed = row < mItems.size() && mItems[row].second;
    return resFileId(completed ? kCompletedIcon : kActiveIcon);
}

gal::TColor CObjectivesStatsProvider::GetStatColor(uint32_t row) {
    const bool completed = row < mItems.size() && mItems[row].second;
    return completed ? gal::TColor(1.0f, 1.0f, 1.0f, 1.0f) : gal::TColor(0.95f, 0.8f, 0.2f, 1.0f);
}

// ---------------------------------------------------------------- manager

CObjectivesMgr::CObjectivesMgr() : mClock(&krt::time::GetCurrentMili) {
    // The provider's constructor calls back into this manager for its stamp and its list. That
    // works in the constructor's body, where the members are already constructed.
    mProvider = new CObjectivesStatsProvider(*this);
    gui::CStatsView::RegisterProvider(ProviderName(), mProvider);
}

CObjectivesMgr::~CObjectivesMgr() {
    mObjectives.clear();
    // Unregisters only while the name still leads to this provider, as another manager may have
    // registered its own since. It comes before the delete so that the registry isn't left with a
    // dead pointer.
    if (gui::FindStatsProvider(ProviderName()) == mProvider) {
        gui::CStatsView::UnregisterProvider(ProviderName());
    }
    delete mProvider;
    mCompletedObjectives.clear();
    mLevel = nullptr;
}

// Null before a level is set and after End, so callers test the result.
CHUD* CObjectivesMgr::Hud() const { return mLevel != nullptr ? mLevel->GetWorldServices().mHud : nullptr; }

bool CObjectivesMgr::Init(ISceneLevel* level, const resFileId& file) {
    if (level == nullptr || level->GetResManager() == nullptr) {
        mInitialised = false;
        return false;
    }
    const res::CResRef ref = res::CResIdQNT<res::CBinRes>(file, level->GetResManager()).Load();
    return InitFromRoot(level, res::CResLock(ref));
}

bool CObjectivesMgr::InitFromRoot(ISceneLevel* level, const res::CResLock& root) {
    mInitialised = true;
    // Set before the root is checked, so the level stays stored even when the root is refused.
    mLevel = level;
    if (mLevel == nullptr || root.Type() != res::eDict) {
        mInitialised = false;
        return false;
    }
    const res::CResLock objectives = root(TName("objectives"));
    if (objectives.Type() != res::eDict) {
        mInitialised = false;
        return false;
    }
    mInitialised = LoadObjectives(objectives, &mObjectives);
    if (mInitialised) ActivateObjectives();
    return mInitialised;
}

// Appends to `out`. A missing or empty dictionary is a success that adds nothing; an objective
// that can't be created ends the load with false, and those before it stay in the list.
bool CObjectivesMgr::LoadObjectives(const res::CResLock& dictionary, TObjective::TList* out, uint32_t depth) {
    if (!dictionary.IsOk() || dictionary.Type() != res::eDict || dictionary.Size() == 0 || out == nullptr) {
        return out != nullptr;
    }
    for (uint32_t i = 0; i < dictionary.Size(); ++i) {
        const TName name = dictionary.DictKey(i).AsStrId(TName());
        std::unique_ptr<TObjective> objective = TObjective::Create(name, dictionary.DictVal(i), depth);
        if (objective == nullptr) return false;
        out->push_back(std::move(objective));
    }
    return true;
}

void CObjectivesMgr::ActivateObjectives() {
    for (std::unique_ptr<TObjective>& objective : mObjectives) {
        if (objective->mActive || objective->mCompleted) continue;
        // Each objective is judged against the whole list, in which those activated earlier in
        // this pass already count as active.
        if (objective->IsReadyToActivate(mObjectives)) {
            objective->SetActive(true);
            if (CHUD* hud = Hud()) objective->UpdateHUD(mLevel, *hud, 0);
        }
    }
}

bool CObjectivesMgr::Update() {
    mLastUpdateTime = int32_t(mClock());
    if (mPendingCheckPoint != -1) {
        if (CHUD* hud = Hud()) {
            // Cleared before the restore, because the activation at its end puts the HUD entries
            // of the active objectives back; clearing afterwards would wipe them.
            hud->Markers().ClearObjectiveMarkers();
            hud->ClearObjectiveMsgs();
        }
        DoRestoreCheckPoint();
        // Reset only now, as DoRestoreCheckPoint reads it.
        mPendingCheckPoint = -1;
    }
    if (mObjectives.empty()) return false;
    bool completedAny = false;
    for (std::unique_ptr<TObjective>& objective : mObjectives) {
        bool changed = false;
        if (objective->mActive && objective->CheckCompleted(mLevel, changed)) {
            objective->mCompleted = true;
            objective->SetActive(false);
            mCompletedObjectives.push_back(objective.get());
            completedAny = true;
            std::printf("objective %s completed at tick %u\n", objective->mName.GetText(),
                        mLevel == nullptr ? 0u : mLevel->GetElapsedTicks());
            GameLog("objective %s completed", objective->mName.GetText());
        }
        // Reached for an objective completed just above as well, so its HUD entry is updated after
        // its state has changed.
        if (changed) {
            if (CHUD* hud = Hud()) objective->UpdateHUD(mLevel, *hud, 0);
        }
    }
    // Done after the loop, so a newly activated objective is first checked in the next Update,
    // wherever it stands in the list.
    if (completedAny) ActivateObjectives();
    return completedAny;
}

void CObjectivesMgr::DoRestoreCheckPoint() {
    mCompletedObjectives.clear();
    for (std::unique_ptr<TObjective>& objective : mObjectives) {
        objective->SetActive(false);
        objective->mCompleted = false;
        objective->ResetProgress();
    }
    // List order decides what lies before the checkpoint: with checkpoints 1, 1, 2, 3 and 2
    // pending, the first two become completed and the rest wait for activation. If no objective
    // has the pending number, all end up completed.
    for (std::unique_ptr<TObjective>& objective : mObjectives) {
        if (objective->mCheckPoint == mPendingCheckPoint) break;
        objective->mCompleted = true;
        objective->SetActive(false);
        mCompletedObjectives.push_back(objective.get());
    }
    ActivateObjectives();
}

void CObjectivesMgr::RetrieveObjectivesToDisplay(std::vector<CObjectivesStatsProvider::TItem>& out) const {
    using TKey = krt::HashString<krt::CHStrMgrCS>;
    // Active objectives come first, then the completed ones from newest to oldest: with A and then
    // B completed and C active, the list is C, B, A. Objectives without a message are left out.
    for (const std::unique_ptr<TObjective>& objective : mObjectives) {
        if (objective->mActive && !objective->mCompleted && !objective->mMessage.IsEmpty()) {
            out.emplace_back(TKey(objective->mMessage.GetText()), false);
        }
    }
    for (auto it = mCompletedObjectives.rbegin(); it != mCompletedObjectives.rend(); ++it) {
        if (!(*it)->mMessage.IsEmpty()) out.emplace_back(TKey((*it)->mMessage.GetText()), (*it)->mCompleted);
    }
}

// Drops just the level, which also makes Hud() null. The objectives stay, so the stats view can go
// on listing them.
void CObjectivesMgr::End() { mLevel = nullptr; }

}  // namespace GR4
}  // namespace vdl
