#include "level/CLevelOrders.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cctype>

#include "entity/CEntityAwareness.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "entity/IEntityController.h"
#include "data/TGameParams.h"
#include "logic/CLogicMap.h"
#include "scene/ISceneLevel.h"
#include "scene/CWeapon.h"
#include "level/CLevelCameras.h"
#include "scene/CFreeCamera.h"
#include "scene/CWeaponLibrary.h"
#include "scene/controllers/CCorpseController.h"
#include "scene/CFrameRotator.h"
#include "utils/GameMath.h"
#include "anm/CAnimRes.h"
#include "anm/CManager.h"
#include "gfx/CAnimLayer.h"
#include "gfx/CScnAnim.h"

namespace vdl {
namespace GR4 {

namespace {

// Posts a move to its point each tick until the feet are within 0.1 m of it
// on the ground plane, and nothing otherwise. A living entity ordered to
// walk while it has no physics (the player, whose own controller has not
// started it) gets physics mode 1 first. The physics going off is logged
// once it has been on.
class COrderController : public IEntityController {
public:
    explicit COrderController(EControllerType type) : mType(type) {}

    void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) override {
        const CEntityState& state = awareness.GetState();
        // A dead player under orders dies as the player's own controller
        // would have it: its body goes to the corpse controller, which ends
        // the game (not in its level's god mode).
        const IEntityLevel* level = awareness.GetLevel();
        if (mType == eControllerPlayer && !(state.GetLife() > 0.0f) &&
            !(level != nullptr && level->GetGameParams().mGodMode)) {
            intention.RequestController(new CCorpseController());
            return;
        }
        const uint32_t tick = level != nullptr ? level->GetElapsedTicks() : 0u;
        const char* name = awareness.GetEntityName().GetText();
        if (mWake) {
            // A living body at rest (the player before its own controller
            // moves it) is moved by its character puppeteer from now on.
            mWake = false;
            if (state.GetPhysicsMode() == 0 && state.GetLife() > 0.0f) {
                intention.AddAction(eActionSetPhysicsMode).mPayload = uint32_t(1);
                return;
            }
        }
        if (state.GetPhysicsMode() != 0) {
            mPhysicsSeen = true;
        } else if (mPhysicsSeen && !mPhysicsGone) {
            mPhysicsGone = true;
            std::printf("order %s: physics off at tick %u\n", name, tick);
        }
        if (!mMoving) return;
        const GVec3<float> at = state.GetPhyPosQuat().mPos;
        const float dx = mGoal.x - at.x, dy = mGoal.y - at.y;
        if (std::sqrt(dx * dx + dy * dy) < 0.1f) {
            mMoving = false;
            std::printf("order %s: reached (%.2f, %.2f) at tick %u\n", name, mGoal.x, mGoal.y, tick);
            return;
        }
        // The move's point is a feet point.
        intention.AddAction(eActionMoveTo).mPayload = GVec3<float>(mGoal.x, mGoal.y, at.z - state.GetPhy2Floor());
    }
    EControllerType GetType() const override { return mType; }

    void MoveTo(float x, float y) {
        mGoal = GVec3<float>(x, y, 0.0f);
        mMoving = true;
        mWake = true;
    }

private:
    EControllerType mType;
    GVec3<float> mGoal{0.0f, 0.0f, 0.0f};
    bool mMoving = false;
    bool mWake = false;
    bool mPhysicsSeen = false;
    bool mPhysicsGone = false;
};

// A finite decimal number and nothing else.
bool ReadNumber(const std::string& text, float& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    if (end == nullptr || *end != 0 || !std::isfinite(read) || std::fabs(read) > 1e6) return false;
    value = float(read);
    return true;
}

// One degree in radians.
constexpr float kOrderDegree = 3.14159265358979323846f / 180.0f;

// A clip file of the package: letters, digits, '_' and '/' between names,
// ending ".bin"; nothing that leaves the content folder.
bool IsClipFile(const std::string& name) {
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".bin") != 0 || name[0] == '/') return false;
    if (name.find("..") != std::string::npos || name.find("//") != std::string::npos) return false;
    for (size_t i = 0; i + 4 < name.size(); ++i) {
        const char c = name[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '/')) return false;
    }
    return true;
}

