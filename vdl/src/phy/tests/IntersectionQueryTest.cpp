// World intersection queries: gathering, filters, report kinds and order,
// system-level reports, single-shape queries, continuous reports, dead
// worlds, and entities leaving their world while a result set is walked.
// Random scenes are checked against an all-pairs enumeration with closed-form
// sphere tests.
#include "phy/helpers/CQueryIntersectionResults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "QueryWorldFixture.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CUniverse.h"
#include "phy/phyAPI.h"

using namespace vdl;
using namespace vdl::phy;
using Vec = GVec3<float>;
using Quat = numeric::TQuaternion<float>;
using Pose = GPosQuat<float>;

namespace {

// Reduces handles to entity pointers so that reports can be compared by identity, and opens up the
// shapes' collision parameters. A test usually runs a query, which gathers candidate pairs, then
// Walk(), which collects the reports that come out of them.
class Intersection : public querytest::QueryWorldTest {
protected:
    static IEntity* Of(phyEntity e) { return IEntity::GetImp(e); }
    static IEntity* Of(const phyGeom& g) { return phyGeom::GetImp(g); }
    static IEntity* Of(const phyRigid& r) {
        phyEntity e(r);
        return IEntity::GetImp(e);
    }
    // Returns a reference into the live shape, so a write through it takes effect at the next
    // query without any further call.
    static TCollidableObjectParams& COP(const phyGeom& g) { return phyGeom::GetImp(g)->mCOP; }

    // Every report of a walk as (first, second, detail index).
    struct TSeen {
        IEntity* a;
        IEntity* b;
        uint32_t kind;
        bool operator<(const TSeen& o) const { return std::tie(a, b, kind) < std::tie(o.a, o.b, o.kind); }
    };
    // Goes through a result set from its start, with First() and then Next(). Reports are appended
    // to `all` without clearing it, so a caller that reuses the vector has to empty it first.
    static std::vector<TSeen> Walk(phyQueryIntersectionResults& r, std::vector<phyIntersectionReport>* all = nullptr) {
        std::vector<TSeen> out;
        phyIntersectionReport rep;
        // The cap of 10000 turns a walk that never ends into a failed check instead of a hang.
        for (bool ok = r.First(rep); ok && out.size() < 10000; ok = r.Next(rep)) {
            out.push_back(TSeen{Of(rep.mEntityA), Of(rep.mEntityB), rep.mDetail.index()});
            if (all != nullptr) all->push_back(rep);
        }
        return out;
    }
};

}  // namespace

TEST_F(Intersection, DeadWorldAndEmptyFilters) {
    phyQueryIntersectionResults r(16);
    phyGeomSphere a = Sphere(Vec(0, 0, 0), 1.0f);
    phyGeomSphere b = Sphere(Vec(1, 0, 0), 1.0f);
    EXPECT_EQ(mWorld.QueryIntersection(r, 0), 1);
    // With a class and a filter of 0, both halves of the pairing test are zero whatever the
    // spheres carry, even though the query sphere covers them both.
    EXPECT_EQ(mWorld.QuerySphereIntersection(r, 0, Vec(0, 0, 0), 5.0f, 77, 0, 0, 0), 0)
        << "class 0 and filter 0 pair with nothing";
    // The copy keeps naming the destroyed world, which lets every form of the query be tried on
    // it. Each has to return 0.
    phyUniverse dead = mWorld;
    mWorld.Destroy();
    EXPECT_EQ(dead.QueryIntersection(r, 0), 0);
    EXPECT_EQ(dead.QueryGeomIntersection(r, 0, a), 0);
    EXPECT_EQ(dead.QueryBoxIntersection(r, 0, Pose(), Vec(1, 1, 1), 1, ~0u, ~0u, 0), 0);
    EXPECT_EQ(dead.QueryCapsuleIntersection(r, 0, Pose(), 1.0f, 1.0f, 1, ~0u, ~0u, 0), 0);
    EXPECT_EQ(dead.QuerySphereIntersection(r, 0, Vec(), 1.0f, 1, ~0u, ~0u, 0), 0);
    phyIntersectionReport rep;
    EXPECT_FALSE(r.First(rep)) << "the world's destruction emptied the set";
}

