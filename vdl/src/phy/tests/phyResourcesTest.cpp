/*
 * Runs the mesh resource loaders end to end on real files. Two meshes, a sound cube and one with a
 * bad vertex index, are built, saved to a temporary directory and read back through a resource
 * manager with a CQNTFactory. The loaded references are then registered as shapes, which is where
 * the bad index shows up. References and shapes are given up before the library shuts down, and
 * the manager goes last.
 */
#include "phy/phyResources.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "PhyMeshFixture.h"
#include "krt/mem/Mem.h"
#include "phy/CShapeManager.h"
#include "phy/phyAPI.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "vdltest/NotifyCapture.h"
#include "ResTestBuilder.h"

using namespace phytest;

TEST(phyResources, LoadersShareOneResourceThatRegistersAsAMesh) {
    restest::LowerTempDir dir;  // file names are lower-cased on load
    vdl::res::CUnmanagedRes cube, broken;
    ASSERT_TRUE(BuildResource(Cube(), cube));
    MeshSpec bad = Cube();
    // A cube has eight vertices, so its valid indices are 0 to 7.
    bad.tris[3][1] = 40;  // a vertex past the eight
    ASSERT_TRUE(BuildResource(bad, broken));
    const std::string good = dir.path + "crate.qnt", damaged = dir.path + "broken.qnt";
    ASSERT_TRUE(vdl::res::SaveRes(vdl::resFileId(good.c_str()), cube, vdl::res::eCompressionNone, true));
    ASSERT_TRUE(vdl::res::SaveRes(vdl::resFileId(damaged.c_str()), broken, vdl::res::eCompressionNone, true));

    vdl::res::CResManager manager;
    manager.Init();
    manager.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                       new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
    EXPECT_TRUE(vdl::phyResLoad_TriMesh(vdl::resFileId(good.c_str())).IsNull()) << "no library yet";
    ASSERT_TRUE(vdl::phyAPI::Init(&manager));
    {
        const vdl::res::CResRef mesh = vdl::phyResLoad_TriMesh(vdl::resFileId(good.c_str()));
        ASSERT_FALSE(mesh.IsNull());
        // Comparing GetRes() pointers proves sharing; equal contents alone would not.
        EXPECT_EQ(vdl::phyResLoad_TriMesh(vdl::resFileId(good.c_str())).GetRes(), mesh.GetRes());
        EXPECT_EQ(vdl::phyResLoad_CPS(vdl::resFileId(good.c_str())).GetRes(), mesh.GetRes());
        EXPECT_EQ(vdl::phyResLoad_Group(vdl::resFileId(good.c_str())).GetRes(), mesh.GetRes());
        EXPECT_TRUE(vdl::phyResLoad_TriMesh(vdl::resFileId((dir.path + "none.qnt").c_str())).IsNull());

        vdl::phyShapeManager shapes = vdl::phyAPI::GetShapeManager();
        vdl::phy::CShapeManager* imp = vdl::phyShapeManager::GetImp(shapes);
        const unsigned id = shapes.RegisterShape(mesh, false, nullptr);
        EXPECT_TRUE(imp->AsTriMesh(id)->mValid);
        // Six square sides of two triangles each give 12 faces.
        EXPECT_EQ(imp->AsTriMesh(id)->mNumFaces, 12u);

        // Capturing starts after the good mesh is registered, so the single report expected below
        // belongs to the damaged one.
        vdltest::NotifyCapture notes;
        const vdl::res::CResRef bent = vdl::phyResLoad_TriMesh(vdl::resFileId(damaged.c_str()));
        ASSERT_FALSE(bent.IsNull()) << "the file itself is sound";
        const unsigned badId = shapes.RegisterShape(bent, false, nullptr);
        EXPECT_FALSE(imp->AsTriMesh(badId)->mValid);
        ASSERT_EQ(notes.Count(), 1u);
        EXPECT_NE(notes.Reports()[0].message.find("broken.qnt"), std::string::npos)
            << "the report names the file: " << notes.Reports()[0].message;
        // The invalid shape still holds an id that has to be released.
        shapes.ReleaseShape(badId);
        shapes.ReleaseShape(id);
    }
    EXPECT_TRUE(vdl::phyAPI::Shutdown());
    manager.Garbage(-1);
    manager.Done();
}
