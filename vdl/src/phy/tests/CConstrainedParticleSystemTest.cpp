// The constrained particle system: the fixed step, Verlet motion against
// closed forms, relaxation against a double-precision model of the step,
// root moves and jumps, collisions in a world, handles and refused resources.
#include "phy/CConstrainedParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CPSTestUtil.h"
#include "phy/phyAPI.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using namespace vdl::phy;
using cpstest::Spec;
using Vec = GVec3<float>;
using Quat = numeric::TQuaternion<float>;

namespace {

class CPSTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(phyAPI::Init(nullptr));
        phyUniverse::TParams params;
        params.broadPhaseType = 0;
        mWorld = phyAPI::CreateUniverse(params);
        ASSERT_TRUE(mWorld.IsOk());
    }
    // Order matters: the world goes first, because its systems read descriptors that hold locks on
    // the binaries in mBins. Then come the binaries, and last the library, which SetUp started
    // before it made the world.
    void TearDown() override {
        mWorld.Destroy();
        mBins.clear();
        phyAPI::Shutdown();
    }
    CUniverse* World() const { return phyUniverse::GetImp(mWorld); }
    // Writes the spec into a binary of its own and has the world build a system from it. The
    // binaries sit behind unique_ptr, so their addresses stay put when mBins grows. The result is
    // null when writing or creation fails.
    CConstrainedParticleSystem* Make(const Spec& spec) {
        mBins.push_back(std::make_unique<res::CUnmanagedRes>());
        if (!spec.Write(*mBins.back())) return nullptr;
        return World()->CreateCPS(cpstest::Item(*mBins.back()));
    }
    // Needs a system that exists: the weak reference is read straight from s.
    phyCPS Handle(CConstrainedParticleSystem* s) { return phyCPS(s->mWeak); }

    phyUniverse mWorld;
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mBins;
};

// One key particle at the origin and one dynamic particle 1 m along x.
Spec TwoParticles(bool linked) {
    // Topology 0 may be built with no constraint set or with a single one, unlike the rope, which
    // is refused with one set further down.
    Spec s;
    s.topology = 0;
    s.AddParticle(Vec(0, 0, 0), 0.0f);
    s.AddParticle(Vec(1, 0, 0), 0.5f);
    if (linked) s.Link(0, 0, 1);
    s.cdMethod = 0;
    return s;
}

