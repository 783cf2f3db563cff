/*
 * Brings characters into the level over time and decides when each source of them is exhausted.
 * CLevelSpawns owns the spawns, loads the stage ones, switches them on by stage events or by
 * index, and ticks those that are active and unfinished. Each CSpawn reads its areas, limits and
 * templates once in Load; its Update then runs the countdowns, turns dead tracked characters into
 * kills, and creates at most one character a tick. The random draws use the level's logic random
 * generator, so the order of draws affects later results. mTracked ties the parts together: its
 * size limits creation, and finishing empties it.
 */
#include "scene/CSpawn.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "data/CDifficultySettings.h"
#include "entity/CEntityImpl.h"
#include "entity/IAnimator.h"
#include "scene/IEntityMaker.h"
#include "scene/ISceneLevel.h"
#include "logic/CLogicMap.h"
#include "stages/CStageMap.h"
#include "entity/TraceRay.h"
#include "scene/CVehicle.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

// Converts seconds in the data to ticks: a "timer" of 10 becomes 300.
constexpr float kTicksPerSecond = 30.0f;
// Counts read from data are bounded by this (a level never keeps more).
constexpr float kMaxCount = 100000.0f;

// A count of seconds or units as ticks or a count: negative, non-finite and
// oversized values give `def`.
uint32_t ToCount(float value, uint32_t def) {
    // The upper bound is 3,000,000, enough for 100000 seconds in ticks. Testing before the cast
    // matters, since converting a negative, infinite or too large float to uint32_t is undefined.
    // Fractions are cut: 0.05 s gives 1.5 and so 1 tick.
    if (!std::isfinite(value) || value < 0.0f || value > kMaxCount * kTicksPerSecond) {
        return def;
    }
    return uint32_t(value);
}

// The integer a cell holds, or `def` for a cell that is no whole number in range.
bool ReadWhole(const res::CResLock& cell, int32_t* out) {
    // On false, *out is left as it was, so callers set their fallback beforehand: 0 for the kills,
    // 1 for the maximum.
    const res::EType type = cell.Type();
    if (type != res::eInt && type != res::eUInt && type != res::eFloat) {
        return false;
    }
    const float v = ReadReal(cell, 0.0f);
    // 3.0 passes and 2.5 is refused rather than rounded. Whole numbers up to 100000 are exact in a
    // float, so reading them as a real loses nothing.
    if (!std::isfinite(v) || std::fabs(v) > kMaxCount || std::floor(v) != v) {
        return false;
    }
    *out = int32_t(v);
    return true;
}

// The stage number of a spawn area name: the first run of digits after the
// first 11 characters; -1 when there is none.
int32_t AreaStageNumber(const char* name) {
    // 11 is the length of "spawn_stage". Stopping at the terminator keeps a shorter name from
    // being read past its end.
    size_t i = 0;
    while (i < 11 && name[i] != '\0') {
        ++i;
    }
    if (i < 11) {
        return -1;
    }
    while (name[i] != '\0' && !std::isdigit(static_cast<unsigned char>(name[i]))) {
        ++i;
    }
    if (name[i] == '\0') {
        return -1;
    }
    // The bound stops the loop before n can outgrow int32_t: a digit is added only while n is
    // below 100000000, so the result is at most 999999999. "spawn_stage12_b" gives 12.
    int64_t n = 0;
    for (; std::isdigit(static_cast<unsigned char>(name[i])) && n < 100000000; ++i) {
        n = n * 10 + (name[i] - '0');
    }
    return int32_t(n);
}

// -1 stands for a missing stage as well as an unusable one; LoadSpawnAreas then looks for a named
// area, while CLevelSpawns::Load fails. A fraction is cut, so 2.7 reads as 2.
int32_t ReadStage(const res::CResLock& dictionary) {
    const float stage = ReadReal(dictionary(TEntityName("stage")), -1.0f);
    if (!std::isfinite(stage) || stage < -1.0f || stage > kMaxCount) {
        return -1;
    }
    return int32_t(stage);
}

