/*
 * Exercises a physics world through its handles and its implementation, and checks what it tells
 * the systems added to it. Each LogSystem writes its notifications into one log owned by the
 * fixture; Pass empties that log, runs one multi-system broad phase pass and returns the lines, so
 * an expected list describes a single pass. The number a system returns for a new pair comes back
 * in that pair's later persistent and vanished lines, which shows whether the world kept the right
 * value. The library must be initialised before a world is made, and the world destroyed before
 * the library shuts down.
 */
#include "phy/CUniverse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "phy/BP/CSpatialHashBP.h"
#include "phy/phyAPI.h"

using namespace vdl;
using namespace vdl::phy;
using Vec = GVec3<float>;

namespace {

// A stepped system that covers a sphere, owns `mBodies` and logs what the
// world tells it. Values handed out are 1, 2, 3, ... in order.
class LogSystem : public ISystem {
public:
    // The weak record points back at this object and the system holds one reference to it, so
    // handles made from the record can outlive the system.
    LogSystem(int type, Vec centre, float radius, std::vector<std::string>* log, const char* name)
        : mType(type), mCentre(centre), mRadius(radius), mLog(log), mName(name) {
        mWeak = new GWeakObj<IEntity>();
        mWeak->mObject = this;
        mWeak->AddRef();
        // The record's address serves as group value, so two living systems never share a group.
        // FiltersAndDirtyVolumes copies this value onto a geom to put both in one group.
        mCOP.mCollisionGroup = mCOP.mIntersectionGroup = reinterpret_cast<uintptr_t>(mWeak);
    }
    ~LogSystem() override {
        // The pointer is cleared before the reference is given up: a handle that still holds the
        // record then finds null instead of a destroyed system.
        mWeak->mObject = nullptr;
        mWeak->Release();
    }
    int GetEntityType() const override { return mType; }
    phyEntity GetEntityAPI() override {
        if (mType == eRigidSystem) return phyEntity(phyCRS(mWeak));
        return phyEntity(phyCPS(mWeak));
    }
    uintptr_t GetUID() const override { return reinterpret_cast<uintptr_t>(mWeak); }
    bool IsEnabled() const override { return mEnabled; }
    unsigned GetPriority() const override { return mPriority; }

    // Looks the entity up by address and the first match wins, so an entry for a destroyed entity
    // would also name a new one placed at the same address. "null" stands for a notification
    // without an entity, "?" for one nobody registered.
    std::string Name(IEntity* other) const {
        if (other == nullptr) return "null";
        for (size_t i = 0; i < mNames.size(); ++i) {
            if (mNames[i].first == other) return mNames[i].second;
        }
        return "?";
    }
    // Counts up before use, so the first value is 1 and a null value is never handed out. The
    // counter belongs to the system and is not reset between passes, so a pair announced later
    // gets a fresh number.
    void* Notify_NewExt(IEntity* other) override {
        ++mNext;
        mLog->push_back(mName + " new " + Name(other) + " -> " + std::to_string(mNext));
        return reinterpret_cast<void*>(mNext);
    }
    void Notify_PersistentExt(IEntity* other, void* ext) override {
        mLog->push_back(mName + " persistent " + Name(other) + " " + std::to_string(uintptr_t(ext)));
    }
    void Notify_VanishedExt(IEntity* other, void* ext) override {
        mLog->push_back(mName + " vanished " + Name(other) + " " + std::to_string(uintptr_t(ext)));
    }
    void SetGravity(const Vec& g) override { mGravity = g; }
    void UpdateStep(float dt) override { mSteps.push_back(dt); }
    // Logged as -1 to tell it apart from a time step in the same list.
    void SingleStep() override { mSteps.push_back(-1.0f); }
    // Built from the present centre and radius on each call. A test that moves mCentre also sets
    // mBVDirty, since writing the field alone tells the world nothing.
    void ComputeBV(col::TSimpleBV3& out) const override {
        col::GSphere<3u> s;
        s.mCenter = mCentre;
        s.mRadius = mRadius;
        out = col::TSimpleBV3(s);
    }
    unsigned GetNumRigids() const override { return unsigned(mBodies.size()); }
    IEntity* GetRigid(unsigned i) const override { return mBodies[i]; }

