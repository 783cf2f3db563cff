/*
 * Sets a projectile on its way: it builds a puppeteer over the projectile's state, gives the
 * projectile a network or a fused controller depending on who launched it, copies in the launch's
 * motion, and returns the puppeteer without attaching it.
 */
#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "scene/controllers/CNetProjectileController.h"
#include "scene/controllers/CProjectileController.h"
#include "scene/puppeteers/CProjectilePuppeteer.h"

namespace vdl {
namespace GR4 {

IEntityPuppeteer* CEntityFactory::LaunchProjectile(CEntityImpl& projectile, const TProjectileLaunch& launch) {
    CProjectilePuppeteer* puppeteer = new CProjectilePuppeteer(&projectile.mState);
    if (launch.mRemote) {
        projectile.SetController(new CNetProjectileController());
        // A fused remote projectile keeps the puppeteer's default friction.
        if (!launch.mFused) {
            puppeteer->mFriction = 1.0f;
        }
    } else {
        CProjectileController* controller = new CProjectileController();
        controller->SetFuse(launch.mFuseLeft);
        if (controller->mExplodeOnContact) puppeteer->mStopOnContact = true;
        projectile.SetController(controller);
    }
    puppeteer->mSoundOnContact = launch.mSoundOnContact;
    puppeteer->mVelocity = launch.mVelocity;
    puppeteer->mAcceleration = launch.mAcceleration;
    return puppeteer;
}

}  // namespace GR4
}  // namespace vdl