uint32_t RandomDelay(numeric::CAdditiveRandom& random, uint32_t base, uint32_t variation) {
    return RandomTime(random, base, int32_t(variation));
}

// Finishes the spawn on its own and logs why.
void FinishBy(CSpawn& spawn, const TEntityName& name, CSpawn::EFinishType cause, uint32_t tick) {
    // Indexed by EFinishType, so the texts must stay in the order of that enum.
    static const char* const kCauses[] = {"timer", "kill limit", "seen by the player", "forced"};
    spawn.SetFinished(true, cause);
    std::printf("spawn %s: finished (%s) at tick %u\n", name.GetText(), kCauses[cause], tick);
}

}  // namespace

// Without a stage number the spawn takes the one area named by "spawn_area"; with one it takes
// every spawn area numbered for that stage and becomes a stage spawn. mCheckPaths must already be
// read, as the last check depends on it.
bool CSpawn::LoadSpawnAreas(const res::CResLock& dictionary, ISceneLevel* level) {
    CLogicMap& map = level->GetLogicMap();
    const int32_t stage = ReadStage(dictionary);
    if (stage == -1) {
        const TEntityName name = ReadStrId(dictionary(TEntityName("spawn_area")), TEntityName());
        if (!name.IsEmpty()) {
            if (const TArea* area = map.FindArea(TLogicStr(name.GetText()), AREA_SPAWN)) {
                mAreas.push_back(area);
                // The stage the area stands in is kept although mStageActivated stays false:
                // Update uses it to hold the spawn back while that stage sleeps.
                mStage = level->GetStages().Map().GetStageIndex(area->pose.mPos);
            }
        }
    } else {
        std::vector<const TArea*> areas;
        map.GetSpawnAreas(&areas);
        for (const TArea* area : areas) {
            const char* name = area->name.GetText();
            // Comparing the parsed number, not just the prefix, keeps stage 1 from also taking the
            // areas of "spawn_stage12".
            if (strncasecmp(name, "spawn_stage", 11) == 0 && AreaStageNumber(name) == stage) {
                mAreas.push_back(area);
            }
        }
        if (!mAreas.empty()) {
            const TEntityName alertness = ReadStrId(dictionary(TEntityName("alertness")), TEntityName());
            if (alertness.IsEmpty() || alertness == TEntityName("alerted")) {
                mActivationAlertness = eAlertnessAlerted;
            } else if (alertness == TEntityName("awake")) {
                mActivationAlertness = eAlertnessAwake;
            } else {
                return false;
            }
            mStageActivated = true;
            mStage = stage;
        }
    }
    if (mAreas.empty()) {
        return false;
    }
    if (mCheckPaths) {
        // A single area without an outgoing path fails the whole spawn, even when the others have
        // paths.
        for (const TArea* area : mAreas) {
            if (area->outgoingPaths.empty()) {
                return false;
            }
        }
    }
    return true;
}

