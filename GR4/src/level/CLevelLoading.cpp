/*
 * Loads a level in slices: Step runs the part that mStep selects and returns, so the caller can
 * draw before the next call. Start hands in the level file's root, which the later steps read by
 * entry name until step 4 lets it go. The order matters: the parser yields the scene group that
 * batching walks, and the entities join the stages before the script loads and a checkpoint is
 * restored. A script, cutscene or checkpoint entry that is absent or can't be used doesn't hold
 * the steps back.
 */
#include "level/CLevelLoading.h"

#include <cstdio>
#include <strings.h>
#include <vector>

#include "core/CGameEngine.h"
#include "core/CSingleton.h"
#include "core/GameLog.h"
#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "level/CLevelImpl.h"
#include "level/CSceneParser.h"
#include "progress/CStatsProvider.h"
#include "utils/DataReaders.h"
#include "gal/CRenderAPI.h"
#include "gfx/CAPI.h"
#include "gfx/CDefaultRenderService.h"
#include "gfx/CStaticBatches.h"
#include "krt/dbg/Notify.h"
#include "krt/stats/Stats.h"
#include "res/CResManager.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CLevel::TStr;

}  // namespace

CLevelLoading::CLevelLoading(CLevelImpl& level) : mLevel(level) {}

CLevelLoading::~CLevelLoading() = default;

// Resets the counters but leaves an earlier parser and batches in place; steps 0 and 2 replace
// them.
void CLevelLoading::Start(const res::CResLock& level) {
    mLoading = true;
    mStep = 0;
    mFrames = 0;
    mResource = level;
}

bool CLevelLoading::Step() {
    // Counts calls, not steps: a parse that takes two calls in step 1 gives 1 + 2 + 1 + 1 + 1 = 6
    // frames in step 4's log line.
    if (mLoading) {
        ++mFrames;
    }
    switch (mStep) {
        case 0:
            mParser.reset(new CSceneParser(&mLevel, mLevel.GetResManager(), mResource));
            // The result isn't looked at here. Even a parse that ended at once gets another call
            // in step 1, which alone decides when to move on.
            mParser->Parse();
            mStep = 1;
            return false;
        case 1:
            // Any result but 1 keeps the load in this step, and the next call parses on.
            if (mParser->Parse() == 1) {
                mStep = 2;
            }
            return false;
        case 2: {
            // The group has to be taken before the parser is destroyed, and set on the level
            // before the walk below and BatchScenery, which both read it back through
            // GetLevelGroup.
            mLevel.SetLevelGroup(mParser->TakeSceneGroup());
            mParser.reset();
            const gfxScnGrp group = mLevel.GetLevelGroup();
            if (!group.IsEmpty()) {
                for (gfxScnFrame f = group.FirstFrame(); f.Get() != nullptr; f = group.NextFrame(f)) {
                    // Compares 15 characters, the literal's whole length, without regard to case,
                    // so gr4_pr_ammoboxa_02 matches as well. The type is tested first because the
                    // cast below holds only for an object frame.
                    if (f.GetType() == gfx::CScnFrame::eObject &&
                        strncasecmp(f.GetName().GetText(), "GR4_PR_AMMOBOXA", 15) == 0) {
                        mLevel.AddBlinkingToObject(gfxScnObj(static_cast<gfx::CScnObj*>(f.Get())));
                    }
                }
            }
            // Runs once the parser is gone, so that what it alone still held can be freed.
            CollectGarbage();
            BatchScenery();
            for (CEntityImpl* entity = mLevel.GetEntities().First(); entity != nullptr; entity = entity->mNext) {
                mLevel.GetStages().AddEntity(entity, -1);
            }
            mLevel.LoadSpawns();
            LoadScript();
            mStep = 3;
            return false;
        }
        case 3:
            LoadCutscenes();
            WarmUpDrawing();
            // Returning here, rather than running on into step 4, lets a frame be drawn while the
            // warm-up is on.
            mStep = 4;
            return false;
        case 4:
            EndWarmUpDrawing();
            CollectGarbage();
            StartLevelEffects();
            CSingleton<CStatsProvider>::Get().SetPickupCount(CStatsProvider::eCollectibleRadio,
                                                             ReadCount(mResource(TName("radios")), 0));
            LoadCheckPoints();
            CollectGarbage();
            mLevel.GetVisibility().ResetLOD(1);
            mLevel.EnableInput();
            mLevel.GetHUD()->LoadLevel(mLevel.GetLevelGroup(), mLevel.GetGfxManager());
            mLevel.OnTick();
            CollectGarbage();
            // IsLoading stays true through the first tick above. By the time the settings are
            // applied and the match is told, it is false and GetProgress gives 1.
            mLoading = false;
            mResource = res::CResLock();
            mStep = 5;
            mLevel.UpdateFromSettings();
            mLevel.GetMatchHost().OnLevelLoaded();
            std::printf("level %s: loaded in %u frames, %u entities\n", mLevel.GetFileName().c_str(), mFrames,
                        mLevel.GetEntityCount());
            GameLog("level loaded %s", mLevel.GetName().GetText());
            mLevel.LogLogicMap();
            std::printf("level %s: %u of %u enemies drawn\n", mLevel.GetFileName().c_str(),
                        mLevel.GetEntities().CountDrawnEntities(eEntityEnemy),
                        mLevel.GetEntities().CountEntities(eEntityEnemy));
            return true;
        // Calls made after completion end up here: they return true again and load nothing.
        default:
            mResource = res::CResLock();
            return true;
    }
}