// The particle system's step in double precision, without collisions.
struct Model {
    struct V {
        double x = 0, y = 0, z = 0;
    };
    // Factor, step, gravity, stiffnesses and constraints are read from the live system whenever
    // the model steps, so a changed setting reaches the model too. Only the positions are its own.
    // The system has to outlive the model.
    const CConstrainedParticleSystem& sys;
    std::vector<V> prev, pos, tgt;
    explicit Model(const CConstrainedParticleSystem& s) : sys(s) {
        for (int i = 0; i < s.NumParticles(); ++i) {
            const Vec p = s.mPositions[i];
            pos.push_back({p.x, p.y, p.z});
            // Equal previous and current positions mean zero velocity, so a model has to be built
            // before its system takes a step.
            prev.push_back({p.x, p.y, p.z});
            tgt.push_back({p.x, p.y, p.z});
        }
    }
    // Verlet integration: the velocity is the difference of the last two positions, damped by the
    // factor f, and gravity adds g h^2. With h = 1/32 and a particle at rest, the first step moves
    // it by -9.8 / 1024 = -0.00957 in z. Key particles are left where the root put them.
    void Step() {
        const double f = sys.mVelocityFactor, h = sys.mFixedDT;
        const Vec g = sys.mGravity;
        for (size_t i = 0; i < pos.size(); ++i) {
            if (int(i) < sys.NumKeyParticles()) {
                prev[i] = pos[i];
                continue;
            }
            const V x = pos[i], o = prev[i];
            prev[i] = x;
            pos[i] = {x.x + f * (x.x - o.x) + g.x * h * h, x.y + f * (x.y - o.y) + g.y * h * h,
                      x.z + f * (x.z - o.z) + g.z * h * h};
        }
        Relax(sys.mRelaxIterations);
    }
    void Relax(int passes) {
        for (int p = 0; p < passes; ++p) {
            // Sets run from the last to the first, so set 0 has the final word in each pass. a and
            // b are references into pos, so each constraint sees what the one before it moved;
            // another order would give other numbers and no longer match the system.
            for (int s = sys.mNumSets - 1; s >= 0; --s) {
                const double k = sys.mStiffness[s];
                // Written as a negation so that a NaN stiffness is skipped along with zero and
                // negative ones.
                if (!(k > 0)) continue;
                const auto& set = sys.mDescriptor.mConstraintSets[s];
                for (int c = 0; c < set.mNumConstraints; ++c) {
                    const auto& dc = set.mConstraints[c];
                    V& a = pos[size_t(dc.mFirst)];
                    V& b = pos[size_t(dc.mSecond)];
                    const V d{b.x - a.x, b.y - a.y, b.z - a.z};
                    const double L = dc.mRestLength, w = dc.mWeight;
                    // One Newton step for the square root, started at the rest length, in place of
                    // the true distance. For L = 0.1 and a distance of 0.12, l = (0.0144 + 0.01) /
                    // 0.2 = 0.122. It is below L exactly when the distance is, so the test for set
                    // 1, which acts only against compression, needs no root.
                    const double l = (d.x * d.x + d.y * d.y + d.z * d.z + L * L) / (2 * L);
                    if (s == 1 && !(l < L)) continue;
                    // Positive when stretched, which draws the two together, and negative when
                    // compressed. The weight w is the first particle's share and 1 - w the
                    // second's: at w = 0 the first stays put and the second takes the whole
                    // correction.
                    const double sigma = k * (1 - L / l);
                    a = {a.x + sigma * w * d.x, a.y + sigma * w * d.y, a.z + sigma * w * d.z};
                    b = {b.x - sigma * (1 - w) * d.x, b.y - sigma * (1 - w) * d.y, b.z - sigma * (1 - w) * d.z};
                }
            }
        }
    }
    // A root move below the jump threshold: keys snap, one relaxation pass.
    void MoveRoot(const Vec& p) {
        // Covers moves without rotation only: key 0 goes to p and other keys to p plus their rest
        // position. prev is left alone, as the system does for such a move.
        for (int i = 0; i < sys.NumKeyParticles(); ++i) {
            const Vec r = i == 0 ? Vec() : sys.mDescriptor.mParticles[i].mPos;
            pos[size_t(i)] = {double(p.x) + r.x, double(p.y) + r.y, double(p.z) + r.z};
        }
        Relax(1);
    }
};

// Steps the system and times the moments at which particle 1 passes from positive to zero or
// negative x, which happens once per full swing. Averages over the periods between the first and
// the last crossing. Fewer than two crossings give 0, which fails the caller's comparison.
double PendulumPeriod(CConstrainedParticleSystem& s, int steps) {
    std::vector<double> crossings;
    double t = 0.0;
    float last = s.mPositions[1].x;
    for (int i = 0; i < steps; ++i) {
        s.UpdateStep();
        t += s.mFixedDT;
        const float x = s.mPositions[1].x;
        // Goes back from the end of the step by the fraction of it spent past zero. From 0.03 to
        // -0.01 that is -0.01 / -0.04 = 0.25, a quarter of a step before t. The condition makes x
        // - last negative, so the divisor is not zero.
        if (last > 0.0f && x <= 0.0f) crossings.push_back(t - s.mFixedDT * double(x) / double(x - last));
        last = x;
    }
    if (crossings.size() < 2) return 0.0;
    return (crossings.back() - crossings.front()) / double(crossings.size() - 1);
}

}  // namespace

TEST_F(CPSTest, VelocityFactor) {
    struct Case {
        float drag, factor;
    };
    // The rows fit a straight line, 1 - 0.28782 x drag, held at 0. A drag of 3.4744 lands just
    // below zero and 10 far below, and neither may become a negative factor, which would reverse
    // the motion.
    const Case cases[] = {{1.0f, 0.7121769f}, {0.0f, 1.0f}, {3.4744f, 0.0f}, {10.0f, 0.0f}};
    CConstrainedParticleSystem* s = Make(TwoParticles(false));
    ASSERT_NE(s, nullptr);
    for (const Case& c : cases) {
        s->SetAirDragCoeff(c.drag);
        EXPECT_NEAR(s->mVelocityFactor, c.factor, 1e-7f) << "drag " << c.drag;
    }
}