    int mType;
    Vec mCentre;
    float mRadius;
    // Not owned. The systems a fixture makes share its log, so the lines of different systems keep
    // their relative order.
    std::vector<std::string>* mLog;
    std::string mName;
    GWeakObj<IEntity>* mWeak;
    bool mEnabled = true;
    unsigned mPriority = 0;
    // As wide as a pointer, because the number travels through the world as a void*.
    uintptr_t mNext = 0;
    Vec mGravity;
    std::vector<float> mSteps;
    std::vector<IEntity*> mBodies;
    std::vector<std::pair<IEntity*, std::string>> mNames;
};

// Stand-in for a rigid body: only its identity matters to the world.
class Body : public IEntity {
public:
    int GetEntityType() const override { return eRigid; }
    uintptr_t GetUID() const override { return reinterpret_cast<uintptr_t>(this); }
    bool IsEnabled() const override { return true; }
};

class CUniverseTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a library that did
    // not start.
    void SetUp() override { ASSERT_TRUE(phyAPI::Init(nullptr)); }
    void TearDown() override {
        // A test may have destroyed mWorld already or never filled it; the handle is then not ok
        // and there is nothing to destroy.
        if (mWorld.IsOk()) mWorld.Destroy();
        phyAPI::Shutdown();
    }

    // Type 1, the default here, gives the spatial hash that NewWorldDefaultsAndGrid casts to. The
    // fixture keeps the handle for TearDown while the test works on the raw implementation. A
    // second call overwrites the handle, so the earlier world has to be destroyed first.
    CUniverse* MakeWorld(unsigned type = 1) {
        phyUniverse::TParams params;
        params.broadPhaseType = type;
        mWorld = phyAPI::CreateUniverse(params);
        return phyUniverse::GetImp(mWorld);
    }

    // The radius is written straight into the shape, so SetDirty has to follow. Pose and flags are
    // set by Init before AddEntity, because the world sorts the geom into a list and gives it a
    // proxy according to them. With `names` given, the geom is registered for that system's log
    // lines.
    CGeomSphere* AddSphere(CUniverse* w, Vec at, float radius, int flags = 0, const char* name = nullptr,
                           LogSystem* names = nullptr) {
        auto* g = new CGeomSphere(TPosQuatPhy::Identity());
        g->mTypedShape.mRadius = radius;
        g->mTypedShape.SetDirty();
        g->Init(w, TPosQuatPhy(at, numeric::TQuaternion<float>::Identity()), flags);
        w->AddEntity(g);
        if (names != nullptr) names->mNames.emplace_back(g, name);
        return g;
    }

    // The system is enabled when it is added; a test that needs a disabled one builds it by hand.
    // After RemoveEntity the test deletes the system itself.
    LogSystem* AddSystem(CUniverse* w, int type, Vec at, float radius, const char* name) {
        auto* s = new LogSystem(type, at, radius, &mLog, name);
        w->AddEntity(s);
        return s;
    }

    // Returns a copy, so a result stays valid when the next pass empties the log. Lines written
    // between two passes are dropped.
    std::vector<std::string> Pass(CUniverse* w) {
        mLog.clear();
        w->UpdateMultiSystemBP();
        return mLog;
    }