void CLevelLoading::DropBatches() { mStaticBatches.reset(); }

void CLevelLoading::DropParser() { mParser.reset(); }

void CLevelLoading::Finish() {
    mResource = res::CResLock();
    mLoading = false;
}

// Repeats because freeing one resource may release others that it held. Stops at the first pass
// that frees nothing, or after 64 passes.
void CLevelLoading::CollectGarbage() const {
    res::CResManager* resources = mLevel.GetResManager();
    if (resources == nullptr) {
        return;
    }
    // Bounded: each pass that frees something makes progress.
    for (int pass = 0; pass < 64 && resources->Garbage(-1) > 0; ++pass) {
    }
}

void CLevelLoading::BatchScenery() {
    // Dropped before the checks, so that an early return leaves no batches instead of those of an
    // earlier scene.
    mStaticBatches.reset();
    gfx::CAPI* graphics = mLevel.GetGraphics();
    gal::CRenderAPI* render = graphics != nullptr ? graphics->GetRenderAPI() : nullptr;
    gal::CRenderManager* manager = render != nullptr ? render->GetRenderManager() : nullptr;
    const gfxScnGrp group = mLevel.GetLevelGroup();
    if (group.IsEmpty() || manager == nullptr) return;
    std::vector<gfx::CScnObj*> objects;
    for (gfxScnFrame f = group.FirstFrame(); f.Get() != nullptr; f = group.NextFrame(f)) {
        if (f.GetType() == gfx::CScnFrame::eObject) objects.push_back(static_cast<gfx::CScnObj*>(f.Get()));
    }
    // The batches' ranges of a pass are concatenated into one draw.
    const uint32_t maxSize = krt::Stats_FindOrCreate<int>("gal_Hints", "BatchMaxSize");
    // Only a value of 0 is replaced; a size set beforehand stands.
    if (krt::stat_get<int>(maxSize) == 0) krt::stat_set<int>(maxSize, 4096);
    mStaticBatches.reset(new gfx::CStaticBatches(manager));
    const uint32_t batched = mStaticBatches->Build(objects.data(), objects.size());
    std::printf("level %s: %u of %u scenery objects in %u static batches\n", mLevel.GetFileName().c_str(), batched,
                uint32_t(objects.size()), mStaticBatches->GetBatchCount());
}

void CLevelLoading::WarmUpDrawing() {
    mLevel.GetFX()->WarmUpParticles();
    mLevel.GetHUD()->WarmUp();
    SetDrawersWarmUp(true);
}

// A load whose steps ran without a frame between them (no loading screen
// drawn) leaves the warm-up undone rather than in the first frame in play.
void CLevelLoading::EndWarmUpDrawing() {
    mLevel.GetFX()->EndWarmUp();
    mLevel.GetHUD()->ClearBatches();
    SetDrawersWarmUp(false);
}