// The "pose" order: the entity's animator goes, its physics stops and its
// bodies stand at (x, y) on the floor point's height, turned by the heading
// (degrees, 0 facing -y), each holding the clip's sample (rounded down, no
// blend) on its base animation alone.
bool HoldPose(CEntity entity, CFrameRotator* rotator, const std::vector<std::string>& words, std::string& error) {
    float sample = 0.0f, x = 0.0f, y = 0.0f, heading = 0.0f;
    const char* usage = "pose takes a clip file, a sample, x, y and a heading in degrees";
    if (words.size() != 7 || !IsClipFile(words[2]) || !ReadNumber(words[3], sample) || !ReadNumber(words[4], x) ||
        !ReadNumber(words[5], y) || !ReadNumber(words[6], heading)) {
        error = usage;
        return false;
    }
    const res::CResRef clip = anmManager::GetAnim(resFileId(words[2].c_str()));
    const anm::CAnimRes* anim = anm::AsAnimRes(clip.GetRes());
    if (anim == nullptr || anim->mDuration == 0 || !(sample >= 0.0f) || sample >= float(anim->mDuration) ||
        sample != std::floor(sample)) {
        error = "no sample " + words[3] + " in the clip \"" + words[2] + "\"";
        return false;
    }
    CEntityState& state = entity.GetState();
    entity.GetImpl()->RemoveAnimator();
    // Held: a controller that posts nothing keeps the physics off.
    if (dynamic_cast<COrderController*>(entity.GetController()) == nullptr) {
        const IEntityController* old = entity.GetController();
        entity.SetController(new COrderController(old != nullptr ? old->GetType() : eControllerAI));
    }
    state.SetPhysicsMode(0);
    const GPosQuat<float> feet = state.GetVisualPosQuat(eMeshCharacter, false);
    const GPosQuat<float> pose(GVec3<float>(x, y, feet.mPos.z), Yaw2Quat(heading * kOrderDegree));
    anmSourceInfo source;
    source.start = (sample + 0.5f) / float(anim->mDuration);
    source.speed = 0.0f;
    source.loop = true;
    source.smooth = false;
    for (int32_t kind : {int32_t(eMeshCharacter), int32_t(eMeshCharacterLow)}) {
        state.SetVisualPosQuat(kind, pose);
        state.SetVisualPosQuat(kind, pose);
        // The animator's head and torso turns of this tick go with it.
        if (rotator != nullptr) rotator->RemoveRotationsUnder(state.GetGfxScnObj(kind).GetFrame());
        const gfxAnimLayerList list = state.GetGfxScnObj(kind).GetHierarchyAnim();
        if (list.IsEmpty()) continue;
        list.DestroyLayer(gfxAnimLayerList::TName("torso"));
        list.DestroyLayer(gfxAnimLayerList::TName("legs"));
        list.GetBaseAnim().SetAnimation(clip, source);
    }
    state.PlaceMeshes(pose);
    return true;
}

}  // namespace

CLevelOrders::CLevelOrders(ISceneLevel& level, CLevelCameras& cameras) : mLevel(level), mCameras(cameras) {}

CLevelOrders::~CLevelOrders() = default;

void CLevelOrders::End() { mFreeCamera.reset(); }