    phyUniverse mWorld;
    std::vector<std::string> mLog;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(CUniverseTest, WorldListAndHandles) {
    phyUniverse::TParams params;
    EXPECT_FALSE(phyAPI::GetFirstUniverse().IsOk()) << "no world yet";
    phyUniverse first = phyAPI::CreateUniverse(params);
    phyUniverse second = phyAPI::CreateUniverse(params);
    // Worlds are listed in order of creation: first, then second, then an empty handle.
    EXPECT_EQ(phyAPI::GetFirstUniverse().GetRecord(), first.GetRecord());
    EXPECT_EQ(first.Next().GetRecord(), second.GetRecord());
    EXPECT_FALSE(second.Next().IsOk());

    {
        phyEntity entity = phyUniverse::GetImp(first)->GetEntityAPI();
        EXPECT_EQ(entity.index(), 0u);
        EXPECT_EQ(IEntity::GetImp(entity), nullptr) << "a world is no entity implementation";
    }

    // Shares the record with `first`, which makes it possible to look at the record after the
    // world is gone.
    phyUniverse copy = first;
    first.Destroy();
    EXPECT_FALSE(first.IsOk());
    EXPECT_EQ(first.GetRecord(), nullptr) << "the destroying handle is emptied";
    EXPECT_FALSE(copy.IsOk()) << "a copy sees the world gone";
    EXPECT_EQ(copy.GetRecord()->GetRefCount(), 1u) << "the copy keeps the record alive alone";
    EXPECT_FALSE(copy.Destroy());
    EXPECT_EQ(phyAPI::GetFirstUniverse().GetRecord(), second.GetRecord()) << "destroyed world left the list";
    second.Destroy();
    EXPECT_FALSE(phyAPI::GetFirstUniverse().IsOk());

    // Init follows below so that the Shutdown in TearDown again has a started library to close.
    phyAPI::Shutdown();
    EXPECT_FALSE(phyAPI::CreateUniverse(params).IsOk()) << "no world without the library";
    ASSERT_TRUE(phyAPI::Init(nullptr));
}

TEST_F(CUniverseTest, NewWorldDefaultsAndGrid) {
    CUniverse* w = MakeWorld();
    EXPECT_EQ(mWorld.GetGravity()[2], -9.8f);
    EXPECT_EQ(w->mScales[2], 1.0f);
    EXPECT_FALSE(mWorld.GetFirstGeom().IsOk());
    EXPECT_FALSE(mWorld.GetFirstCRS().IsOk());
    EXPECT_FALSE(mWorld.GetFirstCPS().IsOk());
    auto* grid = dynamic_cast<bp::CSpatialHashBP*>(w->mBroadPhase);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->mNumCells[0], 17);
    EXPECT_EQ(grid->mNumCells[1], 17);
    EXPECT_EQ(grid->mNumCells[2], 1) << "cell scale 0 collapses the axis";
    phyUniverse::TParams none;
    none.broadPhaseType = 7;
    phyUniverse bad = phyAPI::CreateUniverse(none);
    bad.UpdateStep(0.02f);  // no broad phase: stepping must still be safe
    bad.Destroy();
}