void CLevelLoading::SetDrawersWarmUp(bool warm) {
    CGameEngine& engine = mLevel.GetEngine();
    for (gfxGuiSceneDrawObj* drawer : {&engine.mSceneDrawer, &engine.mSceneDrawer2}) {
        // The cast gives null for an empty drawer or another kind of service, and that drawer is
        // skipped.
        if (auto* service = dynamic_cast<gfx::CDefaultRenderService*>(drawer->Get())) service->mWarmUp = warm;
    }
}

void CLevelLoading::LoadScript() {
    const res::CResLock script = mResource(TName("script"));
    // An absent script, or an entry that isn't a file, is passed over without a message.
    if (script.Type() != res::eFile) {
        return;
    }
    const resFileId file = script.AsFile(resFileId());
    // The path comes from the level file, so it is checked before the script manager is given it.
    if (!CEntityFactory::IsSafeReference(file)) {
        VDL_NOTIFY(krt::dbg::LIB_APPLICATION_FIRST,
                   "level file: the script reference \"%s\" leaves the content; ignored", file.GetFullNameNoCopy());
        return;
    }
    // A failure is reported but not returned, so Step still moves on to step 3.
    if (!mLevel.InitScriptManager(file)) mLevel.ReportFileProblem("mission script", file, true);
}

void CLevelLoading::LoadCutscenes() {
    const resFileId file = ReadContentFile(mResource(TName("cutscenes")), "cutscenes");
    if (!file.IsEmpty()) {
        if (!mLevel.GetCutscenes().Init(file)) mLevel.ReportFileProblem("cutscenes", file, false);
    }
}

void CLevelLoading::StartLevelEffects() {
    CFXManager* effects = mLevel.GetFX();
    const char* name = mLevel.GetFileName().c_str();
    const res::CResLock ambient = mResource(TName("ambient"));
    // Anything but a dictionary, an absent entry included, leaves the ambient sound unset and
    // unlogged.
    if (ambient.Type() == res::eDict) {
        effects->SetLevelAmbientSound(ambient);
        const res::CResLock file = ambient(TName("file"));
        const uint32_t instance = effects->GetAmbientInstance();
        std::printf("level %s: ambient sound %s %s\n", name,
                    file.Type() == res::eFile ? file.AsFile(resFileId()).GetFullNameNoCopy() : "(none)",
                    instance != CFXManager::kNoSound ? "playing" : "not playing");
    }
    const TName startup = ReadStrId(mResource(TName("startup_effect")), TName("startup"));
    const uint32_t id = effects->AddGlobalEffect(startup);
    std::printf("level %s: startup effect %s %s\n", name, startup.GetText(), id != 0 ? "started" : "not started");
}

void CLevelLoading::LoadCheckPoints() {
    CCheckPointMgr* checkpoints = mLevel.GetWorldServices().mCheckpoints;
    const res::CResLock list = mResource(TName("checkpoints"));
    // With no list, or one that fails to load, nothing is restored, no last checkpoint is set and
    // the file's "checkpoint" entry isn't read.
    if (!list.IsOk() || !checkpoints->Load(list, mLevel.GetLogicMap())) {
        return;
    }
    int32_t fromFile = -1;
    const res::CResLock own = mResource(TName("checkpoint"));
    // All three number types are read as a real and then turned into an index. Any other type, or
    // no entry, leaves -1 for the choice below.
    if (own.Type() == res::eUInt || own.Type() == res::eInt || own.Type() == res::eFloat) {
        fromFile = SettingToIndex(ReadReal(own, -1.0f), -1);
    }
    const int32_t id = checkpoints->ChooseCheckPointToRestore(fromFile, mLevel);
    checkpoints->RestoreCheckpoint(id, mLevel);
    mLevel.SetLastCheckPoint(id);
    // Has to follow the restore, which decides what is removed. Step calls this method before the
    // HUD's load and the first tick, so both meet the restored level.
    mLevel.DestroyEntities();
}

}  // namespace GR4
}  // namespace vdl