TEST_F(CPSTest, FixedStepAccumulation) {
    phyCPS h = Handle(Make(TwoParticles(false)));
    ASSERT_TRUE(h.IsOk());
    CConstrainedParticleSystem* s = CConstrainedParticleSystem::GetImp(h);
    // A step is taken only while more than h has gathered. The first 0.03125 therefore yields
    // nothing, and the second brings the sum to 0.0625: one step, with h left over.
    EXPECT_EQ(h.UpdateStep(0.03125f), 0.0f) << "exactly one step waits";
    EXPECT_EQ(s->mRemainder, 0.03125f);
    EXPECT_EQ(h.UpdateStep(0.03125f), 0.03125f);
    EXPECT_EQ(s->mRemainder, 0.03125f) << "a remainder of h waits for the next call";
    // Reset has to drop the remainder. Then 0.1 gives 3 steps and leaves 0.00625; with the old
    // 0.03125 still there it would give 4.
    s->Reset(TPosQuatPhy());
    EXPECT_EQ(h.UpdateStep(0.1f), 0.09375f);
    EXPECT_NEAR(s->mRemainder, 0.1f - 0.09375f, 1e-7f);
    s->SetFixedDT(0.0f);
    EXPECT_EQ(h.UpdateStep(1.0f), 0.0f) << "a zero step takes no steps";
}

TEST_F(CPSTest, FreeFallFollowsTheClosedForm) {
    CConstrainedParticleSystem* s = Make(TwoParticles(false));
    ASSERT_NE(s, nullptr);
    const double h = s->mFixedDT, g = -9.8;
    for (int n = 1; n <= 64; ++n) {
        s->UpdateStep();
        // Velocity changes before position, so step k moves by k g h^2 and n steps add up to n (n
        // + 1) / 2 of these, slightly more than the parabola's n^2 / 2. This needs a velocity
        // factor of 1. The tolerance grows with n^2 as rounding errors gather.
        const double want = g * h * h * n * (n + 1) / 2.0;
        EXPECT_NEAR(s->mPositions[1].z, want, 2e-6 * n * n) << "step " << n;
        EXPECT_EQ(s->mPositions[0].z, 0.0f) << "the key particle stays";
    }
}

TEST_F(CPSTest, PendulumPeriod) {
    CConstrainedParticleSystem* s = Make(TwoParticles(true));
    ASSERT_NE(s, nullptr);
    // The rest position (1, 0, 0) turned to hang 0.05 rad off the vertical.
    const float angle = float(M_PI / 2 - 0.05);
    // The turn about y takes +x towards -z, so particle 1 starts at x = sin 0.05, on the positive
    // side that PendulumPeriod waits for it to leave. The 320 steps of 1/32 s are 10 s, about five
    // periods of 2.007 s.
    s->Reset(TPosQuatPhy(Vec(), Quat(0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2))));
    const double period = PendulumPeriod(*s, 320);
    const double want = 2 * M_PI * std::sqrt(1.0 / 9.8);
    EXPECT_NEAR(period, want, 0.01 * want) << "2 pi sqrt(L / g)";
}

TEST_F(CPSTest, RopeAndClothAgreeWithTheDoubleModel) {
    struct Case {
        const char* name;
        Spec spec;
    };
    // Drag and intensities other than 1 bring damping and partial stiffness into the comparison.
    // Collisions are off because the model has none.
    Spec rope = cpstest::Rope(12, 0.1f);
    rope.drag = 0.5f;
    rope.cdMethod = 0;
    Spec cloth = cpstest::Cloth(5, 5, 0.1f, 5);
    cloth.drag = 0.2f;
    cloth.crIter = 4;
    cloth.cdMethod = 0;
    cloth.sets[1].intensity = 0.5f;
    cloth.sets[2].intensity = 0.3f;
    const Case cases[] = {{"rope", rope}, {"cloth", cloth}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConstrainedParticleSystem* s = Make(c.spec);
        ASSERT_NE(s, nullptr);
        Model m(*s);
        double worst = 0.0;
        for (int step = 0; step < 100; ++step) {
            // The root swings by 0.02, at most about 0.004 from one step to the next, far below
            // half a link of 0.1, since the model knows no jumps. Both sides then do the same in
            // the same order: the root move with its relaxation pass, then the step.
            const Vec root(0.02f * std::sin(0.2f * float(step)), 0.0f, 0.0f);
            s->SetRootPQ(TPosQuatPhy(root, Quat::Identity()));
            ASSERT_FALSE(s->mDiscontinuity) << "moves stay below the threshold";
            m.MoveRoot(root);
            s->UpdateStep();
            m.Step();
            for (size_t i = 0; i < m.pos.size(); ++i) {
                const Vec p = s->mPositions[i];
                worst = std::max({worst, std::fabs(p.x - m.pos[i].x), std::fabs(p.y - m.pos[i].y),
                                  std::fabs(p.z - m.pos[i].z)});
            }
        }
        EXPECT_LT(worst, 1e-4) << "largest difference from the model over 100 steps";
        // Guards against an empty agreement between two sides that both stayed where they were.
        EXPECT_LT(s->mPositions[s->NumParticles() - 1].z, -0.05f) << "the system hangs down";
    }
}