// Two geoms pair when (filterA & classB) | (classA & filterB) is not zero. For classes 1 and 2
// with filters 4 and 8, both halves are 0 and nothing pairs. With filter 2 on A alone, 2 & 2 is
// enough.
TEST_F(Intersection, ClassFiltersEitherSideIsEnough) {
    struct Case {
        uint32_t classA, filterA, classB, filterB;
        int pairs;
    };
    const Case cases[] = {
        {1, 0, 2, 0, 0},  // neither filter accepts
        {1, 2, 2, 0, 1},  // A accepts B
        {1, 0, 2, 1, 1},  // B accepts A
        {1, 4, 2, 8, 0},  // filters name other classes
        {3, 3, 3, 3, 1},
    };
    phyGeomSphere a = Sphere(Vec(0, 0, 0), 1.0f);
    phyGeomSphere b = Sphere(Vec(1, 0, 0), 1.0f);
    phyQueryIntersectionResults r;
    for (const Case& c : cases) {
        COP(a).mIntersectionClass = c.classA;
        COP(a).mIntersectionClassFilter = c.filterA;
        COP(b).mIntersectionClass = c.classB;
        COP(b).mIntersectionClassFilter = c.filterB;
        // The return value counts gathered pairs, while Walk() counts reports. They agree here
        // because the spheres really touch; in general a gathered pair can yield no report.
        EXPECT_EQ(mWorld.QueryIntersection(r, 0), c.pairs) << c.classA << "/" << c.filterA << " " << c.classB << "/"
                                                           << c.filterB;
        EXPECT_EQ(int(Walk(r).size()), c.pairs) << "touching spheres are reported when paired";
    }
    // The last case left both filters accepting the other side, so the group alone is what stops
    // the pair.
    COP(b).mIntersectionGroup = COP(a).mIntersectionGroup;
    EXPECT_EQ(mWorld.QueryIntersection(r, 0), 0) << "equal groups never pair";
}

TEST_F(Intersection, ContactOrOverlapByReportType) {
    phyGeomSphere a = Sphere(Vec(0, 0, 0), 1.0f);
    phyGeomSphere b = Sphere(Vec(1.5f, 0, 0), 1.0f);
    COP(a).mIntersectionClass = 1;
    COP(b).mIntersectionClass = 2;
    phyQueryIntersectionResults r;
    std::vector<phyIntersectionReport> reps;
    ASSERT_EQ(mWorld.QueryIntersection(r, 0), 1);
    ASSERT_EQ(Walk(r, &reps).size(), 1u);
    EXPECT_EQ(reps[0].mDetail.index(), 0u) << "no report type bits: overlap";
    // A time of -1 marks a report made at the current poses, as opposed to one from a continuous
    // test.
    EXPECT_EQ(reps[0].mTimeMin, -1.0f);
    // A asks for contacts with class 2.
    COP(a).mIntersectionReportType = 2;
    reps.clear();
    ASSERT_EQ(mWorld.QueryIntersection(r, 0), 1);
    ASSERT_EQ(Walk(r, &reps).size(), 1u);
    ASSERT_EQ(reps[0].mDetail.index(), 2u);
    const auto& m = reps[0].mDetail.get<phyMultiPointContactReport>();
    ASSERT_GE(m.count, 1);
    ASSERT_LE(m.count, 10);
    // The radii sum to 2 and the centres are 1.5 apart, which leaves a depth of 0.5.
    EXPECT_NEAR(m.depths[0], 0.5f, 1e-4f) << "two unit spheres 1.5 apart";
    // Report type without the filter bit asks for nothing.
    COP(a).mIntersectionClassFilter = 0;
    COP(b).mIntersectionReportType = 0;
    reps.clear();
    mWorld.QueryIntersection(r, 0);
    ASSERT_EQ(Walk(r, &reps).size(), 1u) << "B's filter still pairs them";
    EXPECT_EQ(reps[0].mDetail.index(), 0u);
}

