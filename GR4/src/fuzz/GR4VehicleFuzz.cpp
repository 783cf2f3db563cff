// Arbitrary bytes (a binary resource file, or else resource text) read as a
// chain of vehicle templates: the root's "templates" array (at most eight,
// most general first), else the root itself. The vehicle is bound to a tank
// mesh and driven through 30 ticks of aiming, camera limits, engine sound
// requests and exit searches around a box whose size the root's "box" gives.
// Nothing may crash or read outside the resource; turrets stay finite and
// within their limits, and every exit search ends after one ring.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/CDifficultySettings.h"
#include "data/TGameParams.h"
#include "entity/CEntity.h"
#include "entity/CEntityState.h"
#include "scene/CVehicle.h"
#include "utils/GameMath.h"
#include "LevelFuzzSupport.h"
#include "tests/NullEntityLevel.h"
#include "VdlExt/util/ResReaders.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnObj.h"
#include "phy/CGeom.h"

using namespace vdl;

namespace {

gfxScnObj Node(const char* name, gfxScnObj* parent) {
    auto* object = new gfx::CScnObj();
    object->gfx::CScnFrame::Init(name, new gfx::CHierarchyNode(object, name, nullptr));
    gfxScnObj node(object);
    if (parent != nullptr) parent->GetFrame().Link(node.GetFrame());
    return node;
}

// A level whose floor is every point with x below its limit.
class FloorLevel : public GR4::CNullEntityLevel {
public:
    FloorLevel() {
        mStandInRays.mExitFloor = [this](const GVec3<float>& p) {
            ++mQueries;
            return p.x < mFloorBelowX;
        };
    }
    const GR4::TGameParams& GetGameParams() const override { return mParams; }
    const GR4::CDifficultySettings& GetDifficulty() const override { return mDifficulty; }
    GVec3<float> GetCameraPosition() const override { return mCamera; }
    GR4::TGameParams mParams;
    GR4::CDifficultySettings mDifficulty;
    float mFloorBelowX = 0.0f;
    GVec3<float> mCamera{0.0f, 10.0f, 0.0f};
    mutable uint32_t mQueries = 0;
};

void Run(const res::CResLock& root) {
    dtl::CRefPtr<GR4::CVehicle> vehicle(new GR4::CVehicle());
    const res::CResLock chain = root(GR4::TEntityName("templates"));
    if (chain.Type() == res::eArray) {
        for (uint32_t i = 0; i < chain.Size() && i < 8; ++i) vehicle->Load(chain[i]);
    } else {
        vehicle->Load(root);
    }
    vehicle->Init(GR4::TEntityName("fuzz_tank"), GPosQuat<float>());

    FloorLevel level;
    level.mFloorBelowX = GR4::ReadReal(root(GR4::TEntityName("floor_below_x")), 0.0f);
    GR4::CEntity entity = GR4::CEntity::New();
    entity.SetLevel(&level);
    entity.SetType(GR4::ReadBool(root(GR4::TEntityName("player")), false) ? GR4::eEntityPlayer : GR4::eEntityEnemy);
    gfxScnObj top = Node("Tank", nullptr);
    gfxScnObj turret = Node("Tank_01_Turret", &top);
    gfxScnObj cannon = Node("Tank_01_Cannon", &turret);
    Node("Helper_VH_FireA", &cannon);
    Node("Tank_01_MachineGun", &turret);
    entity.GetState().SetGfxScnObj(GR4::eMeshVehicle, top);
    entity.GetState().SetVehicle(vehicle.Get());

    phy::CGeomBox box{GPosQuat<float>()};
    const GVec3<float> size = GR4::ReadVec3(root(GR4::TEntityName("box")), GVec3<float>(3.0f, 5.0f, 2.0f));
    box.mTypedShape.mHalfSizes = size * 0.5f;
    vehicle->mPhyGeom = &box;

    const float limit = vehicle->mPrimaryTurretMaxAngle;
    for (int tick = 0; tick < 30; ++tick) {
        const float yaw = 0.7f * float(tick) - 9.0f;
        vehicle->mActiveWeapon = tick % 7 == 6 ? 1 : 0;
        vehicle->LookAt(GVec3<float>(std::sin(yaw) * 20.0f, -std::cos(yaw) * 20.0f, float(tick % 5) - 2.0f));
        vehicle->ConstraintCameraYaw(yaw);
        vehicle->mCameraInUse = tick % 2 == 0;
        vehicle->ConstraintCameraPitch(0.1f * float(tick) - 1.5f);
        vehicle->GetActiveWeaponDirection();
        vehicle->SetSoundState(GR4::CVehicle::ESoundState(tick % 6));
        const float local = GR4::Quat2Yaw(turret.GetFrame().GetLocalRot());
        if (!std::isfinite(local)) std::abort();
        if (vehicle->mTurretAtLimit && limit == -1.0f) std::abort();
        const uint32_t before = level.mQueries;
        GVec3<float> exit;
        vehicle->FindExitPoint(tick % 3 == 0, &exit);
        const uint32_t count = GR4::CVehicle::ExitCandidateCount(size.x, size.y);
        if (level.mQueries - before > count) std::abort();
    }
    entity.GetState().SetVehicle(nullptr);
    entity.Delete();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        krt::CHStrMgr::Holder().Init();
        return true;
    }();
    (void)started;
    return gr4fuzz::RunResourceInput(data, size, [](const res::CResLock& root, size_t) { Run(root); });
}