// Expects a fresh object: areas and templates are appended, and a failure undoes nothing. AddSpawn
// meets this by creating a spawn for each call and discarding it on false.
bool CSpawn::Load(const TEntityName& name, const res::CResLock& dictionary, ISceneLevel* level) {
    if (!dictionary.IsOk() || level == nullptr) {
        return false;
    }
    mName = name;
    if (mName.IsEmpty()) {
        return false;
    }
    mCheckPaths = ReadBool(dictionary(TEntityName("check_paths")), true);
    if (!LoadSpawnAreas(dictionary, level)) {
        return false;
    }
    mVehicleName = ReadStrId(dictionary(TEntityName("spawn_vehicle")), TEntityName());
    const res::CResLock timer = dictionary(TEntityName("timer"));
    if (timer.IsOk()) {
        // A negative, non-finite or oversized time gives 0, which means no timer.
        mTimer = ToCount(ReadReal(timer, 0.0f) * kTicksPerSecond, 0);
    }
    const res::CResLock killed = dictionary(TEntityName("num_killed"));
    int32_t kills = 0;
    // An array is a range from which the number of kills is drawn once, here; the limit then stays
    // fixed for the life of the spawn.
    if (killed.Type() == res::eArray) {
        TRandValueInt32 range;
        if (range.Load(killed, 0, 0, false)) {
            kills = range.GetRandValue(LogicRandom(level));
        }
    } else {
        ReadWhole(killed, &kills);
    }
    kills = std::max(0, std::min(kills, int32_t(kMaxCount)));
    const CDifficultySettings& difficulty = level->GetDifficulty();
    // Summed in 64 bits and then clamped to 0..100000, so a modifier that takes the sum below zero
    // gives 0 instead of wrapping to a huge limit.
    const int64_t limit = int64_t(kills) + difficulty.GetSpawnToKillModifier(uint32_t(kills));
    mKillLimit = uint32_t(std::max<int64_t>(0, std::min<int64_t>(limit, int64_t(kMaxCount))));
    // A kill limit of 0 means none. The test comes after the difficulty modifier, so it judges the
    // limit that Update will use.
    if (mKillLimit == 0 && mTimer == 0) {
        return false;
    }
    int32_t most = 1;
    const res::CResLock maximum = dictionary(TEntityName("max_entities"));
    if (maximum.IsOk() && !ReadWhole(maximum, &most)) {
        most = 1;
    }
    most = std::max(0, std::min(most, int32_t(kMaxCount)));
    const int64_t entities = int64_t(most) + difficulty.GetSpawnMaxEnemiesModifier(uint32_t(most));
    // 0 is a possible result, and Update then never creates a character.
    mMaxEntities = uint32_t(std::max<int64_t>(0, std::min<int64_t>(entities, int64_t(kMaxCount))));
    const res::CResLock delay = dictionary(TEntityName("delay"));
    // The array is base and variation in seconds; anything else keeps the default of 60 ticks
    // without variation. The variation is cut to the base: [1, 3] gives 30 and 90 ticks, and the
    // 90 becomes 30.
    if (delay.Type() == res::eArray) {
        mDelayBase = ToCount(ReadReal(delay[0], 2.0f) * kTicksPerSecond, 60);
        mDelayVariation = ToCount(ReadReal(delay[1], 0.0f) * kTicksPerSecond, 0);
        mDelayVariation = std::min(mDelayVariation, mDelayBase);
    }
    const res::CResLock templates = dictionary(TEntityName("template"));
    if (templates.Type() == res::eArray) {
        for (uint32_t i = 0; i < templates.Size(); ++i) {
            const TEntityName t = ReadStrId(templates[i], TEntityName());
            if (!t.IsEmpty()) {
                mTemplates.push_back(TAITemplate{t, 0});
            }
        }
    } else {
        const TEntityName t = ReadStrId(templates, TEntityName());
        if (!t.IsEmpty()) {
            mTemplates.push_back(TAITemplate{t, 0});
        }
    }
    if (mTemplates.empty()) {
        return false;
    }
    mCrouched = ReadBool(dictionary(TEntityName("crouched")), false);
    if (mStageActivated) {
        // Enemies already alive in the stage are tracked from the start: they take up places under
        // mMaxEntities, and Update counts their deaths toward the kill limit. Needs mStage, so it
        // follows LoadSpawnAreas.
        level->GetEntities().GetAliveEnemiesFromStage(mStage, &mTracked);
    }
    return true;
}

// The cause is not stored; only FinishBy's log line shows it. Clearing the flag again restores
// neither the tracked characters nor the counters.
void CSpawn::SetFinished(bool finished, EFinishType) {
    mFinished = finished;
    if (finished) {
        mTracked.clear();
    }
}

namespace {

// -1 is a focus without an end: Update counts down positive values only, so it never reaches 0.
bool FocusHolds(const TFocusOnTarget& focus) {
    return !focus.mTarget.IsEmpty() && (focus.mValue > 0 || focus.mValue == -1);
}

}  // namespace

