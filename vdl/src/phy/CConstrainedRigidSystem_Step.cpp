/*
 * Advances the rigid bodies in fixed time steps: velocities are integrated, pairs are tested into
 * contacts, constraints are ordered by layer and solved, and positions are then corrected.
 * Collision detection keeps a record per broad-phase pair, and the contact hanging from it carries
 * impulses from one step to the next. The velocity solve visits constraints one by one, or copies
 * bodies and contacts into dense rows when the visits are all contacts and the settings allow it.
 * The sorted constraint list is shared by the preparation, velocity, shock and position passes, so
 * propagation and sorting must come before them.
 */
#include "phy/CConstrainedRigidSystem.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "phy/CCD.h"

namespace vdl {
namespace phy {

namespace {

using TVec = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

}  // namespace

// Adds dt to the time left over and runs fixed steps until at most one step's worth remains. With
// mFixedDT 0.01, a remainder of 0.004 and dt 0.02, t is 0.024: two steps run, 0.02 is returned and
// 0.004 is kept. A total of exactly one step is held back, since the first test is <=. The loop
// ends only for a positive mFixedDT.
float CConstrainedRigidSystem::StepFor(float dt) {
    const float t = mRemainder + dt;
    if (t <= mFixedDT) {
        mRemainder = t;
        return 0.0f;
    }
    float done = 0.0f;
    float r;
    do {
        done += mFixedDT;
        UpdateStep();
        // Taken from the full sum instead of subtracting step by step from the remainder, so r and
        // the returned time come from the same done.
        r = t - done;
    } while (r > mFixedDT);
    mRemainder = r;
    return done;
}

// The step without continuous collision: velocities are solved first and positions integrated from
// the solved result. UpdateStepCCD integrates positions before its solve, so moving a call from
// one sequence to the other changes which poses the constraints see.
void CConstrainedRigidSystem::UpdateStep() {
    if (mCCD) {
        UpdateStepCCD();
        return;
    }
    IntegrateVel();
    // With prediction on, geoms are tested where the new velocities would take them. The undo has
    // to follow detection directly, with velocities and frozen flags unchanged, so that it takes
    // back the same motion.
    if (mPredictGeoms) {
        mRigids.ForEach([&](TRigidSlot* b) {
            if (!b->mFrozen) b->PredictGeom(mFixedDT);
        });
    }
    CollisionDetection();
    if (mPredictGeoms) {
        mRigids.ForEach([&](TRigidSlot* b) {
            if (!b->mFrozen) b->UndoPredictGeom(mFixedDT);
        });
    }
    // Contacts made in this step now exist, so their layers can settle before the sort places them
    // and before PreSolveVelConstraints walks the sorted list.
    PropagateAll();
    SortConstraintsByCGL();
    PreSolveVelConstraints();
    SolveVelConstraints_CGL_SI(mContactParams.mVelIterations, mContactParams.mSubIterCap,
                               mContactParams.mShockIterations);
    IntegratePos();
    SolvePosConstraints_CGL(mContactParams.mPosIterations);
    EndStep();
    mTime += mFixedDT;
    SetDirtyBV();
}

// Here detection looks at the motion across the step, PreventTunnelingVel uses the impact times it
// found, and the bodies move before the velocity constraints are prepared. The solved velocities
// therefore first move the bodies in the next step, after its own IntegrateVel.
void CConstrainedRigidSystem::UpdateStepCCD() {
    IntegrateVel();
    mRigids.ForEach([&](TRigidSlot* b) {
        if (!b->mFrozen) b->PredictGeom(mFixedDT);
    });
    CollisionDetection();
    mRigids.ForEach([&](TRigidSlot* b) {
        if (!b->mFrozen) b->UndoPredictGeom(mFixedDT);
    });
    PreventTunnelingVel();
    IntegratePos();
    PropagateAll();
    SortConstraintsByCGL();
    PreSolveVelConstraints();
    SolveVelConstraints_CGL_SI(mContactParams.mVelIterations, mContactParams.mSubIterCap,
                               mContactParams.mShockIterations);
    SolvePosConstraints_CGL(mContactParams.mPosIterations);
    EndStep();
    mTime += mFixedDT;
    SetDirtyBV();
}

// ---- collision detection

col::TMat34 CConstrainedRigidSystem::ShapeToWorldOf(CRigid* rigid) {
    // With frames enabled, a body's shape transform is computed once per collision pass and shared
    // by all its pairs. That holds because the geoms stay put while the pairs are walked; code
    // moving a geom inside the pass would leave a stale frame here.
    if (!mShapeFramesEnabled) return rigid->mGeom->GetTransformS2W();
    const uint16_t id = static_cast<TRigidSlot*>(rigid)->mId;
    // Frames are indexed by slot id, so the table grows to the highest id asked for: id 7 needs
    // eight entries.
    if (id >= mShapeFrames.size()) mShapeFrames.resize(size_t(id) + 1);
    TShapeFrame& frame = mShapeFrames[id];
    if (frame.mPass != mCollisionPass) {
        frame.mShapeToWorld = rigid->mGeom->GetTransformS2W();
        frame.mPass = mCollisionPass;
    }
    return frame.mShapeToWorld;
}

// Refreshes the broad phase, then brings each live pair's contact in line with its narrow-phase
// result. A hit updates the present contact or takes a new one, and a miss releases the contact if
// there is one.
void CConstrainedRigidSystem::CollisionDetection() {
    if (++mCollisionPass == 0) {
        // After 2^32 passes every frame restarts from none.
        for (TShapeFrame& frame : mShapeFrames) frame.mPass = 0;
        // Pass numbers restart at 1, which keeps 0 free as the stamp of a frame not yet filled.
        mCollisionPass = 1;
    }
    UpdateProxiesBP();
    mPairTable->Sweep();
    ++mPairTable->mFrame;
    mBP->Update();
    mBP->TestAll(mPairTable, &TCollidableObjectParams::DefaultCollisionPFCB, 13);
    // The ids are copied out first, so the walk does not depend on the pool's own iteration while
    // pairs vanish inside the loop.
    mPairTable->mPool.Snapshot(mWalk);
    for (uint16_t id : mWalk) {
        bp::TPair* pair = mPairTable->mPool.Get(id);
        if (pair->mState == 3) {
            Internal_VanishPair(pair);
            continue;
        }
        if (pair->mState != 1 && pair->mState != 2) continue;
        if (pair->mProxyA == nullptr || pair->mProxyB == nullptr) continue;
        auto* a = static_cast<IEntity*>(pair->mProxyA->mObject);
        auto* b = static_cast<IEntity*>(pair->mProxyB->mObject);
        int ta = a->GetEntityType(), tb = b->GetEntityType();
        // Puts the geom first in a mixed pair, so one branch below handles both orders. Two geoms
        // match neither branch and are skipped.
        if (ta == eRigid && tb == eGeom) {
            std::swap(a, b);
            std::swap(ta, tb);
        }
        CRigid* first;
        CRigid* firstB = nullptr;
        IEntity* second;
        CGeom* g2;
        int32_t kind;
        bool frozen;
        if (ta == eRigid && tb == eRigid) {
            first = static_cast<CRigid*>(a);
            auto* rb = static_cast<CRigid*>(b);
            second = rb;
            firstB = rb;
            g2 = rb->mGeom;
            kind = CContact::eRigidRigid;
            frozen = first->mFrozen && rb->mFrozen;
        } else if (ta == eGeom && tb == eRigid) {
            first = static_cast<CRigid*>(b);
            g2 = static_cast<CGeom*>(a);
            second = g2;
            kind = CContact::eRigidGeom;
            // The pair rests only when both sides are frozen; a moving geom against a frozen body
            // is still tested.
            frozen = first->mFrozen && g2->IsFrozen();
        } else {
            continue;
        }
        CGeom* g1 = first->mGeom;
        auto* record = static_cast<TPairMP*>(pair->mUserData);
        if (record == nullptr) {
            record = mPairs.Take();
            // When no record can be had, mUserData stays null, so the pair tries again in the next
            // pass.
            if (record == nullptr) continue;
            pair->mUserData = record;
            // The test function depends on the two shape types and is looked up once, when the
            // record is made. A shape replaced by another type on a living pair would keep the old
            // entry.
            record->mDispatch = SPairwiseTestDispatcher::Lookup(g1->mShape->GetType(), g2->mShape->GetType());
            record->mCache = col::TPairCache();
            record->mContact = nullptr;
            record->mPersistCount = 0;
            record->mTOI = col::TIntervalMinMax();
        }
        // A resting pair keeps its manifold, contact and persist count as they were. This comes
        // after the record is set up, so a pair first met at rest still has one.
        if (frozen) continue;
        const bool hit = TestPairR2X(first, firstB, g2, record);
        CContact* c = record->mContact;
        if (hit && c != nullptr) {
            ++record->mPersistCount;
            if (mContactParams.mPersistence) {
                c->Persist(&record->mManifold, mContactParams.mMatchDistance, mContactParams.mMatchNormalTolerance);
            } else {
                c->Reset(&record->mManifold, mContactParams.mMatchDistance);
            }
            c->Propagate();
        } else if (hit) {
            TContactSlot* slot = mContacts.Take();
            // As with the records, a failed take leaves mContact null and the hit is tried again
            // in the next pass in which the pair is tested.
            if (slot == nullptr) continue;
            record->mPersistCount = 0;
            // The sorted list does not hold this contact yet, and its length is later taken from
            // the contact count. Without the mark, the passes over that list would read entries
            // that do not match.
            mConstraintsDirty = true;
            ++mNumAdded;
            slot->mMtlParams = &mMaterialParams;
            slot->mSolverParams = &mContactParams;
            slot->mKind = kind;
            slot->mRigidA = first;
            slot->mBodyB = second;
            slot->mLayer = 0;
            slot->mSleeping = false;
            // A slot may have served another contact before. Its point count is cleared ahead of
            // Reset so that none of the old points count as present.
            slot->mPoints.mCount = 0;
            slot->Reset(&record->mManifold, mContactParams.mMatchDistance);
            record->mContact = slot;
            slot->Propagate();
        } else if (c != nullptr) {
            ReleaseContact(record);
        }
    }
}

bool CConstrainedRigidSystem::TestPairR2X(CRigid* rigidA, CRigid* rigidB, CGeom* g2, TPairMP* record) {
    // Clears the interval of the previous test, so a pair now tested the discrete way does not
    // hand PreventTunnelingVel an old impact time.
    record->mTOI = col::TIntervalMinMax();
    CGeom* g1 = rigidA->mGeom;
    // One geom with the swept flag is enough to send the pair through the continuous test.
    if (mCCD && ((g1->mFlags | g2->mFlags) & CGeom::eSweptBounds) != 0) return TestPairR2X_CCD(g1, g2, record);
    return TestPairR2X_DCD(rigidA, rigidB, g2, record);
}

bool CConstrainedRigidSystem::TestPairR2X_DCD(CRigid* rigidA, CRigid* rigidB, CGeom* g2, TPairMP* record) {
    record->mManifold.mNumPoints = 0;
    const col::TMat34 s2wA = ShapeToWorldOf(rigidA);
    // The frame cache is indexed by rigid slot ids, so a plain geom's transform is read straight
    // from the geom.
    const col::TMat34 s2wB = rigidB != nullptr ? ShapeToWorldOf(rigidB) : g2->GetTransformS2W();
    return SPairwiseTestDispatcher::Contact(rigidA->mGeom->mShape, s2wA, g2->mShape, s2wB, record->mManifold,
                                            &record->mCache);
}

// First narrows the step to the interval in which the bounds overlap, then to a bracket around the
// first overlap, and finally builds the manifold at the late end of that bracket. For a triangle
// mesh, the candidates found in the first stage serve both later stages.
bool CConstrainedRigidSystem::TestPairR2X_CCD(CGeom* g1, CGeom* g2, TPairMP* record) {
    const bool mesh = g2->mShape->GetType() == IShape::eGroundTriMesh;
    // The bracket is narrowed until the relative motion within it is at most
    // the moving shape's inner radius: a wider bracket may end with the shape
    // past the middle of a thin obstacle, whose contact then pushes it through.
    const float travel = Length(g1->GetCenterCCD(1.0f) - g1->GetCenterCCD(0.0f)) +
                         Length(g2->GetCenterCCD(1.0f) - g2->GetCenterCCD(0.0f));
    float tolerance = mCCDTolerance;
    if (travel * tolerance > g1->mShape->mInnerRadius) {
        // The tolerance is a fraction of the step, so dividing the radius by the travel gives the
        // widest bracket allowed. Travel 2 and radius 0.05 give 0.025, half of which would be
        // 0.025 of motion. The floor of 0.001 bounds the refinement for very fast or thin shapes.
        // Reaching this line means travel is not zero.
        tolerance = std::max(0.001f, g1->mShape->mInnerRadius / travel);
    }
    unsigned count = 0;
    bool found;
    if (mesh) {
        if (!CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(g1, g2, record->mTOI, mCandidates)) return false;
        found = CCD_ComputeOverlapTOI_GeomVsTriMesh(g1, g2, record->mTOI, mCandidates, tolerance, count);
    } else {
        if (!CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(g1, g2, record->mTOI)) return false;
        found = CCD_ComputeOverlapTOI_GeomVsGeom(g1, g2, record->mTOI, tolerance, count, &record->mCache);
    }
    if (!found) {
        // Without an overlap there is no impact time, so the partly narrowed interval is dropped
        // before PreventTunnelingVel can read it.
        record->mTOI = col::TIntervalMinMax();
        return false;
    }
    const float toi = record->mTOI.mMax;
    const col::TMat34 t1 = g1->GetTransformS2W(toi), t2 = g2->GetTransformS2W(toi);
    record->mManifold.mNumPoints = 0;
    bool hit;
    if (mesh) {
        hit = g1->mShape->TestVsTriMesh(t1, static_cast<const TShapeGroundTriMesh*>(g2->mShape), t2,
                                        mCandidates.data(), unsigned(mCandidates.size()), nullptr,
                                        &record->mManifold, nullptr);
    } else {
        hit = SPairwiseTestDispatcher::Contact(g1->mShape, t1, g2->mShape, t2, record->mManifold, &record->mCache);
    }
    if (!hit) {
        record->mTOI = col::TIntervalMinMax();
        return false;
    }
    record->mGeomA = g1;
    record->mGeomB = g2;
    // PreventTunnelingVel needs the bodies' places at impact, which are gone once the geoms are
    // synced to their new poses, so they are kept with the record.
    record->mPoseA = g1->GetTransformP2W(toi);
    record->mPoseB = g2->GetTransformP2W(toi);
    return true;
}

// ---- ordering and solving

void CConstrainedRigidSystem::PropagateAll() {
    // A round depends only on the bodies' layers, frozen flags and rest
    // timers, and it changes a timer only when it wakes a body. A round that
    // leaves every layer and frozen flag as it found them is a fixed point:
    // the rounds after it would repeat it, so they are skipped.
    auto snapshot = [this](std::vector<uint32_t>& out) {
        // Layer and frozen flag share one number: layer 3 frozen gives 7, and not frozen gives 6.
        // Both snapshots walk the bodies in the same order, so comparing the vectors compares body
        // by body.
        out.clear();
        mRigids.ForEach([&](TRigidSlot* b) { out.push_back(b->mLayer * 2u + (b->mFrozen ? 1u : 0u)); });
    };
    snapshot(mPropagateBefore);
    for (uint32_t pass = 0; pass < mContactParams.mVelIterations; ++pass) {
        mContacts.ForEach([](TContactSlot* c) { c->Propagate(); });
        for (IConstraint* j : mJoints) j->Propagate();
        snapshot(mPropagateAfter);
        if (mPropagateAfter == mPropagateBefore) break;
        // This round's result becomes the next round's starting state, and swapping lets both
        // vectors keep their storage.
        mPropagateBefore.swap(mPropagateAfter);
    }
}

// A counting sort by layer: count the constraints per layer, turn the counts into start cursors,
// then drop each constraint at its layer's cursor. Counts of 2, 0 and 3 start the layers at
// entries 0, 2 and 2. Nothing happens unless mConstraintsDirty is set, so a change to the
// constraints or their layers must set it to reach the list.
void CConstrainedRigidSystem::SortConstraintsByCGL() {
    if (!mConstraintsDirty) return;
    const size_t n = mJoints.size() + mContacts.GetCount();
    // Grows to twice the need, so that slow growth does not resize in each sort. Entries from n
    // onwards are spare, which is why the passes count joints plus contacts instead of using the
    // vector's size.
    if (mConstraints.size() < n) mConstraints.resize(2 * n, nullptr);
    // The table is sized by the largest layer present: layers handed out
    // before bodies were removed may lie at or above the current L.
    uint32_t maxLayer = 0;
    mContacts.ForEach([&](TContactSlot* c) { maxLayer = std::max(maxLayer, c->mLayer); });
    for (IConstraint* j : mJoints) maxLayer = std::max(maxLayer, j->mLayer);
    // With mNumLayers 3 and a leftover constraint on layer 5, six entries are needed; three would
    // let the counting below write past the end.
    const size_t layers = std::max<size_t>(mNumLayers, size_t(maxLayer) + 1);
    if (mLayers.size() < layers) mLayers.resize(2 * layers);
    for (size_t k = 0; k < layers; ++k) mLayers[k] = TConstraintGraphLayer();
    mContacts.ForEach([&](TContactSlot* c) { ++mLayers[c->mLayer].mCount; });
    for (IConstraint* j : mJoints) ++mLayers[j->mLayer].mCount;
    mMaxLayer = maxLayer;
    size_t s = 0;
    for (uint32_t k = 0; k <= mMaxLayer; ++k) {
        mLayers[k].mCursor = mConstraints.data() + s;
        s += mLayers[k].mCount;
    }
    // Beside each sorted entry its contact, or null for a joint.
    mConstraintContacts.assign(mConstraints.size(), nullptr);
    // Joints are placed before contacts, so within a layer they are solved first in a forward
    // pass.
    for (IConstraint* j : mJoints) *mLayers[j->mLayer].mCursor++ = j;
    mContacts.ForEach([&](TContactSlot* c) {
        IConstraint**& cursor = mLayers[c->mLayer].mCursor;
        // The index has to be read before the cursor moves on, so that the contact sits beside its
        // own entry.
        mConstraintContacts[size_t(cursor - mConstraints.data())] = c;
        *cursor++ = c;
    });
    mConstraintsDirty = false;
    mNumAdded = mNumRemoved = 0;
}

// Prepares the awake constraints from the sorted list, which must be up to date: n comes from the
// pools, not from the list.
void CConstrainedRigidSystem::PreSolveVelConstraints() {
    const size_t n = mJoints.size() + mContacts.GetCount();
    for (size_t i = 0; i < n; ++i) {
        if (!mConstraints[i]->mSleeping) mConstraints[i]->PreSolveVel();
    }
}

// Sets the starting impulses, lists the visits, runs the iterations by the dense or the general
// path, and ends with the shock passes.
void CConstrainedRigidSystem::SolveVelConstraints_CGL_SI(unsigned iterations, unsigned subIterations,
                                                         unsigned shockPasses) {
    if (mContactParams.mPersistence) {
        // With persistence, contacts start from the normal impulses kept from the last step.
        // Friction starts from nothing unless mKeepFriction is set, and the reset comes before the
        // cached impulses are applied.
        if (!mContactParams.mKeepFriction) {
            mContacts.ForEach([](TContactSlot* c) {
                if (!c->mSleeping) c->ResetCachedImpulses(false, true);
            });
        }
        mContacts.ForEach([](TContactSlot* c) {
            if (!c->mSleeping) c->ApplyCachedImpulses_Normal();
        });
    } else {
        mContacts.ForEach([](TContactSlot* c) { c->ResetCachedImpulses(true, true); });
    }
    const size_t n = mJoints.size() + mContacts.GetCount();
    // Neither the sleeping marks nor the point counts change within the
    // iterations: the visits are listed once.
    mSolveVisits.clear();
    for (size_t k = 0; k < n; ++k) {
        IConstraint* c = mConstraints[k];
        if (c->mSleeping) continue;
        // A constraint asks for a number of visits and the cap limits it: a hint of 4 under a cap
        // of 2 gives 2. A result of 0 drops it from the iterations, though the shock passes still
        // reach it.
        const unsigned m = std::min(c->GetHint_NumSubIter(), subIterations);
        if (m == 0) continue;
        mSolveVisits.push_back(TSolveVisit{c, mConstraintContacts[k], m});
    }
    bool contactsOnly =
        mDenseVelocitySolve && mContactParams.mSolverMode == 2 && mContactParams.mFrictionModel == 1;
    // A single awake joint with visits sends the whole solve down the general path, because the
    // dense rows describe contacts alone and the order between joints and contacts must hold.
    for (const TSolveVisit& v : mSolveVisits) {
        if (v.mContact == nullptr) contactsOnly = false;
    }
    if (contactsOnly) {
        SolveVelDense(iterations);
        // The dense path has done the iterations; zero skips the general loop and still lets the
        // shock passes run.
        iterations = 0;
    }
    const size_t visits = mSolveVisits.size();
    for (unsigned i = 0; i < iterations; ++i) {
        // Odd iterations run backwards when alternation is on. With five visits, k = 0 then picks
        // entry 4, and a constraint's repeated visits stay together in both directions.
        const bool reverse = mContactParams.mAlternateOrder && (i & 1u) != 0;
        for (size_t k = 0; k < visits; ++k) {
            const TSolveVisit& v = mSolveVisits[reverse ? visits - 1 - k : k];
            if (v.mContact != nullptr) {
                v.mContact->SolveVelRepeated(v.mTimes);
            } else {
                for (unsigned r = 0; r < v.mTimes; ++r) v.mConstraint->SolveVel();
            }
        }
    }
    // Shock passes go forward from the lowest layer upwards, whatever the alternation setting.
    for (unsigned p = 0; p < shockPasses; ++p) {
        for (size_t k = 0; k < n; ++k) {
            if (!mConstraints[k]->mSleeping) mConstraints[k]->SolveShock();
        }
    }
}

// Copies the bodies and contacts of the visits into packed arrays, iterates there, and writes
// velocities, impulses and speeds back. Each visit must have a contact, which the caller checks.
// With zero iterations the velocities return unchanged.
void CConstrainedRigidSystem::SolveVelDense(unsigned iterations) {
    mSolverBodies.clear();
    mSolverRigids.clear();
    mSolverContacts.clear();
    mSolverPoints.clear();
    auto rowOf = [this](CRigid* r) {
        const uint32_t known = r->mSolverIndex;
        // mSolverIndex may be left from an earlier solve, so it counts only if that row names this
        // same body. A stale 3 with two rows filled fails the first test, and the body gets row 2.
        // This spares clearing the index on all bodies beforehand.
        if (known < mSolverRigids.size() && mSolverRigids[known] == r) return known;
        const uint32_t row = uint32_t(mSolverRigids.size());
        r->mSolverIndex = row;
        mSolverRigids.push_back(r);
        mSolverBodies.push_back(TSolverBody{r->mVel, r->mInvMass, r->mVelRot, 0.0f});
        return row;
    };
    uint32_t first = 0;
    for (const TSolveVisit& v : mSolveVisits) {
        CContact* c = v.mContact;
        CRigid* b = c->RigidB();
        const float mud = c->mMtlParams->mDynamicFriction;
        // Static friction is raised to at least the dynamic value: 0.4 against a dynamic 0.6
        // becomes 0.6.
        const float mus = c->mMtlParams->mStaticFriction > mud ? c->mMtlParams->mStaticFriction : mud;
        mSolverContacts.push_back(TSolverContact{first, c->mPoints.mCount, v.mTimes, rowOf(c->mRigidA),
                                                 b != nullptr ? rowOf(b) : kNoBody, mud, mus, c});
        // A running offset to the contact's first point, in the order in which the scalar build
        // appends them.
        first += c->mPoints.mCount;
#if !defined(__SSE2__)
        // The SSE schedule reads the contacts' points and writes them back itself.
        for (uint32_t i = 0; i < c->mPoints.mCount; ++i) {
            const TContactPointResponse& s = c->mPoints.mCPR[i];
            TSolverPoint p;
            p.mArmA = s.mArmA;
            p.mArmB = b != nullptr ? s.mArmB : s.mVelGeomB;
            p.mNormal = s.mNormal;
            p.mTangent1 = s.mTangent1;
            p.mTangent2 = s.mTangent2;
            p.mKn = s.mKn;
            for (int d = 0; d < 3; ++d) {
                p.mTurnA[d] = s.mTurnA[d];
                p.mTurnB[d] = s.mTurnB[d];
            }
            p.mMassN = s.mMassN;
            p.mMassT1 = s.mMassT1;
            p.mMassT2 = s.mMassT2;
            p.mVelTargetN = s.mVelTargetN;
            CopyIterationState(s, p);
            mSolverPoints.push_back(p);
        }
#endif
    }
#if defined(__SSE2__)
    // The order is fixed: the schedule sizes the batches and lanes, the fill needs both, and the
    // read-back needs the same batches. The spare row is pushed by the schedule, so it may be
    // popped only inside this branch; otherwise the last real body would go.
    if (iterations > 0) {
        ScheduleVelDense();
        FillSolverLanes();
        IterateVelDense(iterations);
        ReadSolverLanes();
        mSolverBodies.pop_back();  // the schedule's spare row
    }
#else
    IterateVelDense(iterations);
#endif
    // Row k of the bodies belongs to entry k of the rigids, as both grew together. Mass is not
    // copied back, as the solve leaves it unchanged.
    for (size_t k = 0; k < mSolverRigids.size(); ++k) {
        mSolverRigids[k]->mVel = mSolverBodies[k].mVel;
        mSolverRigids[k]->mVelRot = mSolverBodies[k].mVelRot;
    }
#if !defined(__SSE2__)
    for (const TSolverContact& c : mSolverContacts) {
        for (uint32_t i = 0; i < c.mCount; ++i) {
            CopyIterationState(mSolverPoints[c.mFirst + i], c.mContact->mPoints.mCPR[i]);
        }
    }
#endif
}

void CConstrainedRigidSystem::FillSolverLanes() {
    // The blocks keep the last sub-step's values. A lane without a point
    // (absent, or past its contact's count) is never read back nor moves a
    // contact's body; with zero impulses and masses and the finite values
    // left from before, an absent one adds zeros to the spare row.
    static_assert(offsetof(TSolverLanes, mMassT2) - offsetof(TSolverLanes, mImpulseN) == 5 * sizeof(float[4]),
                  "the impulses and masses are six rows in a run");
    for (const TSolverBatch& b : mSolverBatches) {
        for (uint32_t i = 0; i < b.mCount; ++i) {
            // Clears 96 bytes from mImpulseN through mMassT2 in one call, which relies on those
            // six rows lying side by side as asserted above.
            std::memset(mSolverLanes[b.mFirst + i].mImpulseN, 0, 6 * sizeof(float[4]));
        }
        // Present contacts fill a batch's lanes from the front, so the first empty lane ends the
        // loop.
        for (uint32_t j = 0; j < 4 && b.mContact[j] != kNoBody; ++j) {
            const TSolverContact& c = mSolverContacts[b.mContact[j]];
            // Without a body B the lane's arm B holds the geom's velocity at the point.
            const bool rigidB = c.mB != kNoBody;
            for (uint32_t i = 0; i < c.mCount; ++i) {
                const TContactPointResponse& p = c.mContact->mPoints.mCPR[i];
                const GVec3<float>& armB = rigidB ? p.mArmB : p.mVelGeomB;
                TSolverLanes& l = mSolverLanes[b.mFirst + i];
#pragma GCC unroll 3
                for (int d = 0; d < 3; ++d) {
                    l.mArmA[d][j] = p.mArmA[d];
                    l.mArmB[d][j] = armB[d];
                    l.mNormal[d][j] = p.mNormal[d];
                    l.mTangent1[d][j] = p.mTangent1[d];
                    l.mTangent2[d][j] = p.mTangent2[d];
                    l.mKn[d][j] = p.mKn[d];
#pragma GCC unroll 3
                    // The indices run direction, axis, lane, the reverse nesting of the contact's
                    // own record, so that one load fetches the same component for four contacts.
                    for (int t = 0; t < 3; ++t) {
                        l.mTurnA[t][d][j] = p.mTurnA[t][d];
                        l.mTurnB[t][d][j] = p.mTurnB[t][d];
                    }
                }
                // These already include the starting values set before the solve, so the lanes go
                // on from them instead of from zero.
                l.mImpulseN[j] = p.mImpulseN;
                l.mImpulseT1[j] = p.mImpulseT1;
                l.mImpulseT2[j] = p.mImpulseT2;
                l.mMassN[j] = p.mMassN;
                l.mMassT1[j] = p.mMassT1;
                l.mMassT2[j] = p.mMassT2;
                l.mVelTargetN[j] = p.mVelTargetN;
                l.mVelN[j] = p.mVelN;
                l.mVelT1[j] = p.mVelT1;
                l.mVelT2[j] = p.mVelT2;
            }
        }
    }
}

// Copies back just what the iterations write: the accumulated impulses and the speeds. Arms,
// directions and masses are inputs and stay as the contact has them.
void CConstrainedRigidSystem::ReadSolverLanes() {
    for (const TSolverBatch& b : mSolverBatches) {
        for (uint32_t j = 0; j < 4 && b.mContact[j] != kNoBody; ++j) {
            const TSolverContact& c = mSolverContacts[b.mContact[j]];
            for (uint32_t i = 0; i < c.mCount; ++i) {
                const TSolverLanes& l = mSolverLanes[b.mFirst + i];
                TContactPointResponse& p = c.mContact->mPoints.mCPR[i];
                p.mImpulseN = l.mImpulseN[j];
                p.mImpulseT1 = l.mImpulseT1[j];
                p.mImpulseT2 = l.mImpulseT2[j];
                p.mVelN = l.mVelN[j];
                p.mVelT1 = l.mVelT1[j];
                p.mVelT2 = l.mVelT2[j];
            }
        }
    }
}

void CConstrainedRigidSystem::SolvePosConstraints_CGL(unsigned iterations) {
    // Leaves before ApplyCorrections too, so with no iterations the bodies keep their poses and
    // velocities.
    if (iterations == 0) return;
    const size_t n = mJoints.size() + mContacts.GetCount();
    for (size_t k = 0; k < n; ++k) {
        // The awake constraints are all prepared before the first is solved, so no preparation
        // sees corrections made by this pass.
        if (!mConstraints[k]->mSleeping) mConstraints[k]->PreSolvePos();
    }
    for (unsigned i = 0; i < iterations; ++i) {
        for (size_t k = 0; k < n; ++k) {
            if (!mConstraints[k]->mSleeping) mConstraints[k]->SolvePos();
        }
    }
    mContacts.ForEach([&](TContactSlot* c) {
        if (c->mKind != CContact::eRigidGeom || c->mRigidA->mKinematic) return;
        if (c->GeomB()->mShape->GetType() != IShape::eGroundTriMesh) return;
        const float kept = mMaterialParams.mLinearPosFactor;
        // Contacts taken from the pool point at this one shared parameter set, so changing it here
        // makes the two extra solves apply the full factor. It must be put back before the
        // callback ends, or later contacts and steps would use 1.
        mMaterialParams.mLinearPosFactor = 1.0f;
        c->SolvePos();
        c->SolvePos();
        mMaterialParams.mLinearPosFactor = kept;
    });
    ApplyCorrections();
}

// Turns the gathered position and rotation corrections into new poses, then clears them so the
// next step starts from none. When asked to, it also lowers a body's speed according to its change
// in potential energy.
void CConstrainedRigidSystem::ApplyCorrections() {
    const bool energyAware = mContactParams.mApplyPosCorrections;
    mRigids.ForEach([&](TRigidSlot* b) {
        if (b->mFrozen) {
            // A frozen body the position pass moved.
            b->SyncPendingInertia();
            return;
        }
        const float e0 = b->ComputePotentialEnergy();
        b->mPos += b->mPosCorrection;
        b->mPosCorrection = TVec();
        // The correction multiplies from the left, so it acts after the present rotation;
        // normalising stops rounding from building up in the quaternion.
        b->mQuat = (b->mRotCorrection * b->mQuat).Normalized();
        b->mRotCorrection = TQuat::Identity();
        b->SyncGlobalInertia();
        if (!energyAware) return;
        const float v2 = Dot(b->mVel, b->mVel);
        // Guards the division below, and a NaN speed leaves here as well.
        if (!(v2 > 0.0f)) return;
        const float e1 = b->ComputePotentialEnergy();
        // The ratio of new to old kinetic energy if the change e1 - e0 is added to it. Mass 2, v2
        // 4 and a change of -1 give 0.75, so the speed is scaled by about 0.866 and the energy
        // goes from 4 to 3. Ratios of 1 or more are ignored, so this step adds no speed.
        const float j = 1.0f + 2.0f * (e1 - e0) / (b->mMass * v2);
        if (j > 0.0f && j < 1.0f) b->mVel *= std::sqrt(j);
    });
}

void CConstrainedRigidSystem::PreventTunnelingVel() {
    // Time runs from 0 to 1 across the step, so 1 lets a body travel all of it unless a pair below
    // shortens that.
    mRigids.ForEach([](TRigidSlot* b) { b->mTOI = b->mTOISafe = 1.0f; });
    mPairs.ForEach([&](TPairMP* r) {
        // Written as a negated test so that an interval with its ends reversed, or holding a NaN,
        // is skipped too.
        if (r->mContact == nullptr || !(r->mTOI.mMax >= r->mTOI.mMin)) return;
        r->mContact->PreventTunnelingVel(mFixedDT, r->mTOI.mMax, r->mPoseA.GetTranslation(),
                                         r->mPoseB.GetTranslation());
    });
}

void CConstrainedRigidSystem::IntegrateVel() {
    mRigids.ForEach([&](TRigidSlot* b) {
        if (b->mFrozen) return;
        // Gravity enters as a force scaled by mass, adding to forces already gathered for this
        // step.
        b->mForce += mGravity * b->mMass;
        b->IntegrateVelAndDrag(mFixedDT, mLinearDrag, mAngularDrag);
    });
}

void CConstrainedRigidSystem::IntegratePos() {
    mRigids.ForEach([&](TRigidSlot* b) {
        if (b->mFrozen) return;
        // Clamping comes before the move, so it bounds the distance covered in one step. The
        // limits are squared.
        b->ClampVelocities(mMaxVelSq, mMaxAngVelSq);
        if (mCCD) {
            b->IntegratePosCCD(mFixedDT);
        } else {
            b->IntegratePos(mFixedDT);
        }
    });
}

// Closes the step for frozen bodies as well: geoms follow the final poses, and the accumulators
// are reset last. When StepFor runs several steps, a force gathered beforehand therefore acts in
// the first of them.
void CConstrainedRigidSystem::EndStep() {
    mRigids.ForEach([&](TRigidSlot* b) {
        if (b->mGeom != nullptr) b->SyncGeom();
        if (mFreezing) b->UpdateFreezing(mFixedDT);
        b->ResetAccumulators();
    });
}

}  // namespace phy
}  // namespace vdl
