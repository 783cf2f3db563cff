// Entities with a physics body (a sphere in a world of their own) for the
// puppeteer tests, and the phases of one tick that touch the puppeteers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EntityFakes.h"
#include "phy/CGeom.h"
#include "TestProbes.h"

namespace gr4test {

class PuppeteerFixture : public ::testing::Test {
protected:
    ~PuppeteerFixture() override {
        for (auto& entity : mEntities) {
            vdl::GR4::CEntityStateProbe::SetPhyGeom(entity->entity.GetState(), nullptr);
        }
        mEntities.clear();
        for (vdl::phyGeom& body : mBodies) {
            body.Destroy();
        }
    }

    // An entity of `type` in the fake level, its body centre at `at`.
    vdl::GR4::CEntityImpl& Make(vdl::GR4::EEntityType type, const vdl::GVec3<float>& at, const char* name = "e") {
        mEntities.push_back(std::make_unique<OwnedEntity>());
        vdl::GR4::CEntity entity = mEntities.back()->entity;
        entity.SetType(type);
        entity.SetName(vdl::GR4::TEntityName(name));
        entity.SetLevel(&mLevel);
        const vdl::phyGeom body =
            mPhysics.mPhysics.CreateGeomSphere(0.3f, vdl::GPosQuat<float>(), vdl::GPosQuat<float>(), 0);
        body.SetPQ(vdl::GPosQuat<float>(at, vdl::GPosQuat<float>().mQuat));
        mBodies.push_back(body);
        vdl::GR4::CEntityStateProbe::SetPhyGeom(entity.GetState(), vdl::phyGeom::GetImp(body));
        entity.GetState().SetPhyPosQuat(vdl::GPosQuat<float>(at, vdl::GPosQuat<float>().mQuat));
        mLevel.mEntities.push_back(entity);
        return *entity.GetImpl();
    }
    static vdl::GVec3<float> BodyAt(const vdl::GR4::CEntityImpl& entity) {
        return vdl::phyGeom(entity.mState.GetPhyGeom()->mWeak).GetPQ().mPos;
    }
    // A contact record of `other` (null: the ground or a wall).
    static vdl::GR4::TCollisionInfo Contact(const vdl::GVec3<float>& push, const vdl::GVec3<float>& normal,
                                            const vdl::GR4::TPhyUserData* other = nullptr) {
        vdl::GR4::TCollisionInfo info;
        info.mOther = other;
        info.mPenetration = push;
        info.mNormal = normal;
        return info;
    }

    ScopedPhysics mPhysics;
    FakeEntityLevel mLevel;
    std::vector<std::unique_ptr<OwnedEntity>> mEntities;
    std::vector<vdl::phyGeom> mBodies;
};

}  // namespace gr4test