TEST_F(CUniverseTest, GeomListsOrderAndProxyKinds) {
    CUniverse* w = MakeWorld(0);
    CGeomSphere* fixed = AddSphere(w, Vec(0, 0, 0), 1, CGeom::eStatic | CGeom::eBoundary);
    CGeomSphere* moving = AddSphere(w, Vec(5, 0, 0), 1);
    CGeomSphere* off = AddSphere(w, Vec(9, 0, 0), 1);
    // Goes through a handle, not the flags, so that the world moves the geom to the disabled list
    // and drops its proxy.
    phyGeom(off->mWeak).SetEnabled(false);
    CGeomSphere* moving2 = AddSphere(w, Vec(7, 0, 0), 1);

    std::vector<CGeom*> order;
    for (phyGeom g = mWorld.GetFirstGeom(); g.IsOk(); g = g.Next()) order.push_back(phyGeom::GetImp(g));
    // Within the dynamic group the order is that of insertion: `moving`, then `moving2`. `fixed`
    // was added first of all and still comes after both.
    EXPECT_EQ(order, (std::vector<CGeom*>{moving, moving2, fixed, off})) << "dynamic, static, disabled";

    // The proxy id is the address of the proxy record. The mask keeps the three lowest flag bits:
    // a static boundary geom gives 6 (binary 110), a moving one gives 1 (binary 001).
    EXPECT_EQ(reinterpret_cast<bp::TProxy*>(fixed->mProxy)->mFlags & 7, 6) << "static boundary";
    EXPECT_EQ(reinterpret_cast<bp::TProxy*>(moving->mProxy)->mFlags & 7, 1) << "moving";
    EXPECT_EQ(off->mProxy, 0u) << "a disabled geom has no proxy";

    phyGeom(off->mWeak).SetEnabled(true);
    EXPECT_NE(off->mProxy, 0u);
    phyGeom(moving->mWeak).Destroy();
    order.clear();
    for (phyGeom g = mWorld.GetFirstGeom(); g.IsOk(); g = g.Next()) order.push_back(phyGeom::GetImp(g));
    // Enabled again, `off` joins the end of the dynamic group, behind `moving2` and before the
    // static geom.
    EXPECT_EQ(order, (std::vector<CGeom*>{moving2, off, fixed}));
}

TEST_F(CUniverseTest, SystemsGravityAndSteps) {
    CUniverse* w = MakeWorld();
    // Set before any system exists, so a system can only learn this gravity when it is added.
    mWorld.SetGravity(Vec(0, 0, -1));
    LogSystem* on = AddSystem(w, IEntity::eRigidSystem, Vec(), 1, "on");
    // Built by hand because the flag must be false before AddEntity sees the system.
    auto* off = new LogSystem(IEntity::eRigidSystem, Vec(), 1, &mLog, "off");
    off->mEnabled = false;
    w->AddEntity(off);
    LogSystem* cloth = AddSystem(w, IEntity::eParticleSystem, Vec(), 1, "cloth");
    EXPECT_EQ(on->mGravity[2], -1.0f);
    EXPECT_EQ(off->mProxy, 0u) << "a disabled system has no proxy";
    EXPECT_EQ(off->mGravity[2], 0.0f) << "nor gravity";

    mWorld.SetGravity(Vec(0, 0, -3));
    w->RemoveEntity(off);
    // mEnabled is a plain field and changing it notifies nobody, so it is flipped while the system
    // is out of the world, and AddEntity then reads the new state.
    off->mEnabled = true;
    w->AddEntity(off);
    EXPECT_EQ(off->mGravity[2], -3.0f) << "enabled again: the current gravity";
    EXPECT_NE(off->mProxy, 0u);

    // The third scale applies to time: a step of 0.02 reaches the systems as 0.02 * 0.5 = 0.01.
    mWorld.SetScales(1, 1, 0.5f);
    mWorld.UpdateStep(0.02f);
    mWorld.SingleStep();
    for (LogSystem* s : {on, off, cloth}) {
        EXPECT_EQ(s->mSteps, (std::vector<float>{0.01f, -1.0f})) << s->mName;
    }
    phyEntity asEntity = on->GetEntityAPI();
    EXPECT_EQ(IEntity::GetImp(asEntity), on);
    EXPECT_EQ(mWorld.GetFirstCRS().GetRecord(), on->mWeak);
    // The particle system was added last but comes first here, since rigid and particle systems
    // are listed apart.
    EXPECT_EQ(mWorld.GetFirstCPS().GetRecord(), cloth->mWeak);
}