TEST_F(CPSTest, RootMovesAndJumps) {
    struct Case {
        const char* name;
        Spec spec;
        Vec move;
        bool jump;
    };
    Spec rope = cpstest::Rope(4, 0.1f);  // threshold (0.5 x 0.1)^2 = 0.0025
    Spec bare = TwoParticles(false);     // no sets: threshold 0.05
    // The squared distance is compared with the threshold, and only a larger one is a jump:
    // 0.2236^2 = 0.049997 stays below 0.05, while 0.2237^2 = 0.050042 exceeds it.
    const Case cases[] = {
        {"rope, small move", rope, Vec(0.04f, 0, 0), false},
        {"rope, move at the threshold", rope, Vec(0.05f, 0, 0), false},
        {"rope, larger move", rope, Vec(0.0501f, 0, 0), true},
        {"no sets, below 0.2236", bare, Vec(0.2236f, 0, 0), false},
        {"no sets, above", bare, Vec(0.2237f, 0, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConstrainedParticleSystem* s = Make(c.spec);
        ASSERT_NE(s, nullptr);
        // Three steps give the particles a velocity, so that keeping it and dropping it look
        // different afterwards.
        for (int i = 0; i < 3; ++i) s->UpdateStep();
        std::vector<Vec> before(s->mPositions, s->mPositions + s->NumParticles());
        std::vector<Vec> prevBefore(s->mPrevPositions, s->mPrevPositions + s->NumParticles());
        s->SetRootPQ(TPosQuatPhy(c.move, Quat::Identity()));
        EXPECT_EQ(s->mDiscontinuity, c.jump);
        EXPECT_EQ(s->mPositions[0], c.move) << "the root particle is at its target";
        // Starts past the root particle. A jump carries each old position along with the root and
        // makes it the previous one as well, so the velocity is lost. A smaller move leaves the
        // previous positions alone, and the constraints pull the free particles along.
        for (int i = 1; i < s->NumParticles(); ++i) {
            if (c.jump) {
                EXPECT_NEAR(s->mPrevPositions[i].x, before[size_t(i)].x + c.move.x, 1e-6f) << "carried rigidly";
                EXPECT_NEAR(s->mPrevPositions[i].z, before[size_t(i)].z, 1e-6f);
                const Vec relaxed = s->mPositions[i] - s->mPrevPositions[i];
                EXPECT_LT(Length(relaxed), 1e-3f) << "at rest but for the one relaxation pass";
            } else {
                EXPECT_EQ(s->mPrevPositions[i], prevBefore[size_t(i)]) << "no jump keeps previous positions";
            }
        }
    }
}

TEST_F(CPSTest, TargetsAndVelocities) {
    CConstrainedParticleSystem* s = Make(cpstest::Rope(3, 0.5f));
    ASSERT_NE(s, nullptr);
    s->SetTargetConfiguration(0, Vec(0.0f, 0.0f, 0.5f));
    EXPECT_FALSE(s->DetectKPDiscontinuity(0.5f)) << "exactly d away is no discontinuity";
    EXPECT_TRUE(s->DetectKPDiscontinuity(0.49f));
    for (int i = 0; i < 3; ++i) s->UpdateStep();
    const Vec v1 = s->mPositions[2] - s->mPrevPositions[2];
    // What is saved is the difference of current and previous position. Shifting the current
    // positions alone would turn (1, 2, 3) into a huge velocity; RestoreVelocities rebuilds the
    // previous positions to fit the new place.
    s->SaveVelocities();
    const Vec shift(1.0f, 2.0f, 3.0f);
    for (int i = 0; i < 3; ++i) s->mPositions[i] = s->mPositions[i] + shift;
    s->RestoreVelocities();
    const Vec v2 = s->mPositions[2] - s->mPrevPositions[2];
    EXPECT_NEAR(v2.z, v1.z, 1e-6f) << "the motion carries on from the new place";
    EXPECT_NEAR(v2.x, v1.x, 1e-6f);
}

TEST_F(CPSTest, CompressionOnlySetAndZeroStiffness) {
    Spec spec = cpstest::Rope(3, 0.5f);
    spec.cdMethod = 0;
    CConstrainedParticleSystem* s = Make(spec);
    ASSERT_NE(s, nullptr);
    s->mStiffness[0] = 0.0f;  // only the bend set acts
    s->mPositions[2] = Vec(1.5f, 0.0f, 0.0f);  // the bend constraint (0, 2) longer than rest
    s->ConstraintRelaxation(1);
    EXPECT_EQ(s->mPositions[2].x, 1.5f) << "a stretched bend constraint is left alone";
    // Half the rest length of 1: the model's formula gives l = (0.25 + 1) / 2 = 0.625 and 1 - 1 /
    // 0.625 = -0.6, a negative correction, which pushes the ends apart.
    s->mPositions[2] = Vec(0.5f, 0.0f, 0.0f);
    s->ConstraintRelaxation(1);
    EXPECT_GT(s->mPositions[2].x, 0.5f) << "a compressed one pushes apart";
    phyRope rope(Handle(s));
    ASSERT_TRUE(rope.IsOk());
    // The rope view writes to the same set 1. With set 0 already at zero, nothing is left to move
    // the particle.
    rope.SetBend(0.0f);
    s->mPositions[2] = Vec(0.5f, 0.0f, 0.0f);
    s->ConstraintRelaxation(1);
    EXPECT_EQ(s->mPositions[2].x, 0.5f) << "a rope with no bend stiffness folds freely";
}

TEST_F(CPSTest, ClothDroppedOnASphereStaysOutOfIt) {
    Spec spec = cpstest::Cloth(5, 5, 0.1f, 0);
    spec.radius = 0.05f;
    CConstrainedParticleSystem* s = Make(spec);
    ASSERT_NE(s, nullptr);
    const float sphere = 0.3f;
    mWorld.CreateGeomSphere(sphere, GPosQuat<float>(), GPosQuat<float>(), CGeom::eStatic);
    // The x-z grid turned flat (about x by 90 degrees), no particle above the centre.
    const float c = std::sqrt(0.5f);
    // At a height of 0.345 a particle straight above the centre would start inside the contact
    // distance of 0.3 + 0.05 = 0.35, so the sideways shift of -0.15 matters as much as the turn.
    s->Reset(TPosQuatPhy(Vec(-0.15f, -0.15f, 0.345f), Quat(c, 0.0f, 0.0f, c)));
    float lowest = 1.0f, deepest = -1.0f;
    for (int step = 0; step < 96; ++step) {
        mWorld.UpdateStep(1.0f / 32.0f);
        for (int i = 0; i < s->NumParticles(); ++i) {
            // Positive when the particle's own sphere overlaps the big one. The largest value must
            // also come near 0, or a cloth that missed the sphere would pass.
            const float depth = sphere + spec.radius - Length(s->mPositions[i]);
            ASSERT_LT(depth, 0.001f) << "particle " << i << " after step " << step;
            lowest = std::min(lowest, s->mPositions[i].z);
            deepest = std::max(deepest, depth);
        }
    }
    EXPECT_GT(deepest, -0.001f) << "particles rested on the sphere";
    EXPECT_LT(lowest, -0.1f) << "the edges drape down past the equator";
}

TEST_F(CPSTest, PushesOfTwoGeomsAreAveraged) {
    Spec spec = TwoParticles(false);
    spec.cdMethod = 1;
    CConstrainedParticleSystem* s = Make(spec);
    ASSERT_NE(s, nullptr);
    s->mPositions[1] = Vec(0, 0, 0);
    // Half-spaces whose solids reach 0.05 past the particle centre along +y and +x.
    phyGeom floorY = mWorld.CreateGeomPlane(Vec(0.0f, 0.05f, 0.0f), Vec(0, 1, 0), true);
    phyGeom floorX = mWorld.CreateGeomPlane(Vec(0.05f, 0.0f, 0.0f), Vec(1, 0, 0), true);
    phyCPS h = Handle(s);
    // Pushes gather between Begin and End, and End applies their mean. Each plane alone would move
    // the particle by 0.1; together they give half of (0.1, 0.1), where a plain sum would give 0.1
    // on both axes.
    h.BeginCollisionTreatment();
    EXPECT_TRUE(h.CollideWith(floorY));
    EXPECT_TRUE(h.CollideWith(floorX));
    h.EndCollisionTreatment();
    EXPECT_NEAR(s->mPositions[1].x, 0.05f, 1e-6f) << "mean of (0, 0.1, 0) and (0.1, 0, 0)";
    EXPECT_NEAR(s->mPositions[1].y, 0.05f, 1e-6f);
    s->mCollisionMethod = 2;
    EXPECT_FALSE(h.CollideWith(floorY)) << "method 2 pushes nothing";
}

TEST_F(CPSTest, NearGeomListAndDestroyedGeoms) {
    CConstrainedParticleSystem* s = Make(TwoParticles(false));
    ASSERT_NE(s, nullptr);
    phyGeom g[3];
    for (auto& geom : g) geom = mWorld.CreateGeomSphere(0.1f, GPosQuat<float>(), GPosQuat<float>(), 0);
    for (auto& geom : g) s->Notify_NewExt(phyGeom::GetImp(geom));
    s->Notify_VanishedExt(nullptr, phyGeom::GetImp(g[0]));
    // Removal moves the last entry into the gap, so [g0, g1, g2] becomes [g2, g1]. The list does
    // not keep its order, and an index held across a removal may mean another geom.
    ASSERT_EQ(s->mCollisionGeoms.size(), 2u);
    EXPECT_EQ(s->mCollisionGeoms[0].mGeom, phyGeom::GetImp(g[2])) << "the last takes the first's place";
    EXPECT_EQ(s->mCollisionGeoms[1].mGeom, phyGeom::GetImp(g[1]));
    g[1].Destroy();
    s->UpdateStep();  // the dead entry is skipped, not read
    SUCCEED();
}

TEST_F(CPSTest, HandlesViewsAndDestroy) {
    phyCPS rope = Handle(Make(cpstest::Rope(4, 0.1f)));
    phyCPS cloth = Handle(Make(cpstest::Cloth(3, 3, 0.1f, 3)));
    ASSERT_TRUE(rope.IsOk() && cloth.IsOk());
    // A view made from a handle of the wrong topology comes out empty, so callers have to test the
    // view and not only the handle they made it from.
    EXPECT_TRUE(phyRope(rope).IsOk());
    EXPECT_FALSE(phyCloth(rope).IsOk()) << "a rope is no cloth";
    EXPECT_FALSE(phyRope(cloth).IsOk()) << "a cloth is no rope";
    EXPECT_EQ(phyCloth(cloth).GetShear(), 1.0f);
    EXPECT_TRUE(mWorld.GetFirstCPS().GetRecord() == rope.GetRecord());
    EXPECT_TRUE(rope.Next().GetRecord() == cloth.GetRecord());
    EXPECT_FALSE(cloth.Next().IsOk());
    cloth.SetEnabled(false);
    EXPECT_FALSE(rope.Next().IsOk()) << "a disabled system leaves the enabled list";
    phyCPS copy = rope;
    // The false result does not mean that the system survived: copy still refers to it and is no
    // longer good.
    EXPECT_FALSE(rope.Destroy()) << "the copy still counts";
    EXPECT_FALSE(copy.IsOk());
    EXPECT_FALSE(copy.Destroy());
}

TEST_F(CPSTest, UpdateGDInterpolatesAndServesManyBonesInFixedPoint) {
    Spec spec = cpstest::Rope(60, 0.05f);
    spec.bones = 60;
    CConstrainedParticleSystem* s = Make(spec);
    ASSERT_NE(s, nullptr);
    std::vector<TPosQuatPhy> poses(60);
    s->UpdateGD(poses.data());
    EXPECT_NEAR(poses[59].mPos.x, 59 * 0.05f, 1e-5f) << "right after Reset the rest layout";
    for (int i = 0; i < 5; ++i) s->UpdateStep();
    // UpdateGD blends from the previous to the current positions by remainder / h, here 0.25. The
    // poses are cleared next, so the values compared must come from the second call.
    s->mRemainder = s->mFixedDT * 0.25f;
    poses.assign(60, TPosQuatPhy());
    s->UpdateGD(poses.data());
    const Vec want = s->mPrevPositions[30] + (s->mPositions[30] - s->mPrevPositions[30]) * 0.25f;
    EXPECT_NEAR(poses[30].mPos.z, want.z, 1e-6f) << "a quarter of the way into the next step";
    std::vector<TPosQuatFixed> fixed(60);
    s->UpdateGD(fixed.data());
    for (int b = 0; b < 60; ++b) {
        EXPECT_NEAR(fixed[size_t(b)].mPos.z.ToFloat(), poses[size_t(b)].mPos.z, 1.0f / 32768.0f) << "bone " << b;
    }
}

TEST_F(CPSTest, RefusedResourcesGiveEmptyHandles) {
    struct Case {
        const char* name;
        Spec spec;
    };
    // s is taken by value, so the change is made to a copy and the base specs stay good for the
    // other rows.
    auto with = [](Spec s, auto change) {
        change(s);
        return s;
    };
    const Spec rope = cpstest::Rope(4, 0.1f);
    const Spec cloth = cpstest::Cloth(3, 3, 0.1f, 3);
    // The 9-particle cloth with a deformer of this many bones in rows.
    auto clothBones = [&](int bones, int branches, int perBranch) {
        return with(cloth, [=](Spec& s) {
            s.bones = bones;
            s.branches = branches;
            s.perBranch = perBranch;
        });
    };
    // Bone rows use map entries from 1 upwards, branches x perBranch of them. Three rows of 3 need
    // entries 1 to 9 of a map that ends at 8. Two rows of 2 need 1 to 4, but the numbers of 4
    // bones end at 3. Two rows of 4 need 1 to 8, which is why the final check of the test
    // succeeds.
    const Case cases[] = {
        {"no dynamic particle", with(rope, [](Spec& s) { s.keys = 4; })},
        {"zero rest length", with(rope, [](Spec& s) { s.sets[0].constraints[1].mRestLength = 0.0f; })},
        {"NaN rest length", with(rope, [](Spec& s) { s.sets[0].constraints[0].mRestLength = std::nanf(""); })},
        {"65 relaxation passes", with(rope, [](Spec& s) { s.crIter = 65; })},
        {"65 collision passes", with(rope, [](Spec& s) { s.cdIter = 65; })},
        {"rope with one set", with(rope, [](Spec& s) { s.sets.pop_back(); })},
        {"cloth with two sets", with(cloth, [](Spec& s) { s.sets.pop_back(); })},
        {"no bones", with(rope, [](Spec& s) { s.forceBones = true; })},
        {"rope with more bones than particles", with(rope, [](Spec& s) { s.bones = 5; })},
        {"cloth with more bones than particles", clothBones(10, 2, 4)},
        // 28 bytes a pose: a 32-bit size of this many poses wraps to 24 bytes.
        {"cloth with 153,391,690 bones", clothBones(153391690, 2, 4)},
        {"cloth rows past the map", clothBones(9, 3, 3)},
        {"cloth index past the bones", clothBones(4, 2, 2)},
    };
    vdltest::NotifyCapture notes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bin = std::make_unique<res::CUnmanagedRes>();
        // Writing has to succeed, so that the null below is CreateCPS refusing the content and not
        // a resource that was never made.
        ASSERT_TRUE(c.spec.Write(*bin));
        EXPECT_EQ(World()->CreateCPS(cpstest::Item(*bin)), nullptr);
        mBins.push_back(std::move(bin));
    }
    EXPECT_FALSE(mWorld.GetFirstCPS().IsOk()) << "nothing joined the world";
    EXPECT_NE(Make(clothBones(9, 2, 4)), nullptr) << "rows 1 .. 8 of a 9-particle cloth fit";
}
