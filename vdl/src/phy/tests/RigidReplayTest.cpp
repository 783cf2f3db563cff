// Seeded rigid-body scenes stepped a few hundred times, every body's pose,
// velocities and frozen flag compared bit for bit with a recorded run
// (tests/fixtures/rigid_replay.txt): a digest of all bodies every 10 steps
// and each body's values at the end. The recording is the oracle of any
// change to the solver that must keep its results; the disabled test below
// writes it (run with --gtest_also_run_disabled_tests).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PhyMeshFixture.h"
#include "RigidSceneFixture.h"
#include "TestPaths.h"
#include "phy/CConstrainedRigidSystem.h"
#include "res/CUnmanagedRes.h"

using namespace vdl;
using namespace vdl::phy;
using namespace phytest;

namespace {

constexpr float kStep = 1.0f / 64.0f;
constexpr unsigned kDigestEvery = 10;

std::string FixturePath() { return std::string(VDL_TEST_SOURCE_DIR) + "/tests/fixtures/rigid_replay.txt"; }

// Uniform floats from the generator's raw output (the standard fixes it;
// the library's distributions it does not).
struct Rng {
    std::mt19937 gen;
    explicit Rng(uint32_t seed) : gen(seed) {}
    float Uniform(float lo, float hi) { return lo + (hi - lo) * (float(gen() >> 8) * (1.0f / 16777216.0f)); }
};

RQuat RandomTurn(Rng& rng) {
    const float x = rng.Uniform(-1, 1), y = rng.Uniform(-1, 1), z = rng.Uniform(-1, 1), w = rng.Uniform(0.2f, 1);
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    return RQuat(x / len, y / len, z / len, w / len);
}

// One body's recorded values: position, orientation, linear and angular
// velocity as float bits, and the frozen flag.
constexpr size_t kValues = 14;

struct Recording {
    std::vector<uint64_t> digests;  // one per kDigestEvery steps
    std::vector<std::vector<uint32_t>> bodies;
};

struct Scene {
    std::vector<std::unique_ptr<res::CUnmanagedRes>> meshes;
    phyUniverse world;
    phyCRS crs;
    // Called before each step with the step's index.
    std::function<void(unsigned)> before;
    unsigned steps = 300;

    ~Scene() {
        if (world.IsOk()) world.Destroy();
    }

    std::vector<std::vector<uint32_t>> Values() const {
        std::vector<std::vector<uint32_t>> out;
        for (phyRigid r = crs.GetFirstRigid(); r.IsOk(); r = r.Next()) {
            const CRigid* b = static_cast<const CRigid*>(r.mBody);
            const float f[] = {b->mPos.x,  b->mPos.y,  b->mPos.z,  b->mQuat.x,   b->mQuat.y,   b->mQuat.z,  b->mQuat.w,
                               b->mVel.x,  b->mVel.y,  b->mVel.z,  b->mVelRot.x, b->mVelRot.y, b->mVelRot.z};
            std::vector<uint32_t> v(kValues);
            std::memcpy(v.data(), f, sizeof(f));
            v[kValues - 1] = b->mFrozen ? 1u : 0u;
            out.push_back(v);
        }
        return out;
    }

