// Debug orders for one entity, given by the driver's input script: hold it,
// walk it to a point, set its life, fire its weapon at another entity. An entity under orders logs reaching its
// point and the tick its physics goes; a player under orders still dies.
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "GR4/entity/CEntityAwareness.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/entity/CEntityIntention.h"
#include "GR4/entity/CEntityState.h"
#include "GR4/entity/IEntityController.h"
#include "GR4/app/CSingleton.h"
#include "GR4/data/TGameParams.h"
#include "GR4/level/CLevelImpl.h"
#include "GR4/standin/CWeapon.h"
#include "GR4/scene/controllers/CCorpseController.h"
#include "frontend/GameSingletons.h"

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
        // the game (not in god mode).
        const TGameParams* params = CSingleton<TGameParams>::GetPointer();
        if (mType == eControllerPlayer && !(state.GetLife() > 0.0f) && !(params != nullptr && params->mGodMode)) {
            intention.AddAction(eActionSetController).mPayload = static_cast<IEntityController*>(new CCorpseController());
            return;
        }
        const IEntityLevel* level = awareness.GetLevel();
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

}  // namespace

bool CLevelImpl::RunOrder(const std::vector<std::string>& words, std::string& error) {
    if (words.size() < 2) {
        error = "an order names an entity and hold, goto X Y, life L or fire TARGET";
        return false;
    }
    const CEntity entity = FindEntity(TEntityName(words[0].c_str()));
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
        std::printf("order %s: life %g at tick %u\n", words[0].c_str(), double(a), GetElapsedTicks());
        return true;
    }
    if (verb == "fire") {
        const CEntity target = words.size() == 3 ? FindEntity(TEntityName(words[2].c_str())) : CEntity();
        if (words.size() != 3) {
            error = "fire takes the target's name";
            return false;
        }
        if (!target || target == entity) {
            error = "no target \"" + words[2] + "\" to fire at in the level";
            return false;
        }
        CWeapon* weapon = entity.GetState().GetCurrentWeapon();
        if (weapon == nullptr || !weapon->CanFire() || weapon->mLoadedBullets == 0) {
            error = "\"" + words[0] + "\" has no weapon ready to fire";
            return false;
        }
        // The player's own aimed shot would go where it looks: the point is
        // the target's aim point for every shooter.
        const CEntityState& aimed = target.GetState();
        const GVec3<float> point = aimed.GetPhyPosQuat().mPos + aimed.GetAimOffset();
        const bool hit = weapon->Shoot(*entity.GetImpl(), point, *this, false);
        weapon->mLoadedBullets -= std::min(weapon->mBulletsPerShoot, weapon->mLoadedBullets);
        std::printf("order %s: fire at %s %s at tick %u\n", words[0].c_str(), words[2].c_str(),
                    hit ? "hit" : "missed", GetElapsedTicks());
        return true;
    }
    if (verb != "hold" && verb != "goto") {
        error = "unknown order '" + verb + "' (hold, goto, life or fire)";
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
    std::printf("order %s: %s at tick %u\n", words[0].c_str(), verb.c_str(), GetElapsedTicks());
    return true;
}

}  // namespace GR4
}  // namespace vdl
