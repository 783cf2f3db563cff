// Bytes as operations on a world with rigid-body systems: bodies created
// (sphere, box, capsule; some continuous) and destroyed, world geoms created,
// moved, disabled, re-flagged and destroyed, systems enabled, disabled,
// created and destroyed, joints of every type (some out of range) made to
// the world, a geom or another body, tuned and destroyed, steps in between.
// After every step each contact must join live bodies of its system (or a
// live geom), no contact may outlive its pair record, and each joint must
// name live bodies of its system (or a live geom).
//
// Input: a list of (op, arg) byte pairs, at most 256 operations.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "phy/CConstrainedRigidSystem.h"
#include "phy/constraints/CJoint.h"
#include "phy/phyAPI.h"

namespace {

using namespace vdl;
using namespace vdl::phy;
using Vec = GVec3<float>;
using Pose = GPosQuat<float>;

// Unlike assert, this stays active when NDEBUG is defined, and the abort is what makes the fuzzer
// record the input as a crash. The do/while wrapper keeps it a single statement, so it can follow
// an unbraced if, as in CheckSystem.
#define Check(ok) do { if (!(ok)) { fprintf(stderr, "check line %d\n", __LINE__); std::abort(); } } while (0)

// Bits 0-2 give x, bits 3-4 give y and everything above gives z, which is not masked: callers that
// multiply their byte first reach greater heights. For example 43 gives x = 3 * 0.7 = 2.1, y = 1 *
// 0.7 and z = 1 * 0.6.
Pose PoseOf(uint32_t arg) {
    return Pose(Vec(float(arg & 7) * 0.7f, float((arg >> 3) & 3) * 0.7f, float(arg >> 5) * 0.6f),
                numeric::TQuaternion<float>::Identity());
}

// Cross-checks the pair records, contacts and joints of one system. `liveGeoms` must hold exactly
// the world geoms not yet destroyed, because a geom missing from it counts as dangling.
void CheckSystem(CConstrainedRigidSystem* s, const std::set<const CGeom*>& liveGeoms) {
    unsigned withContact = 0;
    s->mPairs.ForEach([&](CConstrainedRigidSystem::TPairMP* r) { withContact += r->mContact != nullptr ? 1u : 0u; });
    // Equal counts tie contacts to pair records: a contact left behind after its record went away
    // would make GetCount() the larger number.
    Check(withContact == s->mContacts.GetCount());
    s->mContacts.ForEach([&](CConstrainedRigidSystem::TContactSlot* c) {
        Check(c->mRigidA->mOwner == s);
        if (CRigid* b = c->RigidB()) Check(b->mOwner == s);
        if (CGeom* g = c->GeomB()) {
            // Geoms that belong to rigid bodies are never entered in liveGeoms, so they are
            // recognised by their owner's type instead.
            const bool ownBody = g->mOwner != nullptr && g->mOwner->GetEntityType() == IEntity::eRigid;
            Check(ownBody || liveGeoms.count(g) == 1);
        }
        Check(c->mPoints.mCount <= CBasePersistentCPR::kMaxPoints);
    });
    for (CJoint* j : s->mJoints) {
        Check(j->mSystem == s && j->mBody1 != nullptr && j->mBody1->mOwner == s);
        // The second body must also differ from the first; a joint from a body to itself is an
        // error.
        if (CRigid* b = j->Rigid2()) Check(b->mOwner == s && b != j->mBody1);
        if (CGeom* g = j->Geom2()) Check(liveGeoms.count(g) == 1);
        // Only bits 0-2 and 16-18 may ever be set here.
        Check((j->mBrokenDOF & ~0x70007u) == 0);
    }
}

// A body of `s` among the fuzzer's handles, or an empty handle.
phyRigid BodyOf(const std::vector<phyRigid>& bodies, const phyCRS& s, uint32_t pick) {
    // The search starts at `pick` and wraps round: with 3 bodies and pick 7 it tries indices 1, 2,
    // 0. An empty vector skips the loop, so the modulo never divides by zero.
    for (size_t n = 0; n < bodies.size(); ++n) {
        const phyRigid& b = bodies[(pick + n) % bodies.size()];
        if (b.IsOk() && b.GetRecord() == s.GetRecord()) return b;
    }
    return phyRigid();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Initialisation happens on the first input only; later inputs in the same process find the
    // API ready.
    if (!phyAPI::IsOk()) phyAPI::Init(nullptr);
    phyUniverse::TParams params;
    params.broadPhaseType = size > 0 ? data[0] & 1u : 0u;
    phyUniverse world = phyAPI::CreateUniverse(params);
    phyGeom ground = world.CreateGeomBox(Vec(20, 20, 0.5f),
                                         Pose(Vec(0, 0, -0.5f), numeric::TQuaternion<float>::Identity()),
                                         Pose::Identity(), CGeom::eStatic);
    std::vector<phyCRS> systems;
    std::vector<phyRigid> bodies;
    std::vector<phyGeom> geoms;
    std::vector<phyJoint> joints;
    // The ground is entered here but not in `geoms`, so no operation can move or destroy it.
    std::set<const CGeom*> liveGeoms{phyGeom::GetImp(ground)};
    const Pose id = Pose::Identity();
    // Byte 0 has already chosen the broad phase, so pairs start at 1, and i = 1, 3, ... 511 makes
    // 256 operations. A last byte without a partner is ignored.
    for (size_t i = 1; i + 1 < size && i < 513; i += 2) {
        // Values 10 and 11 have no case of their own and fall to the default, which steps the
        // world.
        const uint32_t op = data[i] % 15, arg = data[i + 1];
        switch (op) {
            case 0: {
                phyCRS::TParams p;
                // Room for only 2 to 5 bodies, so short inputs can also ask for more than the
                // system was set up for.
                p.mMaxRigids = 2 + (arg & 3);
                p.mRequiresCCD = (arg & 4) != 0;
                p.mBroadPhase = (arg >> 3) & 1;
                systems.push_back(world.CreateCRS(p));
                systems.back().SetPriority(arg >> 4);
                break;
            }
            case 1:
                if (!systems.empty()) {
                    phyCRS& s = systems[arg % systems.size()];
                    // Destroyed handles stay in their vectors, here and below, so later operations
                    // can pick them again and must test IsOk() first where they need a live
                    // object.
                    if (s.IsOk()) phyCRS(s).Destroy();
                }
                break;
            case 2:
            case 3:
                if (!systems.empty() && systems[arg % systems.size()].IsOk()) {
                    const phyCRS& s = systems[arg % systems.size()];
                    phyRigid b;
                    // Bits 4-5 pick the shape: 0 box, 1 capsule, 2 and 3 sphere. With arg 0x10 the
                    // pose argument is 208, which puts a capsule at (0, 1.4, 3.6).
                    if ((arg & 0x30) == 0) {
                        b = s.CreateRigidBox(Vec(0.3f, 0.4f, 0.5f), PoseOf(arg * 13u), id);
                    } else if ((arg & 0x30) == 0x10) {
                        b = s.CreateRigidCapsule(0.3f, 0.6f, PoseOf(arg * 13u), id);
                    } else {
                        b = s.CreateRigidSphere(0.4f, PoseOf(arg * 13u), id);
                    }
                    if (!b.IsOk()) break;
                    b.SetMass(1.0f + float(arg & 3), true);
                    // The cast to int comes before the subtraction, since unsigned arithmetic
                    // would wrap below 3. At -80 a body covers 1.25 units in a 1/64 step, enough
                    // to jump past the thin box geoms of case 5.
                    b.SetVel(Vec(float(int(arg & 7) - 3), 0.0f, (arg & 0x40) != 0 ? -80.0f : 0.0f));
                    if ((arg & 0x80) != 0) b.SetFlags(CRigid::eCanFreeze | CRigid::eRequiresCCD);
                    bodies.push_back(b);
                }
                break;
            case 4:
                if (!bodies.empty()) {
                    phyRigid& b = bodies[arg % bodies.size()];
                    if (b.IsOk()) b.Destroy();
                }
                break;
            case 5: {
                phyGeom g = (arg & 1) != 0 ? phyGeom(world.CreateGeomSphere(0.5f, PoseOf(arg), id, int(arg >> 6)))
                                           : phyGeom(world.CreateGeomBox(Vec(0.5f, 0.5f, 0.05f), PoseOf(arg), id,
                                                                         int(arg >> 6)));
                liveGeoms.insert(phyGeom::GetImp(g));
                geoms.push_back(g);
                break;
            }
            case 6:
                if (!geoms.empty() && geoms[arg % geoms.size()].IsOk()) {
                    // The pointer has to be taken from the handle and erased while the geom still
                    // exists, so this precedes Destroy().
                    liveGeoms.erase(phyGeom::GetImp(geoms[arg % geoms.size()]));
                    phyGeom(geoms[arg % geoms.size()]).Destroy();
                }
                break;
            case 7:
                if (!geoms.empty() && geoms[arg % geoms.size()].IsOk()) {
                    geoms[arg % geoms.size()].MovePQ(PoseOf(arg * 7u), 1.0f / 64.0f);
                }
                break;
            case 8:
                if (!geoms.empty() && geoms[arg % geoms.size()].IsOk()) {
                    phyGeom& g = geoms[arg % geoms.size()];
                    if ((arg & 0x80) != 0) {
                        // Bit 7 is known to be set here, so the flags are always 4 to 7; 0xA0
                        // gives 5.
                        g.SetFlags(int(arg >> 5) & 7);
                    } else {
                        g.SetEnabled(!g.IsEnabled());
                    }
                }
                break;
            case 9:
                if (!systems.empty() && systems[arg % systems.size()].IsOk()) {
                    const phyCRS& s = systems[arg % systems.size()];
                    s.SetEnabled(!s.IsEnabled());
                }
                break;
            case 12:
                if (!systems.empty() && systems[arg % systems.size()].IsOk()) {
                    const phyCRS& s = systems[arg % systems.size()];
                    const int pos = int(arg % 4), rot = int((arg >> 2) % 13);  // 3 and 12 are out of range
                    const phyRigid b1 = BodyOf(bodies, s, arg);
                    // If the system has just one live body, both searches return it, and
                    // CreateJoint is then asked to join a body to itself.
                    const phyRigid b2 = BodyOf(bodies, s, arg + 1);
                    const Pose frame = PoseOf(arg * 5u);
                    phyJoint j;
                    // A geom takes precedence over a second body; if the chosen geom is dead, bit
                    // 6 decides between a second body and the world.
                    if ((arg & 0x80) != 0 && !geoms.empty() && geoms[arg % geoms.size()].IsOk()) {
                        j = s.CreateJoint(pos, rot, frame, geoms[arg % geoms.size()], b1);
                    } else if ((arg & 0x40) != 0) {
                        j = s.CreateJoint(pos, rot, frame, b2, b1);
                    } else {
                        j = s.CreateJoint(pos, rot, frame, b1);
                    }
                    // This holds in one direction only: valid types may still be refused, for
                    // instance when b1 is empty. Arg 50 gives pos 2 and rot 12, which must not
                    // yield a joint.
                    Check(!j.IsOk() || (pos < 3 && rot < 12));
                    if (j.IsOk()) joints.push_back(j);
                }
                break;
            case 13:
                if (!joints.empty()) {
                    phyJoint& j = joints[arg % joints.size()];
                    // Read before Destroy() changes it. Picking an already destroyed joint again
                    // checks that a second Destroy() returns false.
                    const bool ok = j.IsOk();
                    Check(j.Destroy() == ok);
                    Check(!j.IsOk());
                }
                break;
            case 14:
                if (!joints.empty()) {
                    const phyJoint& j = joints[arg % joints.size()];
                    // Ranges from -4 to 11, so negative settings occur. It also reverses limits:
                    // -4 gives position bounds 0.4 and 0.2, and 11 gives rotation bounds 1.1 and
                    // 0.5. No IsOk() test precedes the setters, so they must cope with dead
                    // handles.
                    const float v = float(int(arg & 15) - 4);
                    // The multiplication repeats the byte in all four positions and the mask
                    // clears the top two bits: 0x81 becomes 0x01818181.
                    j.SetFlags(int(arg * 0x01010101u) & 0x3FFFFFFF);
                    j.SetElasticity(Vec(v, v, v), Vec(v, v, v));
                    j.SetDamping(Vec(1, 1, 1), Vec(1, 1, 1));
                    j.SetTargetFrameVel(Vec(v, 0, 0), Vec(0, v, 0));
                    j.SetPosLimits(arg << 16 | arg, -0.1f * v, 0.2f);
                    j.SetRotLimits(arg << 16 | arg, 0.1f * v, 0.5f);
                    j.SetBreakForce(v * 10.0f, v);
                    if ((arg & 3) == 0) j.SetFramePQ(PoseOf(arg));
                }
                break;
            default:
                // The step varies from 1/64 to 1/64 + 0.03. Systems are checked only after it, so
                // contacts and joints are judged once the preceding edits have been stepped.
                world.UpdateStep(1.0f / 64.0f + float(arg & 3) * 0.01f);
                for (phyCRS& s : systems) {
                    if (s.IsOk()) CheckSystem(CConstrainedRigidSystem::GetImp(s), liveGeoms);
                }
                break;
        }
    }
    // Steps once more so that edits at the end of the list are also simulated before teardown.
    for (int pass = 0; pass < 3; ++pass) world.UpdateStep(1.0f / 64.0f);
    // The handle vectors outlive the world and are released on return, so handles must tolerate
    // being destroyed after it.
    world.Destroy();
    return 0;
}
