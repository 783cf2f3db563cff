// The packaged tank: its three mesh sets bound by node name and the muzzle
// flashes made under their helpers, on a small test level over the package.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CVehicle.h"
#include "GuiResFixture.h"
#include "gfx/CManager.h"
#include "gfx/CWorld.h"
#include "level/tests/LevelFixture.h"
#include "TestProbes.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

class VehicleMeshes : public leveltest::LevelFixture {
protected:
    // The tank template of the game's vehicle table.
    dtl::CRefPtr<CVehicle> Tank(const GPosQuat<float>& pose) {
        std::ifstream in(std::string(VDL_TEST_SOURCE_DIR) + "/../../content/iphone/data/vehicle_table.txt");
        EXPECT_TRUE(in.good());
        mTable.reset(new guitest::TextRes(std::string(std::istreambuf_iterator<char>(in), {})));
        dtl::CRefPtr<CVehicle> tank(new CVehicle());
        tank->Load(mTable->Root()(TEntityName("tank_01"))(TEntityName("vehicle")));
        tank->Init(TEntityName("tank_01"), pose);
        return tank;
    }
    std::unique_ptr<guitest::TextRes> mTable;
};

TEST_F(VehicleMeshes, TheTanksThreeSetsBindTheirNodesAndEachMuzzleGetsFiveFlashes) {
    CLevelImpl& level = NewLevel("{ .entities [ { .name rider .type enemy .position <2. 3. 0.> } ] }");
    ASSERT_NE(LoadAll(), 0u);
    gfx::CManager* manager = level.GetGfxManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(level.GetGfxWorld(), nullptr);
    CEntityState& state = level.GetEntities().Find(TEntityName("rider")).GetImpl()->mState;
    dtl::CRefPtr<CVehicle> tank = Tank(state.GetPhyPosQuat());
    const struct {
        const resFileId* file;
        int32_t type;
        int set;
    } meshes[] = {{&tank->mMesh, eMeshVehicle, CVehicle::eSetNormal},
                  {&tank->mMeshLow, eMeshVehicleLow, CVehicle::eSetLow},
                  {&tank->mMeshFirstPerson, eMeshVehicleFirstPerson, CVehicle::eSetFirstPerson}};
    for (const auto& mesh : meshes) {
        ASSERT_FALSE(mesh.file->IsEmpty()) << "the template names mesh type " << mesh.type;
        const res::CResRef desc = manager->GetDesc(*mesh.file);
        ASSERT_TRUE(res::CResLock(desc).IsOk()) << "the package holds mesh type " << mesh.type;
        gfxScnObj object = gfxWorld(level.GetGfxWorld()).CreateObject(TEntityName("tank_01"), desc, false);
        ASSERT_FALSE(object.IsEmpty());
        state.SetGfxScnObj(mesh.type, object);
    }
    state.SetVehicle(tank.Get());

    const char* const nodes[][2] = {{"body", "Tank_01_Body"},
                                    {"turret", "Tank_01_Turret"},
                                    {"cannon", "Tank_01_Cannon"},
                                    {"muzzle", "Helper_VH_FireA"},
                                    {"camera", "Helper_VH_Camera"}};
    const CVehicle::ERole roles[] = {CVehicle::eRoleBody, CVehicle::eRolePrimaryTurret, CVehicle::eRolePrimaryAim,
                                     CVehicle::eRolePrimaryMuzzle, CVehicle::eRoleCamera};
    for (const auto& mesh : meshes) {
        const CVehicle::TMeshSet& set = tank->mSets[mesh.set];
        EXPECT_EQ(set.mFrames[CVehicle::eRoleTop].Get(), state.GetGfxScnObj(mesh.type).GetFrame().Get());
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(set.mFrames[roles[i]].GetName(), TEntityName(nodes[i][1]))
                << nodes[i][0] << " of mesh type " << mesh.type;
        }
        EXPECT_TRUE(set.mFrames[CVehicle::eRoleSecondaryMuzzle].IsEmpty()) << "one gun";
        EXPECT_FALSE(set.mFrames[CVehicle::eRolePrimaryTurret].GetAnimable()) << "turned by code";
    }
    // The low-detail set is its own, not a copy of the normal one.
    EXPECT_NE(tank->mSets[CVehicle::eSetLow].mFrames[CVehicle::eRoleBody].Get(),
              tank->mSets[CVehicle::eSetNormal].mFrames[CVehicle::eRoleBody].Get());

    // Five flashes per set under its muzzle helper, textured and lit, in the
    // transparent layer, hidden until a shot.
    EXPECT_TRUE(tank->mMuzzlesCreated);
    ASSERT_EQ(tank->mMuzzles[0].size(), 15u);
    EXPECT_TRUE(tank->mMuzzles[1].empty()) << "no secondary muzzle helper";
    const std::vector<TMuzzle>& muzzles = CEntityStateProbe(state).GetMuzzles(2);
    ASSERT_EQ(muzzles.size(), 15u);
    // Bound in the order first person, normal, low detail.
    const int order[] = {2, 0, 1};
    for (size_t i = 0; i < muzzles.size(); ++i) {
        const int set = meshes[order[i / 5]].set;
        EXPECT_EQ(muzzles[i].mMeshType, meshes[order[i / 5]].type) << i;
        EXPECT_EQ(muzzles[i].mObject.GetFrame().GetParent().Get(),
                  tank->mSets[set].mFrames[CVehicle::eRolePrimaryMuzzle].Get())
            << "flash " << i << " hangs under its set's muzzle";
        EXPECT_FALSE(muzzles[i].mObject.GetVisual(0).IsEmpty()) << "flash " << i << " has its mesh";
        EXPECT_FALSE(muzzles[i].mObject.IsVisible()) << "hidden before a shot";
    }
    EXPECT_FALSE(state.GetGfxScnObj(eMeshVehicle).GetFrame().FindChild("Tank_01_Cannon", true).IsEmpty());

    // A shot shows one flash of the mesh in use for its flash frames.
    EXPECT_EQ(state.GetCurrentMuzzleClass(), 2u);
    state.SetMuzzleVisibility(true);
    state.UpdateMuzzle();
    int shown = 0;
    for (size_t i = 0; i < muzzles.size(); ++i) {
        if (muzzles[i].mObject.IsVisible()) {
            ++shown;
            EXPECT_EQ(muzzles[i].mMeshType, state.GetVehicleMeshType()) << "a flash of the mesh in use";
        }
    }
    EXPECT_EQ(shown, 1);

    // Leaving gives the flashes back: none hangs under the helpers any more.
    tank->DestroyMuzzles();
    EXPECT_TRUE(tank->mMuzzles[0].empty());
    state.SetVehicle(nullptr);
}

}  // namespace