void CSpawn::FocusOnTarget(const TFocusOnTarget& focus) {
    // Stored before the test, so a record that does not hold replaces the old one and later
    // characters get no focus. Characters already told receive nothing new.
    mFocus = focus;
    if (!FocusHolds(mFocus)) {
        return;
    }
    for (const CEntity& entity : mTracked) {
        if (entity) {
            entity.GetIntention().AddAction(eActionFocusOnTarget).mPayload = mFocus;
        }
    }
}

void CSpawn::OnEntityDeath(CEntity entity) {
    // CLevelSpawns passes a death to every active, unfinished spawn, so the entity is often not in
    // this list; then nothing changes.
    mTracked.erase(std::remove(mTracked.begin(), mTracked.end(), entity), mTracked.end());
}

// Does not count the choice; SpawnEntity raises mCreated only once the character exists. With
// counts 2, 1 and 1 the draw is between the second and third template. The pointer goes into
// mTemplates and holds until that vector changes.
CSpawn::TAITemplate* CSpawn::ChooseTemplate(numeric::CAdditiveRandom& random) {
    if (mTemplates.empty()) {
        return nullptr;
    }
    int32_t least = mTemplates[0].mCreated;
    for (const TAITemplate& t : mTemplates) {
        least = std::min(least, t.mCreated);
    }
    std::vector<TAITemplate*> ties;
    for (TAITemplate& t : mTemplates) {
        if (t.mCreated == least) {
            ties.push_back(&t);
        }
    }
    return ties[RandomUnsigned(random, 0, uint32_t(ties.size()) - 1)];
}

const TArea* CSpawn::CheckHasAvailableDstCover(const CLogicMap& map, numeric::CAdditiveRandom& random) const {
    if (mAreas.empty()) {
        return nullptr;
    }
    if (!mCheckPaths) {
        return mAreas[RandomUnsigned(random, 0, uint32_t(mAreas.size()) - 1)];
    }
    std::vector<const TArea*> candidates;
    for (const TArea* area : mAreas) {
        for (const TPath* path : area->outgoingPaths) {
            if (path != nullptr && path->endArea != nullptr && path->endArea->type == AREA_COVER &&
                map.IsCoverAreaAvailable(path->endArea, TLogicStr())) {
                // No break follows, so an area is listed once per path to a free cover. One with
                // three such paths fills three of four entries beside an area with one, which is
                // what weights the draw.
                candidates.push_back(area);
            }
        }
    }
    if (candidates.empty()) {
        return nullptr;
    }
    return candidates[RandomUnsigned(random, 0, uint32_t(candidates.size()) - 1)];
}

// Tests a line from the player's position to each area's centre, whichever way the player looks.
// Entities do not block it, and one clear line is enough.
bool CSpawn::CheckVisibleByPlayer(ISceneLevel& level) const {
    const CEntityImpl* player = level.GetPlayerEntity();
    if (player == nullptr) {
        return false;
    }
    const GVec3<float> from = player->mState.GetPhyPosQuat().mPos;
    for (const TArea* area : mAreas) {
        TTraceRayParameters ray;
        ray.origin = from;
        ray.ray = area->pose.mPos - from;
        ray.ignoreEntities = true;
        if (!level.GetRays().TraceRay(ray).hit) {
            return true;
        }
    }
    return false;
}

CVehicle* CSpawn::VehicleInside(const TArea& area, ISceneLevel& level) {
    // Looked up again for as long as the handle is empty, so a vehicle that enters the level later
    // is still found.
    if (!mVehicle) {
        mVehicle = level.GetEntities().Find(mVehicleName);
    }
    const CEntityImpl* entity = mVehicle.GetImpl();
    CVehicle* vehicle = SceneVehicle(entity != nullptr ? entity->mState.GetVehicle() : nullptr);
    if (vehicle == nullptr) {
        return nullptr;
    }
    const GMat3x4<float> box = area.pose.mQuat.ToMat3x4(area.pose.mPos);
    // Only the position of the vehicle's entity has to be in the box, not its whole body.
    return OverlapPointVsBox(entity->mState.GetPhyPosQuat().mPos, box, area.halfExtents) ? vehicle : nullptr;
}

