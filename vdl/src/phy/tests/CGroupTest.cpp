// Groups: the content scene read back from core.pak under each load mask,
// names, handles of entities destroyed elsewhere, and descriptors refused.
#include "phy/CGroup.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>

#include "TestPaths.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CUniverse.h"
#include "phy/phyAPI.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "krt/streams/Streams.h"
#include "res/CTextParser.h"
#include "res/ResFile.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using TName = phy::CGroup::TName;

namespace {

// Each test gets its own file system, package, parsed scene, initialised physics API and one
// universe, so nothing a test destroys or leaves behind reaches the next one. The asserts in SetUp
// stop it early on failure, yet GoogleTest still runs TearDown, which therefore has to cope with a
// half-built fixture.
class GroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        krt::io::CFileSystem* fs = krt::io::CFileSystem::GetInstance();
        ASSERT_TRUE(fs->Init(krt::io::CPath((std::string(VDL_CONTENT_DIR) + "/").c_str(), true)));
        krt::io::CFileId packageId;
        packageId.SetFullName((std::string(VDL_CONTENT_DIR) + "/core.pak").c_str());
        mPackage = krt::io::CreatePackagerFilesystemForReading(packageId, krt::io::CPath("iphone"));
        // Returning here leaves mPackage null, which is the state the test in TearDown guards
        // against.
        ASSERT_NE(mPackage, nullptr) << "the content package was built";
        fs->AddFileSystem(mPackage);
        ASSERT_TRUE(res::LoadRes(resFileId("phy/scene.bin"), mScene));
        ASSERT_TRUE(phyAPI::Init(nullptr));
        phyUniverse::TParams params;
        params.broadPhaseType = 0;
        mWorld = phyAPI::CreateUniverse(params);
    }
    // Undoes SetUp in reverse: the universe goes while the API is still up, and the package goes
    // before the file system it was added to is ended.
    void TearDown() override {
        mWorld.Destroy();
        phyAPI::Shutdown();
        if (mPackage != nullptr) krt::io::DestroyPackagerFilesystem(mPackage);
        krt::io::CFileSystem::End();
    }
    // Walks the group with First/Next and folds each name to lower case. The result is a set, so
    // visiting order doesn't matter and two names that fold to the same text would merge; callers
    // that care about that also compare the entity count.
    static std::set<std::string> Names(const phyGroup& g) {
        std::set<std::string> out;
        TName name;
        phyEntity entity;
        for (bool ok = g.First(name, entity); ok; ok = g.Next(name, entity)) {
            // Names are case-insensitive: compare them in lower case.
            std::string text = name.GetText();
            // The cast matters because std::tolower is undefined for negative values, which a
            // plain char can hold.
            for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            out.insert(text);
        }
        return out;
    }
    // Builds a new group from the same scene on every call, so several groups with the same name
    // can live side by side in mWorld.
    phyGroup Load(int flags) { return mWorld.CreateGroup(TName("scene_group"), res::CResLock(&mScene), flags); }

    krt::io::IFileSystem* mPackage = nullptr;
    res::CUnmanagedRes mScene;
    phyUniverse mWorld;
};

}  // namespace