    Recording Run() {
        Recording rec;
        for (unsigned i = 0; i < steps; ++i) {
            if (before) before(i);
            world.UpdateStep(kStep);
            if ((i + 1) % kDigestEvery == 0) {
                uint64_t h = 1469598103934665603ull;  // FNV-1a over the values' bytes
                for (const std::vector<uint32_t>& body : Values()) {
                    for (uint32_t word : body) {
                        for (int k = 0; k < 4; ++k) {
                            h ^= (word >> (8 * k)) & 0xFFu;
                            h *= 1099511628211ull;
                        }
                    }
                }
                rec.digests.push_back(h);
            }
        }
        rec.bodies = Values();
        return rec;
    }
};

phyUniverse NewWorld() {
    phyUniverse::TParams wp;
    wp.broadPhaseType = 0;
    return phyAPI::CreateUniverse(wp);
}

phyCRS HashSystem(const phyUniverse& world, unsigned capacity, bool ccd = false) {
    phyCRS::TParams p;
    p.mMaxRigids = capacity;
    p.mMaxPairs = 10 * capacity;
    p.mBroadPhase = 1;
    p.mExtents = RVec(256, 256, 64);
    p.mCellSize = RVec(2, 2, 2);
    p.mRequiresCCD = ccd;
    return world.CreateCRS(p);
}

void AddBox(const phyCRS& crs, const RVec& half, const RPose& pose, float mass) {
    crs.CreateRigidBox(half, pose, RPose::Identity()).SetMass(mass, true);
}

// A pyramid of `rows` rows of 1 m boxes on the ground box, freezing off, at
// the given iterations, solves per contact and shock passes.
void Pyramid(Scene& s, int rows, unsigned iterations, unsigned solves, unsigned shock) {
    s.world = NewWorld();
    s.world.CreateGeomBox(RVec(200, 200, 0.5f), At(0, 0, -0.5f), RPose::Identity(), CGeom::eStatic);
    s.crs = HashSystem(s.world, 512);
    s.crs.SetFreezingParams(0.0f, 1.0f);
    s.crs.SetSolverIterations(iterations, solves, 1);
    CConstrainedRigidSystem::GetImp(s.crs)->mContactParams.mShockIterations = shock;
    for (int r = 0; r < rows; ++r) {
        const int n = rows - r;
        for (int j = 0; j < n; ++j) {
            AddBox(s.crs, RVec(0.5f, 0.5f, 0.5f), At(float(j) - float(n - 1) * 0.5f, 0.0f, 0.5f + float(r)), 1.0f);
        }
    }
}

// Boxes and spheres of random sizes, poses and velocities falling on a
// heightfield with restitution, freezing as they come to rest; late heavy
// balls land among them and wake some.
void Rain(Scene& s, uint32_t seed, bool ccd) {
    s.world = NewWorld();
    AddGroundMesh(s.world, Heightfield(32, 1.0f, 1.5f, seed), s.meshes);
    s.crs = HashSystem(s.world, 256, ccd);
    s.crs.SetDefaultMaterialParams(0.2f, 0.6f, 0.8f);
    s.crs.SetFreezingParams(0.05f, 0.5f);
    Rng rng(seed);
    for (int i = 0; i < 80; ++i) {
        const RPose pose(RVec(rng.Uniform(8, 24), rng.Uniform(8, 24), rng.Uniform(3, 14)), RandomTurn(rng));
        phyRigid b;
        if (i % 2 == 0) {
            b = s.crs.CreateRigidSphere(rng.Uniform(0.2f, 0.6f), pose, RPose::Identity());
        } else {
            b = s.crs.CreateRigidBox(RVec(rng.Uniform(0.2f, 0.7f), rng.Uniform(0.2f, 0.7f), rng.Uniform(0.2f, 0.7f)),
                                     pose, RPose::Identity());
        }
        b.SetMass(rng.Uniform(0.5f, 3.0f), true);
        b.SetVel(RVec(rng.Uniform(-2, 2), rng.Uniform(-2, 2), rng.Uniform(ccd ? -30.0f : -4.0f, 0)));
        b.SetVelRot(RVec(rng.Uniform(-3, 3), rng.Uniform(-3, 3), rng.Uniform(-3, 3)));
    }
    s.steps = 420;
    phyCRS crs = s.crs;
    s.before = [crs](unsigned i) {
        if (i != 300 && i != 330) return;
        const float x = i == 300 ? 13.0f : 19.0f;
        phyRigid ball = crs.CreateRigidSphere(0.8f, At(x, 15.0f, 6.0f), RPose::Identity());
        ball.SetMass(20.0f, true);
        ball.SetVel(RVec(0, 0, -8));
    };
}

// A 5-row pyramid that freezes on the ground box, then a ball thrown into it
// wakes it; boxes hang on a chain of ball joints beside it (the solve that
// mixes joints and contacts).
void FreezeWakeChain(Scene& s) {
    s.world = NewWorld();
    s.world.CreateGeomBox(RVec(50, 50, 0.5f), At(0, 0, -0.5f), RPose::Identity(), CGeom::eStatic);
    phyCRS::TParams p;
    p.mMaxRigids = 64;
    p.mMaxPairs = 1024;
    s.crs = s.world.CreateCRS(p);
    s.crs.SetFreezingParams(0.02f, 0.75f);
    for (int r = 0; r < 5; ++r) {
        for (int j = 0; j < 5 - r; ++j) {
            AddBox(s.crs, RVec(0.5f, 0.5f, 0.5f), At(float(j) - 2.0f + 0.5f * float(r), 0.0f, 0.5f + float(r)), 1.0f);
        }
    }
    phyRigid previous;
    for (int i = 0; i < 6; ++i) {
        phyRigid link = s.crs.CreateRigidBox(RVec(0.2f, 0.1f, 0.1f), At(6.2f + 0.4f * float(i), 0, 3), RPose::Identity());
        link.SetMass(0.5f, true);
        const RPose pivot = At(6.0f + 0.4f * float(i), 0, 3);
        if (i == 0) {
            s.crs.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, pivot, link);
        } else {
            s.crs.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, pivot, previous, link);
        }
        previous = link;
    }
    AddBox(s.crs, RVec(0.5f, 0.5f, 0.5f), At(7.5f, 0, 0.5f), 2.0f);
    s.steps = 400;
    phyCRS crs = s.crs;
    s.before = [crs](unsigned i) {
        if (i != 200) return;
        phyRigid ball = crs.CreateRigidSphere(0.4f, At(-6.0f, 0.1f, 2.0f), RPose::Identity());
        ball.SetMass(5.0f, true);
        ball.SetVel(RVec(12, 0, 1));
    };
}