bool CSpawn::SpawnEntity(const TArea* area, ISceneLevel& level) {
    TAITemplate* chosen = area != nullptr ? ChooseTemplate(level.GetLogicRandom()) : nullptr;
    if (chosen == nullptr) {
        return false;
    }
    char name[256];
    // mSpawned grows with each success and keeps names distinct within the spawn: area
    // "spawn_stage2", template "guard" and 3 give "spawn_stage2_guard_03".
    std::snprintf(name, sizeof name, "%s_%s_%02u", area->name.GetText(), chosen->mName.GetText(), mSpawned);
    GPosQuat<float> pose = area->pose;
    // Moves from the centre of the area to the face of its box against axisZ. A vehicle spawn
    // replaces this position but keeps the area's rotation.
    pose.mPos = area->pose.mPos - area->axisZ * area->halfExtents.z;
    if (!mVehicleName.IsEmpty()) {
        // At the vehicle's best free exit point, out of sight.
        CVehicle* vehicle = VehicleInside(*area, level);
        if (vehicle == nullptr) {
            return false;
        }
        pose.mPos = vehicle->FindBestSpawnPoint(true);
    }
    CEntity entity = MakerOf(&level).CreateEntity(TEntityName(name), chosen->mName, pose, nullptr);
    CEntityImpl* made = entity.GetImpl();
    if (made == nullptr) {
        return false;
    }
    level.AddEntity(made);
    // The counters and mTracked change only after creation has succeeded, so a failed attempt uses
    // up neither a number nor a place.
    ++chosen->mCreated;
    made->mState.SetSpawnName(mName);
    if (mStageActivated) {
        level.GetStages().AddEntity(made, mStage);
    }
    if (mCrouched) {
        made->mState.SetVisible(false);
        // Crouch mode is set on the animator directly, ahead of the queued actions; a character
        // without an animator gets the actions alone.
        if (IEntityPuppeteer* puppeteer = made->GetAnimator()) {
            if (IAnimator* animator = puppeteer->GetAnimatorInterface()) {
                animator->SetMode(TEntityName("mode_crouch"), true);
            }
        }
        made->mIntention.AddAction(eActionPlayAnimation).mPayload = TEntityName("tp_crouch");
        made->mIntention.AddAction(eActionSetAnimationMode).mPayload =
            TAnimationMode{TEntityName("mode_crouch"), false, true};
    }
    mTracked.push_back(entity);
    ++mSpawned;
    if (FocusHolds(mFocus)) {
        // mFocus has been counted down by Update, so a newcomer gets the remaining time: 90 ticks
        // set 30 updates ago arrive as 60.
        made->mIntention.AddAction(eActionFocusOnTarget).mPayload = mFocus;
    }
    std::printf("spawn %s: %s at tick %u\n", mName.GetText(), name, level.GetElapsedTicks());
    return true;
}