TEST_F(Intersection, BoundariesAndSystems) {
    phyGeomPlane p1 = mWorld.CreateGeomPlane(Vec(0, 0, 0), Vec(0, 0, 1), true);
    phyGeomPlane p2 = mWorld.CreateGeomPlane(Vec(0, 0, 0.5f), Vec(0, 0, 1), true);
    phyQueryIntersectionResults r;
    EXPECT_EQ(mWorld.QueryIntersection(r, 0), 0) << "two boundaries never pair";
    // At height 0.2 with radius 1 the sphere crosses both planes, at 0 and at 0.5. Its distance
    // from the origin in x and y does not matter, as planes have no edge.
    phyGeomSphere s = Sphere(Vec(10, 10, 0.2f), 1.0f);
    mWorld.QueryIntersection(r, 0);
    std::set<IEntity*> touched;
    for (const TSeen& seen : Walk(r)) {
        EXPECT_EQ(seen.b, Of(s)) << "boundary first as gathered, the sphere second";
        touched.insert(seen.a);
    }
    EXPECT_EQ(touched, (std::set<IEntity*>{Of(p1), Of(p2)}));
    // The planes go before the next part, since they would add reports of their own to sets that
    // are compared in full.
    p1.Destroy();
    p2.Destroy();

    phyCRS crs = mWorld.CreateCRS(phyCRS::TParams());
    // The sizes are half extents: the boxes span -3.5 to -2.5 and 2.5 to 3.5 in x. The system's
    // volume covers the gap between them, where the middle sphere sits.
    phyRigidBox left = crs.CreateRigidBox(Vec(0.5f, 0.5f, 0.5f), Pose(Vec(-3, 0, 0), Quat::Identity()), Pose());
    phyRigidBox right = crs.CreateRigidBox(Vec(0.5f, 0.5f, 0.5f), Pose(Vec(3, 0, 0), Quat::Identity()), Pose());
    phyGeomSphere middle = Sphere(Vec(0, 0, 0), 0.5f);
    s.Destroy();
    phyEntity crsEntity(crs);
    std::vector<TSeen> seen;
    mWorld.QueryIntersection(r, 0);
    seen = Walk(r);
    ASSERT_EQ(seen.size(), 1u) << "inside the system's volume, touching no body";
    EXPECT_EQ(seen[0].a, Of(middle));
    EXPECT_EQ(seen[0].b, Of(crsEntity));
    EXPECT_EQ(seen[0].kind, 0u);

    // Touch the right box: the body comes first, the system pair stays.
    phyGeom(middle).SetPQ(Pose(Vec(2.2f, 0, 0), Quat::Identity()));
    mWorld.QueryIntersection(r, 0);
    seen = Walk(r);
    // Collected as a set because the order of the two reports is not part of the check. The order
    // inside each pair still is.
    std::set<std::pair<IEntity*, IEntity*>> got;
    for (const TSeen& t : seen) got.insert({t.a, t.b});
    const std::set<std::pair<IEntity*, IEntity*>> want = {{Of(middle), Of(crsEntity)}, {Of(right), Of(middle)}};
    EXPECT_EQ(got, want);

    // The single-geom form finds the same two.
    EXPECT_EQ(mWorld.QueryGeomIntersection(r, 0, middle), 2);
    got.clear();
    for (const TSeen& t : Walk(r)) got.insert({t.a, t.b});
    EXPECT_EQ(got, want);

    // Bodies of one system touching each other.
    right.SetPQ(Pose(Vec(-2.2f, 0, 0), Quat::Identity()));
    mWorld.QueryIntersection(r, 0);
    got.clear();
    for (const TSeen& t : Walk(r)) got.insert({t.a, t.b});
    // Either order of the two bodies is accepted, but at least one report has to name them.
    EXPECT_EQ(got.count({Of(left), Of(right)}) + got.count({Of(right), Of(left)}), 1u) << "one body-body report";
}