// Checks which entities each mask lets through, then that destroying the group empties the world
// again, and finally the values that reached the stack's system and its box.
TEST_F(GroupTest, ContentSceneUnderEachMask) {
    struct Case {
        int flags;
        // Written in lower case, because Names() folds what it reads.
        std::set<std::string> names;
    };
    // The walk visits children in reverse key order: the crate comes before
    // the stack's system exists, so loose bodies get the internal system.
    const Case cases[] = {
        {15,
         {"scene", "static_box", "stack", "stack_box", "stack_sphere", "stack_capsule", "crate",
          "phygroup_internal_phycrs", "rope", "cloth"}},
        {3, {"scene", "static_box", "crate", "phygroup_internal_phycrs"}},
        {1, {"scene", "static_box"}},
    };
    // Each pass destroys its group at the end, so the next mask starts from a world without geoms
    // and the ground count of 1 belongs to this group alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        vdltest::NotifyCapture notes;
        phyGroup g = Load(c.flags);
        EXPECT_EQ(notes.Count(), 0u) << "the content is sound";
        ASSERT_TRUE(g.IsOk());
        EXPECT_EQ(Names(g), c.names);
        // Catches what the set comparison can't: two entities whose names fold to the same text
        // would give one set element but a count one higher.
        EXPECT_EQ(g.GetNumEntities(), int(c.names.size()));
        phyEntity ground = g.FindEntity(TName("Scene"));
        // The lookup with "Scene" finds the entity whose folded name is "scene". index() tells
        // which kind of entity the handle holds.
        ASSERT_EQ(ground.index(), uint32_t(phy::IEntity::eGeom));
        EXPECT_EQ(mWorld.GetNumGeomGround(), 1) << "the patch is a ground mesh";
        g.Destroy();
        EXPECT_EQ(mWorld.GetNumGeomGround(), 0) << "the group's entities went with it";
        EXPECT_FALSE(mWorld.GetFirstGeom().IsOk());
    }
    // A second load with the full mask, since the groups of the loop are gone.
    phyGroup g = Load(15);
    phyEntity stack = g.FindEntity(TName("stack"));
    // Must be fatal: the get<phyCRS>() on the next line is only meaningful when the handle holds a
    // rigid system.
    ASSERT_EQ(stack.index(), uint32_t(phy::IEntity::eRigidSystem));
    phy::CConstrainedRigidSystem* crs = phy::CConstrainedRigidSystem::GetImp(stack.get<phyCRS>());
    // The three are stack_box, stack_sphere and stack_capsule; the crate isn't among them because
    // it went to the internal system.
    EXPECT_EQ(crs->GetNumRigids(), 3u);
    EXPECT_EQ(crs->mMaxRigids, 3u) << "the body capacity is the array's size";
    EXPECT_EQ(crs->mMaterialParams.mStaticFriction, 0.5f) << "static friction raised to the dynamic one";
    EXPECT_EQ(crs->mPriority, 1u);
    phyEntity box = g.FindEntity(TName("stack_box"));
    ASSERT_EQ(box.index(), uint32_t(phy::IEntity::eRigid));
    EXPECT_EQ(box.get<phyRigid>().GetMass(), 2.0f);
    EXPECT_EQ(box.get<phyRigid>().GetFlags(), 1) << "can freeze, no continuous collision";
    EXPECT_EQ(g.FindEntity(TName("rope")).index(), uint32_t(phy::IEntity::eParticleSystem));
    // 64 steps of 1/32 s simulate two seconds, time for a box without support to drop below the
    // patch and fail the check that follows.
    for (int i = 0; i < 64; ++i) mWorld.UpdateStep(1.0f / 32.0f);
    EXPECT_GT(box.get<phyRigid>().GetPos().z, 0.0f) << "the box rests on the patch";
}

// Entities can die behind a group's back, through another group or through their own handle. The
// group must then stop handing them out and must still be destroyable itself.
TEST_F(GroupTest, NamesAndEntitiesDestroyedElsewhere) {
    phyGroup a = Load(3);
    // Mask 2 without 1 leaves the geoms out. Because a already brought the internal system into
    // this world, b adds only its crate to it and lists no system of its own, so the order of
    // these two loads matters.
    phyGroup b = Load(2);
    ASSERT_TRUE(a.IsOk() && b.IsOk());
    EXPECT_EQ(Names(b), std::set<std::string>{"crate"}) << "b's crate joins a's internal system";
    phyEntity geom = a.FindEntity(TName("static_box"));
    // Refused although the entity is the very one already listed under that name: the name alone
    // decides.
    EXPECT_FALSE(a.AddEntity(TName("static_box"), geom)) << "a name already taken";
    // The geom is now listed twice in a, as "static_box" and as "other", so a.Destroy() below also
    // covers an entity reached under two names.
    EXPECT_TRUE(a.AddEntity(TName("other"), geom)) << "a new name for an entity of this world";
    phyUniverse elsewhere = phyAPI::CreateUniverse(phyUniverse::TParams());
    // The other universe has to stay alive until the refusal has been checked; it is destroyed
    // only afterwards, so that the handle offered is valid but foreign.
    phyEntity foreign = phyEntity(phyGeom(elsewhere.CreateGeomSphere(1.0f, GPosQuat<float>(), GPosQuat<float>(), 0)));
    EXPECT_FALSE(a.AddEntity(TName("foreign"), foreign)) << "an entity of another world";
    elsewhere.Destroy();
    phyEntity none;
    EXPECT_FALSE(a.AddEntity(TName("nothing"), none));
    // a's internal system holds b's crate: destroying a takes b's crate too.
    a.Destroy();
    EXPECT_FALSE(a.IsOk());
    // 6 is the index FindEntity gives here when it has no live entity to return.
    EXPECT_EQ(b.FindEntity(TName("crate")).index(), 6u) << "a dead entity is not handed out";
    // The First/Next walk passes over dead entries as well, while the group b itself is still
    // there to be destroyed.
    EXPECT_TRUE(Names(b).empty());
    b.Destroy();
    EXPECT_FALSE(b.IsOk()) << "and the group goes without destroying it again";
    phyGroup c = Load(1);
    phyEntity box = c.FindEntity(TName("static_box"));
    // This time the geom dies through its own handle while c still lists it; c must notice this in
    // the lookup and in its own Destroy.
    box.get<phyGeom>().Destroy();
    EXPECT_EQ(c.FindEntity(TName("static_box")).index(), 6u);
    c.Destroy();
    EXPECT_FALSE(c.IsOk());
}