void CSpawn::Update(ISceneLevel& level) {
    // Returning before the countdowns freezes the delay, the timer and the focus while the stage
    // sleeps.
    if (!mStageActivated && mStage != -1 && level.GetStages().Map().GetStageAlertness(mStage) <= eAlertnessSleeping) {
        return;
    }
    if (mDelayLeft > 0) {
        --mDelayLeft;
    }
    if (mTimer > 0) {
        // A timer of 300 finishes the spawn on its 300th counted update, before that tick's deaths
        // are looked at.
        if (--mTimer == 0) {
            FinishBy(*this, mName, eTimerFinished, level.GetElapsedTicks());
            return;
        }
    }
    if (!mFocus.mTarget.IsEmpty() && mFocus.mValue > 0) {
        --mFocus.mValue;
    }
    for (size_t i = 0; i < mTracked.size();) {
        const CEntityImpl* e = mTracked[i].GetImpl();
        // An empty handle counts as a kill too. Written as "not above 0" so that a NaN life also
        // counts as dead.
        if (e == nullptr || !(e->mState.GetLife() > 0.0f)) {
            if (e != nullptr) {
                std::printf("spawn %s: %s killed at tick %u\n", mName.GetText(), e->mName.GetText(),
                            level.GetElapsedTicks());
            }
            // The next element moves into slot i, so i is not advanced here.
            mTracked.erase(mTracked.begin() + std::ptrdiff_t(i));
            mDelayLeft = RandomDelay(level.GetLogicRandom(), mDelayBase, mDelayVariation);
            ++mKills;
            // With a limit of 5 the fifth kill finishes the spawn. The return keeps a finished
            // spawn from creating another character below.
            if (mKillLimit != 0 && mKills >= mKillLimit) {
                FinishBy(*this, mName, eKillLimit, level.GetElapsedTicks());
                return;
            }
        } else {
            ++i;
        }
    }
    // Only the number alive is limited: the kills still needed do not hold creation back. When a
    // step below fails, mDelayLeft stays 0 and the next tick tries again.
    if (mDelayLeft == 0 && mTracked.size() < mMaxEntities) {
        const TArea* area = CheckHasAvailableDstCover(level.GetLogicMap(), level.GetLogicRandom());
        if (area == nullptr) {
            return;
        }
        // A vehicle spawn waits until its vehicle stands in the area.
        if (!mVehicleName.IsEmpty() && VehicleInside(*area, level) == nullptr) {
            return;
        }
        // Asked only when a character is due and an area was found, so being seen earlier does not
        // end the spawn. Spawns not tied to a stage skip this and may create in view.
        if (mStageActivated && CheckVisibleByPlayer(level)) {
            FinishBy(*this, mName, eVisibleByPlayer, level.GetElapsedTicks());
            return;
        }
        if (SpawnEntity(area, level)) {
            mDelayLeft = RandomDelay(level.GetLogicRandom(), mDelayBase, mDelayVariation);
        }
    }
}

bool CLevelSpawns::Load(ISceneLevel* level, const res::CResLock& root) {
    // Set first because AddSpawn hands mLevel to each spawn. It stays set when an entry fails, so
    // the spawns already added still run.
    mLevel = level;
    if (level == nullptr) {
        return false;
    }
    const res::CResLock stages = root(TEntityName("stages"));
    // A level without stage spawns is valid, hence true.
    if (stages.Type() != res::eArray || stages.Size() == 0) {
        return true;
    }
    for (uint32_t i = 0; i < stages.Size(); ++i) {
        const int32_t stage = ReadStage(stages[i]);
        if (stage == -1) {
            return false;
        }
        char name[32];
        // Two entries for one stage get the same name, and the lookups by name then reach only the
        // first.
        std::snprintf(name, sizeof name, "spawn_stage%d", stage);
        if (AddSpawn(stages[i], TEntityName(name)) == -1) {
            return false;
        }
    }
    return true;
}

void CLevelSpawns::Load() {
    if (mLevelHandle != nullptr) {
        // The result is dropped: a failing entry ends the loading but is not reported from here.
        Load(mLevelHandle, mLevelHandle->GetLevelResource());
    }
}

int32_t CLevelSpawns::AddSpawn(const res::CResLock& dictionary, const TEntityName& name) {
    if (!dictionary.IsOk()) {
        return -1;
    }
    std::unique_ptr<CSpawn> spawn(new CSpawn());
    // Before Load or after End mLevel is null, which CSpawn::Load refuses, so the answer is -1.
    if (!spawn->Load(name, dictionary, mLevel)) {
        return -1;
    }
    // Spawns are only ever appended, which keeps indices valid, and each is held by pointer, so
    // one returned by GetSpawn survives growth of the list.
    mSpawnList.push_back(std::move(spawn));
    return int32_t(mSpawnList.size()) - 1;
}