TEST_F(Intersection, TemporaryShapes) {
    phyGeomSphere target = Sphere(Vec(5, 0, 0), 1.0f);
    phyQueryIntersectionResults r;
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // can hold all three kinds of query.
        int (*run)(const phyUniverse&, phyQueryIntersectionResults&, float);
        float hitAt, missAt;
    };
    const Case cases[] = {
        {"box",
         [](const phyUniverse& w, phyQueryIntersectionResults& q, float x) {
             return w.QueryBoxIntersection(q, 0, Pose(Vec(x, 0, 0), Quat::Identity()), Vec(1, 1, 1), 1, ~0u, ~0u, 0);
         },
         3.1f, 2.9f},
        {"capsule along y",
         [](const phyUniverse& w, phyQueryIntersectionResults& q, float x) {
             return w.QueryCapsuleIntersection(q, 0, Pose(Vec(x, 0, 0), Quat::Identity()), 0.5f, 4.0f, 1, ~0u,
                                               ~0u, 0);
         },
         3.6f, 3.4f},
        {"sphere",
         [](const phyUniverse& w, phyQueryIntersectionResults& q, float x) {
             return w.QuerySphereIntersection(q, 0, Vec(x, 0, 0), 2.0f, 1, ~0u, ~0u, 0);
         },
         2.1f, 1.9f},
    };
    for (const Case& c : cases) {
        // The target's near side is at x = 4. Each shape ends 0.1 past it at hitAt and 0.1 short
        // of it at missAt: the box 3.1 + 1 and 2.9 + 1, the capsule 3.6 + 0.5 and 3.4 + 0.5, the
        // sphere 2.1 + 2 and 1.9 + 2.
        c.run(mWorld, r, c.hitAt);
        std::vector<TSeen> seen = Walk(r);
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].b, Of(target)) << c.name << ": the temporary geom is the first of its pairs";
        c.run(mWorld, r, c.missAt);
        // The check is on the walk and not on the returned count, because gathering works on
        // volumes and may still count a near miss.
        EXPECT_TRUE(Walk(r).empty()) << c.name << ": volumes may meet, the shapes do not";
    }
}

TEST_F(Intersection, ContinuousReportsOnlyWhenAskedAndFlagged) {
    phyGeomSphere wall = Sphere(Vec(0, 0, 0), 1.0f);
    phyGeomSphere bullet = Sphere(Vec(-5, 0, 0), 0.25f, 0);
    // The bullet passed through the wall during the last step.
    phyGeom(bullet).MovePQ(Pose(Vec(5, 0, 0), Quat::Identity()), 1.0f / 30.0f);
    phyQueryIntersectionResults r;
    mWorld.QueryIntersection(r, 1);
    EXPECT_TRUE(Walk(r).empty()) << "no continuous flag on either geom: end poses only";

    phyGeom(bullet).SetFlags(CGeom::eSweptBounds);
    // Puts the bullet back at the start before the move is repeated. Without it the second move
    // would run from 5 to 5 and sweep nothing.
    phyGeom(bullet).SetPQ(Pose(Vec(-5, 0, 0), Quat::Identity()));
    phyGeom(bullet).MovePQ(Pose(Vec(5, 0, 0), Quat::Identity()), 1.0f / 30.0f);
    mWorld.QueryIntersection(r, 0);
    EXPECT_TRUE(Walk(r).empty()) << "flag bit 0 clear: discrete";
    // A continuous report takes both the query's flag bit 0 and the flag on a geom. The first
    // query lacked the geom's flag, the second lacked the query's.
    mWorld.QueryIntersection(r, 1);
    std::vector<phyIntersectionReport> reps;
    ASSERT_EQ(Walk(r, &reps).size(), 1u);
    const phyIntersectionReport& rep = reps[0];
    // First touch at x = -1.25: t = 3.75 / 10.
    EXPECT_GE(rep.mTimeMin, 0.0f);
    EXPECT_LE(rep.mTimeMin, 0.375f + 1e-3f);
    EXPECT_GE(rep.mTimeMax, 0.375f - 1e-3f);
    EXPECT_LE(rep.mTimeMax - rep.mTimeMin, 0.1f + 1e-4f) << "bracket within the time threshold";
    // The bullet may be either side of the pair, so its pose is picked by identity.
    const Pose& pb = Of(rep.mEntityA) == Of(bullet) ? rep.mPoseA : rep.mPoseB;
    // The reported pose belongs to the end of the bracket: for mTimeMax = 0.4 the bullet would be
    // at -5 + 10 * 0.4 = -1.
    EXPECT_NEAR(pb.mPos.x, -5.0f + 10.0f * rep.mTimeMax, 1e-4f);
}