bool CLevelOrders::Run(const std::vector<std::string>& words, std::string& error) {
    if (words.size() < 2) {
        error = "an order names an entity and hold, goto X Y, life L, weapon NAME, fire TARGET or pose CLIP SAMPLE X Y "
                "HEADING";
        return false;
    }
    const CEntity entity = mLevel.GetEntities().Find(TEntityName(words[0].c_str()));
    if (!entity) {
        error = "no entity \"" + words[0] + "\" in the level";
        return false;
    }
    const std::string& verb = words[1];
    float a = 0.0f, b = 0.0f;
    if (verb == "life") {
        if (words.size() != 3 || !ReadNumber(words[2], a)) {
            error = "life takes one number";
            return false;
        }
        entity.GetState().SetLife(a);
        std::printf("order %s: life %g at tick %u\n", words[0].c_str(), double(a), mLevel.GetElapsedTicks());
        return true;
    }
    if (verb == "weapon") {
        if (words.size() != 3) {
            error = "weapon takes the weapon's name";
            return false;
        }
        const CWeaponLibrary* weapons = mLevel.GetWeaponTable();
        const dtl::CRefPtr<CWeapon> weapon =
            weapons != nullptr ? weapons->CreateWeapon(TEntityName(words[2].c_str())) : dtl::CRefPtr<CWeapon>();
        if (!weapon) {
            error = "no weapon \"" + words[2] + "\" in the weapons table";
            return false;
        }
        // The weapon takes the place of the one in hand (the first primary
        // slot's when there is none) and is the one in hand.
        CEntityState& state = entity.GetState();
        const int32_t slot = state.GetCurrentWeapon() != nullptr ? state.GetCurrentSlot() : int32_t(eWeaponPrimary0);
        state.SetWeapon(slot, weapon.Get());
        state.SelectWeapon(slot);
        std::printf("order %s: weapon %s at tick %u\n", words[0].c_str(), words[2].c_str(), mLevel.GetElapsedTicks());
        return true;
    }
    if (verb == "fire") {
        const CEntity target = words.size() == 3 ? mLevel.GetEntities().Find(TEntityName(words[2].c_str())) : CEntity();
        if (words.size() != 3) {
            error = "fire takes the target's name";
            return false;
        }
        if (!target || target == entity) {
            error = "no target \"" + words[2] + "\" to fire at in the level";
            return false;
        }
        CWeapon* weapon = SceneWeapon(entity.GetState().GetCurrentWeapon());
        if (weapon == nullptr || !weapon->CanFire() || weapon->mLoadedBullets == 0) {
            error = "\"" + words[0] + "\" has no weapon ready to fire";
            return false;
        }
        // The player's own aimed shot would go where it looks: the point is
        // the target's aim point for every shooter.
        const CEntityState& aimed = target.GetState();
        const GVec3<float> point = aimed.GetPhyPosQuat().mPos + aimed.GetAimOffset();
        const bool hit = weapon->Shoot(*entity.GetImpl(), point, mLevel, false);
        weapon->mLoadedBullets -= std::min(weapon->mBulletsPerShoot, weapon->mLoadedBullets);
        std::printf("order %s: fire at %s %s at tick %u\n", words[0].c_str(), words[2].c_str(),
                    hit ? "hit" : "missed", mLevel.GetElapsedTicks());
        return true;
    }
    if (verb == "pose") {
        if (!HoldPose(entity, mLevel.GetFrameRotator(), words, error)) return false;
        std::printf("order %s: pose %s %s at tick %u\n", words[0].c_str(), words[2].c_str(), words[3].c_str(),
                    mLevel.GetElapsedTicks());
        return true;
    }
    if (verb == "camera") {
        // The developer's free camera, from the player's eye, or the game
        // camera back.
        if (words.size() != 3 || (words[2] != "free" && words[2] != "game")) {
            error = "camera takes free or game";
            return false;
        }
        if (words[2] == "free") {
            mFreeCamera.reset(new CFreeCamera(&mLevel));
            mFreeCamera->Begin();
            mCameras.SetActive(mFreeCamera.get());
        } else {
            mCameras.SetActive(nullptr);
            mFreeCamera.reset();
        }
        std::printf("order %s: camera %s at tick %u\n", words[0].c_str(), words[2].c_str(), mLevel.GetElapsedTicks());
        return true;
    }
    if (verb == "logicmap") {
        // The logic map's drawing: 0 none, 1 the collision boxes, 2 all.
        if (words.size() != 3 || !ReadNumber(words[2], a) || (a != 0.0f && a != 1.0f && a != 2.0f)) {
            error = "logicmap takes 0, 1 or 2";
            return false;
        }
        gDrawCollisions = int32_t(a);
        std::printf("order %s: logicmap %d at tick %u\n", words[0].c_str(), int(gDrawCollisions), mLevel.GetElapsedTicks());
        return true;
    }
    if (verb != "hold" && verb != "goto") {
        error = "unknown order '" + verb + "' (hold, goto, life, weapon, fire, pose, camera or logicmap)";
        return false;
    }
    if (verb == "hold" ? words.size() != 2 : (words.size() != 4 || !ReadNumber(words[2], a) || !ReadNumber(words[3], b))) {
        error = verb == "hold" ? "hold takes nothing more" : "goto takes the point's x and y";
        return false;
    }
    auto* order = dynamic_cast<COrderController*>(entity.GetController());
    if (order == nullptr) {
        const IEntityController* old = entity.GetController();
        order = new COrderController(old != nullptr ? old->GetType() : eControllerAI);
        entity.SetController(order);
    }
    if (verb == "goto") order->MoveTo(a, b);
    std::printf("order %s: %s at tick %u\n", words[0].c_str(), verb.c_str(), mLevel.GetElapsedTicks());
    return true;
}

}  // namespace GR4
}  // namespace vdl