// Starts from a geom descriptor that loads and spoils exactly one key per case, so a refusal can
// be traced to that key. A spoiled descriptor costs the scene its entity but not the group; only a
// resource without "Scene" yields no group at all.
TEST_F(GroupTest, MalformedDescriptorsAreSkipped) {
    // A sound box geom descriptor whose `key` (when given) is written by `value` instead.
    using Value = std::function<void(res::EditRes&, res::EditResRef, const TName&)>;
    auto floats = [](res::EditRes& r, std::initializer_list<float> v) {
        res::EditResRef a = r.Create(res::eArray);
        for (float f : v) a.Add(f);
        return a;
    };
    // Writes a full descriptor through put(), which diverts the one key named by `key`. An empty
    // `key` equals none of the names, so everything is written soundly.
    auto geom = [&](res::EditRes& r, const std::string& key, const Value& value) {
        res::EditResRef d = r.Create(res::eDict);
        auto put = [&](const char* k, const std::function<void()>& sound) {
            if (key == k) {
                // With a null `value` nothing is written at all, which is how the "missing" cases
                // leave the key out.
                if (value) value(r, d, TName(k));
            } else {
                sound();
            }
        };
        put("pos", [&] { d.AddPair(TName("pos"), floats(r, {0, 0, 0})); });
        // Length 2 on purpose: it must be accepted and scaled to length 1, so w = 2 / 2 = 1, which
        // the pose check at the end of the loop reads back.
        put("rot", [&] { d.AddPair(TName("rot"), floats(r, {0, 0, 0, 2})); });
        for (const char* k : {"is_static", "is_boundary", "is_disabled", "collision_class", "collision_filter",
                              "intersection_class", "intersection_filter", "intersection_response"}) {
            put(k, [&] { d.AddPair(TName(k), 0u); });
        }
        put("shape", [&] {
            res::EditResRef shape = r.Create(res::eDict);
            res::EditResRef box = r.Create(res::eDict);
            box.AddPair(TName("half_sizes"), floats(r, {0.5f, 0.5f, 0.5f}));
            box.AddPair(TName("posquat_s2p"), floats(r, {0, 0, 0, 0, 0, 0, 1}));
            shape.AddPair(TName("box"), box);
            d.AddPair(TName("shape"), shape);
        });
        return d;
    };
    struct Case {
        const char* name;
        std::string key;
        Value value;
        bool created;
    };
    // The float is captured by value, since the returned function runs much later, when the
    // descriptor is built. It puts a bare number where the loader expects an array.
    auto number = [](float f) { return Value([f](res::EditRes&, res::EditResRef d, const TName& k) { d.AddPair(k, f); }); };
    auto array = [&](std::initializer_list<float> v) {
        // An initializer_list doesn't own its elements, and they are gone once the table below has
        // been built. The vector keeps the values alive inside the function until the loop calls
        // it.
        std::vector<float> copy(v);
        return Value([copy](res::EditRes& r, res::EditResRef d, const TName& k) {
            res::EditResRef a = r.Create(res::eArray);
            for (float f : copy) a.Add(f);
            d.AddPair(k, a);
        });
    };
    // One value serves two cases: for "is_static" a dictionary is the wrong type, for "shape" it
    // is the right type but empty, so it names no kind of shape.
    auto dict = Value([](res::EditRes& r, res::EditResRef d, const TName& k) { d.AddPair(k, r.Create(res::eDict)); });
    // The infinity comes from float overflow: 1e30 × 1e30 is far above the largest float, about
    // 3.4e38. The zero quaternion has no length to divide by, and the short one has three values
    // instead of four.
    const Case cases[] = {
        {"sound", "", nullptr, true},
        {"missing position", "pos", nullptr, false},
        {"rotation as a number", "rot", number(1.0f), false},
        {"NaN position", "pos", array({0.0f, std::nanf(""), 0.0f}), false},
        {"infinite position", "pos", array({0.0f, 1e30f * 1e30f, 0.0f}), false},
        {"zero quaternion", "rot", array({0, 0, 0, 0}), false},
        {"short quaternion", "rot", array({0, 0, 1}), false},
        {"flag as a dictionary", "is_static", dict, false},
        {"missing collision key", "intersection_response", nullptr, false},
        {"no shape kind", "shape", dict, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        res::EditRes r;
        res::EditResRef scene = r.Create(res::eDict);
        // The nesting is root, "Scene", "phy", "phyGeom_Descriptor"; the entity later takes the
        // name of the node, "Scene".
        res::EditResRef phy = r.Create(res::eDict);
        phy.AddPair(TName("phyGeom_Descriptor"), geom(r, c.key, c.value));
        scene.AddPair(TName("phy"), phy);
        r.GetRoot().AddPair(TName("Scene"), scene);
        res::CUnmanagedRes bin;
        ASSERT_TRUE(r.Binarize(bin));
        // Started after the resource is built, so that the count covers CreateGroup alone.
        vdltest::NotifyCapture notes;
        phyGroup g = mWorld.CreateGroup(TName("t"), res::CResLock(&bin), 15);
        ASSERT_TRUE(g.IsOk()) << "a scene loads even when its descriptors fail";
        EXPECT_EQ(g.GetNumEntities(), c.created ? 1 : 0);
        if (!c.created) {
            ASSERT_EQ(notes.Count(), 1u);
            std::string message = notes.Reports()[0].message;
            // Lowered so that the search doesn't depend on the case in which the node's name is
            // printed.
            for (char& ch : message) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_NE(message.find("node \"scene\": geom skipped"), std::string::npos) << message;
        }
        if (c.created) {
            const GPosQuat<float> pose = g.FindEntity(TName("Scene")).get<phyGeom>().GetPQ();
            EXPECT_NEAR(pose.mQuat.w, 1.0f, 1e-6f) << "the quaternion is normalised";
        }
        // Empties the world before the next case and before bin, declared inside the loop, goes
        // out of scope.
        g.Destroy();
    }
    res::CUnmanagedRes empty;
    res::EditRes r;
    r.GetRoot().AddPair(TName("NotAScene"), 1);
    ASSERT_TRUE(r.Binarize(empty));
    EXPECT_FALSE(mWorld.CreateGroup(TName("t"), res::CResLock(&empty), 15).IsOk()) << "no Scene";
}

// Same scheme for a rigid system: one setting per case takes the value under test, the rest keep
// values that load. A system outside the limits must leave no entity in the group, no system in
// the world and exactly one report.
TEST_F(GroupTest, RigidSystemLimits) {
    struct Case {
        const char* name;
        const char* key;
        float value;
        bool created;
    };
    // The step 3.4e-21 is positive and still refused, so the lower limit isn't simply zero; 0.0001
    // is accepted and lies above it. At the other end 1.5 is refused.
    const Case cases[] = {
        {"sound", "", 0.0f, true},
        {"zero step", "fixed_dt", 0.0f, false},
        {"step above a second", "fixed_dt", 1.5f, false},
        {"step of 3.4e-21 s", "fixed_dt", 3.4e-21f, false},
        {"step of 0.1 ms", "fixed_dt", 0.0001f, true},
        {"1001 velocity iterations", "vel_iter", 1001.0f, false},
        {"negative position iterations", "pos_iter", -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        res::EditRes r;
        res::EditResRef d = r.Create(res::eDict);
        // `integer` selects the stored type, because the descriptor mixes counts and flags with
        // floats.
        auto put = [&](const char* k, float f, bool integer) {
            if (std::string(c.key) == k) {
                if (integer) {
                    // Stored as a signed int so that -1 arrives as a negative number; as unsigned
                    // it would turn into a huge count and test the upper limit instead.
                    d.AddPair(TName(k), int(c.value));
                } else {
                    d.AddPair(TName(k), c.value);
                }
            } else if (integer) {
                d.AddPair(TName(k), unsigned(f));
            } else {
                d.AddPair(TName(k), f);
            }
        };
        put("requires_ccd", 0, true);
        put("fixed_dt", 1.0f / 64.0f, false);
        put("vel_iter", 10, true);
        put("vel_subiter", 3, true);
        put("pos_iter", 1, true);
        for (const char* k : {"linear_drag", "angular_drag", "restitution", "dynamic_friction", "static_friction"}) {
            put(k, 0.1f, false);
        }
        for (const char* k : {"priority", "collision_class", "collision_filter", "intersection_class",
                              "intersection_filter", "intersection_response"}) {
            put(k, 0, true);
        }
        res::EditResRef phy = r.Create(res::eDict);
        phy.AddPair(TName("phyCRS_Descriptor"), d);
        res::EditResRef scene = r.Create(res::eDict);
        scene.AddPair(TName("phy"), phy);
        r.GetRoot().AddPair(TName("Scene"), scene);
        res::CUnmanagedRes bin;
        ASSERT_TRUE(r.Binarize(bin));
        vdltest::NotifyCapture notes;
        phyGroup g = mWorld.CreateGroup(TName("t"), res::CResLock(&bin), 15);
        ASSERT_TRUE(g.IsOk());
        EXPECT_EQ(g.GetNumEntities(), c.created ? 1 : 0);
        // The query covers the whole world, so it only speaks for this case because every earlier
        // group has been destroyed.
        EXPECT_EQ(mWorld.GetFirstCRS().IsOk(), c.created);
        EXPECT_EQ(notes.Count(), c.created ? 0u : 1u);
        g.Destroy();
    }
}

// "shock_iter" is optional: without it a system keeps the default of no
// shock pass; the content's stack asks for one pass and one solve per contact.
TEST_F(GroupTest, RigidSystemShockPasses) {
    {
        phyGroup g = Load(15);
        phyEntity stack = g.FindEntity(TName("stack"));
        ASSERT_EQ(stack.index(), uint32_t(phy::IEntity::eRigidSystem));
        const phy::CConstrainedRigidSystem* crs = phy::CConstrainedRigidSystem::GetImp(stack.get<phyCRS>());
        EXPECT_EQ(crs->mContactParams.mSubIterCap, 1u);
        EXPECT_EQ(crs->mContactParams.mShockIterations, 1u);
        // Needed before the table below: GetFirstCRS() would otherwise find a system of this scene
        // instead of the one under test.
        g.Destroy();
    }
    struct Case {
        const char* what;
        // Spliced into the descriptor text as it stands, so an empty string leaves the key out
        // altogether.
        const char* shock;  // the key and its value, or nothing
        bool created;
        uint32_t passes;
    };
    const Case cases[] = {{"absent", "", true, 0},           {"two passes", ".shock_iter +2", true, 2},
                          {"1001 passes", ".shock_iter +1001", false, 0}, {"negative", ".shock_iter -1", false, 0},
                          {"a float", ".shock_iter 1.5", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The descriptor goes through the text parser here. In this notation the integers carry a
        // sign and the floats a decimal point, which is how "+2" and "1.5" reach the loader as
        // different types.
        const std::string text =
            std::string("{ .Scene { .phy { .phyCRS_Descriptor { .requires_ccd +0 .fixed_dt 0.015625 .vel_iter +10 "
                        ".vel_subiter +1 .pos_iter +1 ") +
            c.shock +
            " .linear_drag 0.0 .angular_drag 0.0 .restitution 0.0 .dynamic_friction 0.5 .static_friction 0.5 "
            ".priority +0 .collision_class +0 .collision_filter +0 .intersection_class +0 .intersection_filter +0 "
            ".intersection_response +0 } } } }";
        krt::CMemInputStream in(text.data(), unsigned(text.size()));
        res::CUnmanagedRes bin;
        ASSERT_TRUE(res::CTextParser::Load(&in, bin));
        vdltest::NotifyCapture notes;
        phyGroup g = mWorld.CreateGroup(TName("t"), res::CResLock(&bin), 15);
        ASSERT_TRUE(g.IsOk());
        const phyCRS crs = mWorld.GetFirstCRS();
        // Fatal, because the implementation is fetched through this handle just below.
        ASSERT_EQ(crs.IsOk(), c.created);
        if (c.created) {
            EXPECT_EQ(phy::CConstrainedRigidSystem::GetImp(crs)->mContactParams.mShockIterations, c.passes);
        }
        EXPECT_EQ(notes.Count(), c.created ? 0u : 1u);
        g.Destroy();
    }
}