TEST_F(Intersection, EntitiesLeavingMidWalkAreSkipped) {
    // The four smaller spheres each touch the hub, at distance 1 against radii summing to 1.5, and
    // none touches another: the closest are 1.41 apart and their radii sum to 1.
    phyGeomSphere hub = Sphere(Vec(0, 0, 0), 1.0f);
    phyGeomSphere a = Sphere(Vec(1, 0, 0), 0.5f);
    phyGeomSphere b = Sphere(Vec(-1, 0, 0), 0.5f);
    phyCRS crs = mWorld.CreateCRS(phyCRS::TParams());
    phyRigidSphere body = crs.CreateRigidSphere(0.5f, Pose(Vec(0, 1, 0), Quat::Identity()), Pose());
    phyRigidSphere other = crs.CreateRigidSphere(0.5f, Pose(Vec(0, -1, 0), Quat::Identity()), Pose());
    // Two sets over the same scene: r1 will be halfway through its walk when objects go, and r2
    // will not have started. Both have to drop the dead pairs.
    phyQueryIntersectionResults r1, r2;
    const int n = mWorld.QueryIntersection(r1, 0);
    EXPECT_EQ(mWorld.QueryIntersection(r2, 0), n);
    phyIntersectionReport rep;
    ASSERT_TRUE(r1.First(rep));
    // Only the addresses are kept. They serve for comparison and are not followed once objects
    // have been destroyed.
    IEntity* firstA = Of(rep.mEntityA);
    IEntity* firstB = Of(rep.mEntityB);
    // Destroy everything but the hub and the first pair's objects.
    std::set<IEntity*> gone;
    if (Of(a) != firstA && Of(a) != firstB) gone.insert(Of(a)), a.Destroy();
    if (Of(b) != firstA && Of(b) != firstB) gone.insert(Of(b)), b.Destroy();
    IEntity* bodyImp = Of(static_cast<const phyRigid&>(body));
    if (bodyImp != firstA && bodyImp != firstB) gone.insert(bodyImp), phyRigid(body).Destroy();
    // As a, b and the body do not touch each other, the first report holds at most one of them, so
    // at least two are destroyed whichever pair comes first.
    ASSERT_GE(gone.size(), 2u);
    std::vector<TSeen> rest = Walk(r2);
    while (r1.Next(rep)) rest.push_back(TSeen{Of(rep.mEntityA), Of(rep.mEntityB), 0});
    for (const TSeen& t : rest) {
        EXPECT_EQ(gone.count(t.a), 0u) << "a destroyed object is not reported";
        EXPECT_EQ(gone.count(t.b), 0u);
    }
    // The system goes with its remaining body.
    mWorld.QueryIntersection(r1, 0);
    ASSERT_TRUE(r1.First(rep));
    IEntity* otherImp = Of(static_cast<const phyRigid&>(other));
    phyEntity crsEntity(crs);
    IEntity* crsImp = Of(crsEntity);
    crs.Destroy();
    // Destroying the system takes its bodies along, so the rest of the walk must name neither the
    // system nor the body that was left in it.
    while (r1.Next(rep)) {
        EXPECT_NE(Of(rep.mEntityA), otherImp);
        EXPECT_NE(Of(rep.mEntityB), otherImp);
        EXPECT_NE(Of(rep.mEntityA), crsImp);
        EXPECT_NE(Of(rep.mEntityB), crsImp);
    }
    // The queried geom itself.
    mWorld.QueryGeomIntersection(r1, 0, hub);
    hub.Destroy();
    // Each pair of a single-geom query includes the queried geom, so nothing is left to report
    // once it is gone.
    EXPECT_FALSE(r1.First(rep)) << "pairs of a destroyed queried geom are cut";
}