struct Case {
    const char* name;
    std::function<void(Scene&)> build;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"pyramid12_i10_s3", [](Scene& s) { Pyramid(s, 12, 10, 3, 0); }},
        {"pyramid12_i70_s1_shock1", [](Scene& s) { Pyramid(s, 12, 70, 1, 1); }},
        {"rain_seed7", [](Scene& s) { Rain(s, 7, false); }},
        {"rain_seed11_ccd", [](Scene& s) { Rain(s, 11, true); }},
        {"freeze_wake_chain", [](Scene& s) { FreezeWakeChain(s); }},
    };
    return cases;
}

std::string Hex(uint32_t v) {
    char buffer[12];
    std::snprintf(buffer, sizeof(buffer), "%08" PRIx32, v);
    return buffer;
}

// The fixture: "scene NAME", then "digest STEP HEX" lines, then
// "body INDEX HEX x 14" lines.
std::map<std::string, Recording> ReadFixture(const std::string& path) {
    std::map<std::string, Recording> out;
    std::ifstream in(path);
    std::string line;
    Recording* current = nullptr;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "scene") {
            std::string name;
            words >> name;
            current = &out[name];
        } else if (kind == "digest" && current != nullptr) {
            unsigned step = 0;
            std::string hex;
            words >> step >> hex;
            current->digests.push_back(std::stoull(hex, nullptr, 16));
        } else if (kind == "body" && current != nullptr) {
            unsigned index = 0;
            words >> index;
            std::vector<uint32_t> values;
            std::string hex;
            while (words >> hex) values.push_back(uint32_t(std::stoul(hex, nullptr, 16)));
            current->bodies.push_back(values);
        }
    }
    return out;
}

class RigidReplay : public RigidScene {};

}  // namespace

TEST_F(RigidReplay, ScenesStepToTheRecordedBits) {
    const std::map<std::string, Recording> recorded = ReadFixture(FixturePath());
    ASSERT_EQ(recorded.size(), Cases().size()) << FixturePath();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto it = recorded.find(c.name);
        ASSERT_NE(it, recorded.end());
        Scene s;
        c.build(s);
        const Recording got = s.Run();
        const Recording& want = it->second;
        ASSERT_EQ(got.digests.size(), want.digests.size());
        for (size_t k = 0; k < want.digests.size(); ++k) {
            if (got.digests[k] != want.digests[k]) {
                ADD_FAILURE() << "the bodies first differ by step " << (k + 1) * kDigestEvery;
                break;
            }
        }
        ASSERT_EQ(got.bodies.size(), want.bodies.size());
        static const char* const kNames[kValues] = {"pos.x", "pos.y", "pos.z", "quat.x", "quat.y", "quat.z", "quat.w",
                                                    "vel.x", "vel.y", "vel.z", "rot.x",  "rot.y",  "rot.z",  "frozen"};
        unsigned reported = 0;
        for (size_t b = 0; b < want.bodies.size() && reported < 10; ++b) {
            ASSERT_EQ(want.bodies[b].size(), kValues);
            for (size_t v = 0; v < kValues; ++v) {
                if (got.bodies[b][v] == want.bodies[b][v]) continue;
                ADD_FAILURE() << "body " << b << " " << kNames[v] << ": " << Hex(got.bodies[b][v]) << ", recorded "
                              << Hex(want.bodies[b][v]);
                ++reported;
            }
        }
    }
}

// Writes the fixture from the code as it stands.
TEST_F(RigidReplay, DISABLED_RecordFixture) {
    std::ofstream out(FixturePath());
    ASSERT_TRUE(out.good()) << FixturePath();
    out << "# Rigid replay: per scene a digest of every body's bits every " << kDigestEvery
        << " steps, then each body's\n# pos, quat, vel, vel rot (float bits) and frozen flag after the last step.\n";
    for (const Case& c : Cases()) {
        Scene s;
        c.build(s);
        const Recording rec = s.Run();
        out << "scene " << c.name << "\n";
        for (size_t k = 0; k < rec.digests.size(); ++k) {
            char buffer[24];
            std::snprintf(buffer, sizeof(buffer), "%016" PRIx64, rec.digests[k]);
            out << "digest " << (k + 1) * kDigestEvery << " " << buffer << "\n";
        }
        for (size_t b = 0; b < rec.bodies.size(); ++b) {
            out << "body " << b;
            for (uint32_t v : rec.bodies[b]) out << " " << Hex(v);
            out << "\n";
        }
    }
    EXPECT_TRUE(out.good());
}