const CSpawn* CLevelSpawns::GetSpawn(int32_t index) const {
    // The sign is tested before the cast, so the -1 of a failed AddSpawn gives null.
    return index >= 0 && size_t(index) < mSpawnList.size() ? mSpawnList[size_t(index)].get() : nullptr;
}

void CLevelSpawns::SetSpawnActive(int32_t index, bool active, CSpawn::EActivationType cause) {
    if (index >= 0 && size_t(index) < mSpawnList.size()) {
        mSpawnList[size_t(index)]->SetActive(active, cause);
    }
}

bool CLevelSpawns::IsSpawnFinished(int32_t index) const {
    const CSpawn* spawn = GetSpawn(index);
    // An unknown index answers false, unlike the lookup by name, which answers true for an unknown
    // name.
    return spawn != nullptr && spawn->mFinished;
}

void CLevelSpawns::FocusOnTarget(const TEntityName& name, const TFocusOnTarget& focus) {
    for (const auto& spawn : mSpawnList) {
        if (spawn->mName == name) {
            if (spawn->mActive && !spawn->mFinished) {
                spawn->FocusOnTarget(focus);
            }
            // The first spawn with the name ends the search. If it is inactive or finished the
            // focus is lost, not kept for later.
            return;
        }
    }
}

bool CLevelSpawns::IsSpawnFinished(const TEntityName& name) const {
    for (const auto& spawn : mSpawnList) {
        if (spawn->mName == name) {
            return spawn->mFinished;
        }
    }
    return true;
}

void CLevelSpawns::Update() {
    if (mLevel == nullptr) {
        return;
    }
    // Nothing called from a spawn's Update may add a spawn: growing mSpawnList would invalidate
    // this loop.
    for (const auto& spawn : mSpawnList) {
        if (spawn->mActive && !spawn->mFinished) {
            spawn->Update(*mLevel);
        }
    }
}

void CLevelSpawns::OnEntityDeath(CEntity entity) {
    for (const auto& spawn : mSpawnList) {
        if (spawn->mActive && !spawn->mFinished) {
            spawn->OnEntityDeath(entity);
        }
    }
}

void CLevelSpawns::OnStageAwaken(uint32_t stage) {
    for (const auto& spawn : mSpawnList) {
        // The alertness must match exactly, so a spawn set to "alerted" ignores the waking. A
        // finished one is not switched on again.
        if (spawn->HasToActivateByStage(int32_t(stage), eAlertnessAwake)) {
            spawn->SetActive(true, CSpawn::eStageAwaken);
        }
    }
}

void CLevelSpawns::OnStageAlerted(uint32_t stage) {
    for (const auto& spawn : mSpawnList) {
        if (spawn->HasToActivateByStage(int32_t(stage), eAlertnessAlerted)) {
            spawn->SetActive(true, CSpawn::eStageAlerted);
        }
    }
}

int32_t CLevelSpawns::GetStageCount() const {
    int32_t count = 0;
    for (const auto& spawn : mSpawnList) {
        // One more than the highest stage number, not the number of stage spawns: stages 2 and 5
        // give 6. Other spawns report -1 and add nothing.
        count = std::max(count, spawn->GetActivationStage() + 1);
    }
    return count;
}

// The first match in adding order; its index suits FinishSpawn and SetSpawnActive.
int32_t CLevelSpawns::FindStageSpawn(int32_t stage) const {
    for (size_t i = 0; i < mSpawnList.size(); ++i) {
        if (mSpawnList[i]->mStageActivated && mSpawnList[i]->mStage == stage) {
            return int32_t(i);
        }
    }
    return -1;
}

void CLevelSpawns::FinishSpawn(int32_t index) {
    if (index >= 0 && size_t(index) < mSpawnList.size()) {
        mSpawnList[size_t(index)]->SetActive(false, CSpawn::eScript);
        // The finished flag is what keeps a later stage event from switching the spawn on again;
        // being inactive alone would not.
        mSpawnList[size_t(index)]->SetFinished(true, CSpawn::eForced);
    }
}

}  // namespace GR4
}  // namespace vdl