// Random geoms and bodies of two systems against an all-pairs enumeration
// (spheres only, so touch and depth have closed forms).
TEST_F(Intersection, RandomScenesMatchAllPairs) {
    // The fixed seed makes the scenes repeat from run to run, while the four rounds draw on one
    // generator and so differ from each other.
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> pos(-6.0f, 6.0f), rad(0.3f, 1.5f);
    std::uniform_int_distribution<int> bits(0, 3);
    struct TObj {
        IEntity* entity;
        IEntity* system;  // null for a world geom
        Vec centre;
        float radius;
        // Points into the live shape, so it stays usable until the objects are destroyed at the
        // end of the round.
        TCollidableObjectParams* cop;
    };
    for (int round = 0; round < 4; ++round) {
        std::vector<TObj> objs;
        std::vector<phyGeomSphere> geoms;
        phyCRS systems[2] = {mWorld.CreateCRS(phyCRS::TParams()), mWorld.CreateCRS(phyCRS::TParams())};
        // Classes are one of 1, 2, 4 and 8; filters one of 0, 5, 10 and 15; report types one of 0,
        // 3, 6 and 9. The mix gives pairs that neither side accepts, pairs one side accepts, and
        // both kinds of report.
        auto randomize = [&](TCollidableObjectParams& c) {
            c.mIntersectionClass = 1u << bits(rng);
            c.mIntersectionClassFilter = uint32_t(bits(rng) * 5);
            c.mIntersectionReportType = uint32_t(bits(rng) * 3);
        };
        for (int i = 0; i < 30; ++i) {
            // Heights are squeezed to within 1.8 of zero, which crowds the spheres so that enough
            // of them touch.
            const Vec c(pos(rng), pos(rng), pos(rng) * 0.3f);
            const float radius = rad(rng);
            geoms.push_back(Sphere(c, radius));
            randomize(COP(geoms.back()));
            objs.push_back(TObj{Of(geoms.back()), nullptr, c, radius, &COP(geoms.back())});
        }
        for (phyCRS& s : systems) {
            for (int i = 0; i < 8; ++i) {
                const Vec c(pos(rng), pos(rng), pos(rng) * 0.3f);
                const float radius = rad(rng);
                phyRigidSphere b = s.CreateRigidSphere(radius, Pose(c, Quat::Identity()), Pose());
                // The filters of a body sit on its geom, so the entity is cast to reach them. The
                // cast is valid because the handle came from CreateRigidSphere.
                auto* body = static_cast<CRigid*>(Of(static_cast<const phyRigid&>(b)));
                randomize(body->mGeom->mCOP);
                phyEntity se(s);
                objs.push_back(TObj{body, Of(se), c, radius, &body->mGeom->mCOP});
            }
        }
        // The pairing rule written out on its own: different groups, and at least one side's
        // filter accepting the other's class.
        auto pairs = [](const TCollidableObjectParams& x, const TCollidableObjectParams& y) {
            return x.mIntersectionGroup != y.mIntersectionGroup &&
                   ((x.mIntersectionClassFilter & y.mIntersectionClass) |
                    (x.mIntersectionClass & y.mIntersectionClassFilter)) != 0;
        };
        // The contact rule in the same form. A side's report type counts only for classes its own
        // filter also accepts.
        auto contact = [](const TCollidableObjectParams& x, const TCollidableObjectParams& y) {
            return ((y.mIntersectionClassFilter & y.mIntersectionReportType & x.mIntersectionClass) |
                    (x.mIntersectionClassFilter & x.mIntersectionReportType & y.mIntersectionClass)) != 0;
        };
        std::map<std::pair<IEntity*, IEntity*>, float> expected;  // depth, or -1 for an overlap report
        for (size_t i = 0; i < objs.size(); ++i) {
            for (size_t j = i + 1; j < objs.size(); ++j) {
                const TObj& x = objs[i];
                const TObj& y = objs[j];
                // Bodies of two systems are not expanded; a body pairs with a
                // world geom only through its system, whose parameters pass all.
                if (x.system != nullptr && y.system != nullptr && x.system != y.system) continue;
                if (!pairs(*x.cop, *y.cop)) continue;
                const float d = Length(x.centre - y.centre);
                if (d >= x.radius + y.radius - 1e-4f) continue;
                // A body first when paired with a world geom.
                const bool swap = x.system == nullptr && y.system != nullptr;
                const auto key = swap ? std::make_pair(y.entity, x.entity) : std::make_pair(x.entity, y.entity);
                // A touching pair has a depth above zero, so -1 cannot be mistaken for a contact.
                expected[key] = contact(*x.cop, *y.cop) ? x.radius + y.radius - d : -1.0f;
            }
        }
        size_t contacts = 0;
        for (const auto& e : expected) contacts += e.second >= 0.0f ? 1 : 0;
        // Guards against a scene that proves nothing: there must be enough touching pairs, and
        // both contact and overlap reports among them.
        EXPECT_GE(expected.size(), 10u) << "a scene worth checking";
        EXPECT_GT(contacts, 0u);
        EXPECT_LT(contacts, expected.size());
        phyQueryIntersectionResults r(8);
        mWorld.QueryIntersection(r, 0);
        std::vector<phyIntersectionReport> reps;
        Walk(r, &reps);
        std::map<std::pair<IEntity*, IEntity*>, float> got;
        for (phyIntersectionReport& rep : reps) {
            IEntity* a = Of(rep.mEntityA);
            IEntity* b = Of(rep.mEntityB);
            // Reports against a system's volume are left out, as the enumeration lists only shapes
            // that touch.
            if (a->GetEntityType() == IEntity::eRigidSystem || b->GetEntityType() == IEntity::eRigidSystem) continue;
            std::pair<IEntity*, IEntity*> key(a, b);
            // Two geoms or two bodies come in gathering order.
            if (expected.count(key) == 0 && a->GetEntityType() == b->GetEntityType()) key = {b, a};
            // Checked after the order has been settled, so the same pair reported once each way
            // also counts as a repeat.
            EXPECT_EQ(got.count(key), 0u) << "each pair once";
            got[key] = rep.mDetail.index() == 2 ? rep.mDetail.get<phyMultiPointContactReport>().depth : -1.0f;
        }
        // Equal sizes, together with every expected key being found below, mean that the two sets
        // of pairs are the same and nothing extra was reported.
        ASSERT_EQ(got.size(), expected.size()) << "round " << round;
        for (const auto& e : expected) {
            auto it = got.find(e.first);
            ASSERT_NE(it, got.end()) << "round " << round;
            if (e.second < 0.0f) {
                EXPECT_EQ(it->second, -1.0f) << "overlap report";
            } else {
                EXPECT_NEAR(it->second, e.second, 1e-4f) << "contact depth";
            }
        }
        // The world is shared by the rounds, so everything is removed here. Leftovers would turn
        // up in the next round's reports without being in its objs.
        for (phyCRS& s : systems) s.Destroy();
        for (phyGeomSphere& g : geoms) g.Destroy();
    }
}