TEST_F(CUniverseTest, GeomPairNotifications) {
    struct Step {
        const char* what;
        int action;  // 0 pass only, 1 move g away, 2 destroy g, 3 destroy g then make two overlapping geoms
        Log expected;
    };
    const Step steps[] = {
        {"touching", 0, {"sys new g -> 1"}},
        {"still touching", 0, {"sys persistent g 1"}},
        {"moved away: vanished once", 1, {"sys vanished g 1"}},
        {"gone: nothing more", 0, {}},
    };
    CUniverse* w = MakeWorld();
    // The system's sphere reaches x = 2 and the geom spans x = 0.5 to 1.5, so they overlap until
    // the geom is moved to x = 50.
    LogSystem* sys = AddSystem(w, IEntity::eRigidSystem, Vec(), 2, "sys");
    CGeomSphere* g = AddSphere(w, Vec(1, 0, 0), 0.5f, 0, "g", sys);
    for (const Step& step : steps) {
        if (step.action == 1) phyGeom(g->mWeak).SetPQ(TPosQuatPhy(Vec(50, 0, 0), numeric::TQuaternion<float>::Identity()));
        EXPECT_EQ(Pass(w), step.expected) << step.what;
    }
}

TEST_F(CUniverseTest, RemovedGeomPairVanishesAndReusedProxyStartsNewPairs) {
    // Runs with both broad phases, as each manages its proxy records by itself. The world is
    // destroyed at the end of each round because mWorld is reused.
    for (unsigned type : {0u, 1u}) {
        CUniverse* w = MakeWorld(type);
        LogSystem* sys = AddSystem(w, IEntity::eRigidSystem, Vec(), 2, "sys");
        CGeomSphere* g = AddSphere(w, Vec(1, 0, 0), 0.5f, 0, "g", sys);
        EXPECT_EQ(Pass(w), (Log{"sys new g -> 1"}));
        EXPECT_EQ(Pass(w), (Log{"sys persistent g 1"}));
        const bp::TProxyId oldProxy = g->mProxy;
        phyGeom(g->mWeak).Destroy();
        sys->mNames.clear();  // the new geoms may take g's address
        // The freed proxy record is taken again at once by the first new geom.
        CGeomSphere* h = AddSphere(w, Vec(-1, 0, 0), 0.5f, 0, "h", sys);
        CGeomSphere* k = AddSphere(w, Vec(0, 1, 0), 0.5f, 0, "k", sys);
        // Checks the precondition: if neither new geom got the old record, the expectations below
        // would hold without testing reuse.
        EXPECT_TRUE(h->mProxy == oldProxy || k->mProxy == oldProxy) << "the case needs the record reused";
        // The broad phase decides which new pair comes first.
        Log log = Pass(w);
        std::sort(log.begin(), log.end());
        // After sorting, the line for h comes before those for k and the vanished pair. It ends in
        // 2 if h was announced first, otherwise in 3, since g already used 1. The size check keeps
        // log[0] from being read on an empty log.
        const bool hFirst = log.size() == 3 && log[0] == "sys new h -> 2";
        const Log newPairs = hFirst ? Log{"sys new h -> 2", "sys new k -> 3", "sys vanished null 1"}
                                    : Log{"sys new h -> 3", "sys new k -> 2", "sys vanished null 1"};
        EXPECT_EQ(log, newPairs) << "broad phase " << type
                                 << ": the old pair vanishes with its value, the new geoms are announced";
        log = Pass(w);
        std::sort(log.begin(), log.end());
        EXPECT_EQ(log, hFirst ? (Log{"sys persistent h 2", "sys persistent k 3"})
                              : (Log{"sys persistent h 3", "sys persistent k 2"}));
        mWorld.Destroy();
    }
}

TEST_F(CUniverseTest, SystemPairsByPriorityAndBodies) {
    CUniverse* w = MakeWorld();
    LogSystem* low = AddSystem(w, IEntity::eRigidSystem, Vec(), 2, "low");
    // Centres 1 apart with radius 2 each: the two systems overlap. The handler is told about the
    // other system's bodies, so only `low` needs bodies and only `high` needs names.
    LogSystem* high = AddSystem(w, IEntity::eRigidSystem, Vec(1, 0, 0), 2, "high");
    low->mPriority = 3;
    high->mPriority = 5;
    Body b1, b2, b3;
    low->mBodies = {&b1, &b2};
    high->mNames = {{&b1, "b1"}, {&b2, "b2"}, {&b3, "b3"}};
    EXPECT_EQ(Pass(w), (Log{"high new b1 -> 1", "high new b2 -> 2"})) << "the higher priority handles";
    EXPECT_EQ(Pass(w), (Log{"high persistent b1 1", "high persistent b2 2"}));
    // b1 is missing from the list now, so its pair ends with null in place of the body. b2 keeps
    // value 2 and b3 gets the next one, 3.
    low->mBodies = {&b2, &b3};
    EXPECT_EQ(Pass(w), (Log{"high vanished null 1", "high persistent b2 2", "high new b3 -> 3"}))
        << "a body that left vanishes, a new one is announced";
    // The volumes no longer meet, but `low` still lists b2 and b3, so the vanished lines carry the
    // bodies and not null.
    low->mCentre = Vec(100, 0, 0);
    low->mBVDirty = true;
    EXPECT_EQ(Pass(w), (Log{"high vanished b2 2", "high vanished b3 3"}));
    EXPECT_EQ(Pass(w), Log{});

    // A particle system handles its pair with a rigid system whatever the priorities.
    LogSystem* cloth = AddSystem(w, IEntity::eParticleSystem, Vec(100, 0, 0), 2, "cloth");
    cloth->mNames = high->mNames;
    EXPECT_EQ(Pass(w), (Log{"cloth new b2 -> 1", "cloth new b3 -> 2"}));
    w->RemoveEntity(low);
    // Pass empties the log first, so these lines come from the pass after the removal. `low` is
    // deleted only after that pass.
    EXPECT_EQ(Pass(w), (Log{"cloth vanished null 1", "cloth vanished null 2"}))
        << "the iterated system left: its bodies vanish at once";
    delete low;

    // Two particle systems overlap without a handler: removing one tells nobody.
    LogSystem* rope = AddSystem(w, IEntity::eParticleSystem, Vec(100, 0, 0), 2, "rope");
    EXPECT_EQ(Pass(w), Log{});
    w->RemoveEntity(rope);
    delete rope;
    EXPECT_EQ(Pass(w), Log{}) << "the unhandled pair goes silently";
}

TEST_F(CUniverseTest, FiltersAndDirtyVolumes) {
    CUniverse* w = MakeWorld();
    LogSystem* sys = AddSystem(w, IEntity::eRigidSystem, Vec(), 2, "sys");
    CGeomSphere* g = AddSphere(w, Vec(1, 0, 0), 0.5f, 0, "g", sys);
    // The geom lies inside the system's sphere, so only the shared group can keep the pair from
    // being announced.
    g->mCOP.mCollisionGroup = sys->mCOP.mCollisionGroup;
    EXPECT_EQ(Pass(w), Log{}) << "one collision group";

    // 50 notifications grow the volume by inclusion, the 51st only marks it dirty.
    w->GetWorldBV();
    ASSERT_FALSE(w->mWorldBVDirty);
    CGeomSphere* far = AddSphere(w, Vec(0, 0, 0), 0.5f);
    // Brings the volume up to date with `far` included; the counter is then zeroed so that the
    // notifications made so far do not use up part of the 50.
    w->GetWorldBV();
    w->mDirtyNotifyCount = 0;
    for (int i = 1; i <= 50; ++i) {
        phyGeom(far->mWeak).SetPQ(TPosQuatPhy(Vec(float(i), 0, 0), numeric::TQuaternion<float>::Identity()));
    }
    EXPECT_FALSE(w->mWorldBVDirty);
    col::GAABB<3u> box;
    w->mWorldBV.CastInto(box);
    EXPECT_GE(box.mMax[0], 50.5f) << "grown by inclusion";
    // The last counted move left the sphere at x = 50, reaching 50.5. This one would reach 200.5,
    // which appears only once GetWorldBV recomputes.
    phyGeom(far->mWeak).SetPQ(TPosQuatPhy(Vec(200, 0, 0), numeric::TQuaternion<float>::Identity()));
    EXPECT_TRUE(w->mWorldBVDirty);
    w->mWorldBV.CastInto(box);
    EXPECT_LT(box.mMax[0], 200.0f) << "the 51st does not grow it";
    w->GetWorldBV().CastInto(box);
    EXPECT_GE(box.mMax[0], 200.5f) << "recomputed on use";
}

TEST_F(CUniverseTest, GeomFactories) {
    CUniverse* w = MakeWorld();
    const GPosQuat<float> at(Vec(1, 2, 3), numeric::TQuaternion<float>::Identity());
    const GPosQuat<float> id = GPosQuat<float>::Identity();
    phyGeomSphere sphere = mWorld.CreateGeomSphere(0.5f, at, id, 0);
    ASSERT_TRUE(sphere.IsOk());
    EXPECT_TRUE(phyGeom(sphere).AsSphere().IsOk());
    EXPECT_EQ(phyGeom::GetImp(sphere)->mShape->mBoundingRadius, 0.5f);
    EXPECT_EQ(phyGeom::GetImp(sphere)->mOwner, w);
    phyGeomCapsule capsule = mWorld.CreateGeomCapsule(0.5f, 2.0f, at, id, CGeom::eStatic);
    // Half the length plus the cap radius: 2.0 / 2 + 0.5 = 1.5.
    EXPECT_EQ(phyGeom::GetImp(capsule)->mShape->mBoundingRadius, 1.5f);
    phyGeomBox box = mWorld.CreateGeomBox(Vec(1, 2, 3), at, id, 0);
    EXPECT_TRUE(box.IsOk());
    // The sphere and the box have no static flag, so the capsule is the only geom in this list.
    EXPECT_EQ(w->mStaticGeoms.mHead, phyGeom::GetImp(capsule));

    struct Case {
        Vec normal;
        numeric::TQuaternion<float> expect;
    };
    // Sine and cosine of 45 degrees: the quaternion (0, h, 0, h) is a quarter turn about y, which
    // takes +z to +x.
    const float h = std::sqrt(0.5f);
    // The first normal is not of unit length and must be normalised. The second points down but
    // still expects no rotation; its direction shows only in the sign of the offset.
    const Case cases[] = {{Vec(0, 0, 5), numeric::TQuaternion<float>::Identity()},
                          {Vec(0, 0, -1), numeric::TQuaternion<float>::Identity()},
                          {Vec(1, 0, 0), numeric::TQuaternion<float>(0, h, 0, h)}};
    for (const Case& c : cases) {
        phyGeomPlane plane = mWorld.CreateGeomPlane(Vec(0, 0, 2), c.normal, true);
        CGeom* g = phyGeom::GetImp(plane);
        for (unsigned i = 0; i < 4; ++i) EXPECT_NEAR(g->mPose.mQuat[i], c.expect[i], 1e-6f) << c.normal.x;
        EXPECT_EQ(g->mFlags, CGeom::eStatic | CGeom::eBoundary);
        EXPECT_EQ(reinterpret_cast<bp::TProxy*>(g->mProxy)->mFlags & 7, 6);
        auto* shape = static_cast<TShapePlane*>(g->mShape);
        // The offset is minus the dot product of the point (0, 0, 2) and the unit normal: -2 for
        // (0, 0, 5), 2 for (0, 0, -1) and 0 for (1, 0, 0).
        EXPECT_NEAR(shape->mOffset, -2.0f * c.normal.z / Length(c.normal), 1e-6f);
    }
    EXPECT_FALSE(mWorld.CreateGeomGroundTriMesh(12345).IsOk()) << "an id the shape manager does not hold";
    EXPECT_FALSE(mWorld.CreateGeomConvexTriMesh(12345, at, id, 0).IsOk());
}
